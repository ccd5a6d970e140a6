// The texts the card operations take and give as card bytes: decimal digits
// packed as BCD (PINs, dates, card and SAM numbers) and hex. Results follow
// result_codes.h.
#pragma once

#include <cstdint>
#include <string>

namespace tessera {

// BCD digits of `text` into `n` bytes: two digits a byte, a last odd digit
// with F, the rest FF. 'D' (or 'd') may stand first in a pair. Spaces are
// skipped; the text itself is left as it is.
int32_t PackBcd(const char* text, int n, uint8_t* out);
// The digits of `n` BCD bytes up to the first F nibble, and a zero.
int32_t DigitsFromBcd(const uint8_t* bytes, int n, char* text);

// Exactly `n` bytes from 2n hex digits.
int32_t HexToBytes(const char* text, int n, uint8_t* out);
std::string BytesToHex(const uint8_t* bytes, int n);

}  // namespace tessera
