// The ISO commands every card operation shares: each builds its APDU
// (apdu_builders.h) and exchanges it in the reader session. Results follow
// result_codes.h: 0, a status word, or a code of Tessera's own.
#pragma once

#include <cstdint>

#include "cardcore/dcrf32.h"

namespace tessera {

int32_t SelectFile(DcHandle handle, int slot, uint16_t fid);
int32_t SelectEf(DcHandle handle, int slot, uint16_t fid);
int32_t GetChallenge(DcHandle handle, int slot, uint8_t* out, int n);
// The longest read and write one command carries (Le and Lc are one byte;
// a write's header and data share the 256-byte command buffer).
constexpr int kMaxRead = 255;
constexpr int kMaxWrite = 251;
// Copies the data bytes that arrived (at most n), also when the read
// failed; `received` (may be null) gets their number.
int32_t ReadBinary(DcHandle handle, int slot, int offset, int n, uint8_t* out, int* received = nullptr);
int32_t UpdateBinary(DcHandle handle, int offset, int n, const uint8_t* data);
// Spaces in the PIN text are skipped; the text itself is not changed.
int32_t VerifyPin(DcHandle handle, const char* pin);

// The user card's type from how it answers: 2 when the MF cannot be
// selected as such (6985, 6D00) or has no EF06, else 1.
int32_t GetCardType(DcHandle handle, int32_t* type);

}  // namespace tessera
