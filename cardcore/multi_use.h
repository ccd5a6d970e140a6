// The contact card in the PSAM slot: the PSAM's own identity, and a
// multi-use card whose file 0005 holds two numbers and a use counter
// behind a PIN given as hex text.
#pragma once

#include <cstdint>

#include "cardcore/dcrf32.h"

namespace tessera {

// Numbers as BCD digit texts (up to 8 digits and a zero each).
int32_t GetMultiUseInfo(DcHandle handle, const char* pin, char* number1, char* number2, int32_t* count);
// The counter keeps 16 bits: counts outside 0 to 65535 are refused with
// kOutOfRange before the card is powered.
int32_t SetMultiUseCount(DcHandle handle, const char* pin, int32_t count);
// `number`: the PSAM number's digits; `code`: two lower-case hex digits.
int32_t GetSamId(DcHandle handle, char* number, char* code);

}  // namespace tessera
