/*
 * Converts between bytes and hex text. Digit reads one digit of either case, and Encode prints
 * upper-case pairs. DecodeExact demands a given byte count with nothing else in the text. Decode
 * takes any number of pairs and, when asked, allows blanks only between bytes.
 */
#include "platform/hex_text.h"

namespace platform::hex {

int Digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Encode(const uint8_t* bytes, size_t n, bool spaced) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    // Reserves two characters per byte, or three when spaced: n bytes spaced need 3n - 1
    // characters, so 3n covers them.
    text.reserve(spaced ? n * 3 : n * 2);
    for (size_t i = 0; i < n; ++i) {
        if (spaced && i != 0) text += ' ';
        // The high nibble is printed first: 0x3C gives '3' then 'C'.
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

bool DecodeExact(std::string_view text, uint8_t* out, size_t n) {
    // The length is checked before any digit is read, so "0A " for one byte fails at once.
    if (text.size() != 2 * n) return false;
    for (size_t i = 0; i < n; ++i) {
        const int high = Digit(text[2 * i]);
        const int low = Digit(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        out[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return true;
}

std::optional<std::vector<uint8_t>> Decode(std::string_view text, Blanks blanks) {
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    int high = -1;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        if (blank && blanks == Blanks::BetweenBytes) {
            // With BetweenBytes, "0A 1B" gives {0x0A, 0x1B}, but "0 A" is refused, because the
            // blank arrives while a high digit is pending.
            if (high >= 0) return std::nullopt;  // a lone digit before the blank
            continue;
        }
        const int digit = Digit(c);
        // With Blanks::Refused, a blank reaches this check and fails as a non-digit.
        if (digit < 0) return std::nullopt;
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<uint8_t>(high << 4 | digit));
            high = -1;
        }
    }
    // An odd number of digits leaves a high digit pending, so "ABC" is refused rather than giving
    // a partial byte.
    if (high >= 0) return std::nullopt;
    return bytes;
}

}  // namespace platform::hex
