// Writing the keys of DF03 and of the value applications ADF1 and ADF2 into
// a personalised user card, by a fixed script of key steps per DF. The PSAM
// in the PSAM slot must have been powered earlier; each loader selects the
// PSAM's DF whose keys it uses (the MF for exports, DF01 for derivations).
#pragma once

#include <cstdint>

#include "cardcore/dcrf32.h"

namespace tessera {

// Key values the PSAM derives from the diversification data, protected
// with the fixed keys. Card type 1 here; type 2 through LoadKeyLsk.
int32_t LoadKey(DcHandle handle, int32_t applicationFid, const uint8_t diversification[8]);
int32_t LoadKeyLsk(DcHandle handle, int32_t applicationFid, const uint8_t diversification[8]);
// The fixed initial values (TK1/TK2, TK3), protected with keys the PSAM
// derives from the diversification data.
int32_t LoadInitKey(DcHandle handle, int32_t applicationFid, const uint8_t diversification[8]);

}  // namespace tessera
