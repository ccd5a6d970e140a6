// Building the file system of a new user card, a test card and a
// configuration card, and erasing the applications of a used card. Key
// values are loaded afterwards (key_loading.h).
#pragma once

#include <cstdint>

#include "cardcore/dcrf32.h"

namespace tessera {

// User card of either card type.
int32_t PersonaliseUserCard(DcHandle handle);
// Card type 2 only; any other card (or a failing probe) gives kNotCardType2.
int32_t PersonaliseTestCard(DcHandle handle);
int32_t PersonaliseConfigurationCard(DcHandle handle);
// Erases DF03's applications; the PSAM derives the erase MAC when the card
// refuses the fixed key's.
int32_t EraseApplications(DcHandle handle, const uint8_t diversification[8]);

}  // namespace tessera
