#include "cardcore/bcd_text.h"

#include "cardcore/result_codes.h"
#include "platform/hex_text.h"

namespace tessera {

int32_t PackBcd(const char* original, int n, uint8_t* out) {
    if (original == nullptr || out == nullptr) return kBadText;
    // Spaces are skipped in a copy: the caller's text (or a built-in PIN) is never changed.
    std::string text;
    for (const char* read = original; *read; ++read) {
        if (*read != ' ') text += *read;
    }
    const int length = static_cast<int>(text.size());
    if (length > 2 * n) return kTooLong;
    int i = 0;
    for (; i + 1 < length; i += 2) {
        char first = text[i];
        const char second = text[i + 1];
        if (first == 'd') first = 'D';
        const bool firstOk = (first >= '0' && first <= '9') || first == 'D';
        if (!firstOk || second < '0' || second > '9') return kNotADigit;
        const int high = first == 'D' ? 0xD : first - '0';
        out[i / 2] = static_cast<uint8_t>(high << 4 | (second - '0'));
    }
    if (i < length) {
        const char last = text[i];
        if (last < '0' || last > '9') return kNotADigit;
        out[i / 2] = static_cast<uint8_t>((last - '0') << 4 | 0xF);
        i += 2;
    }
    for (int b = i / 2; b < n; ++b) out[b] = 0xFF;
    return kOk;
}

int32_t DigitsFromBcd(const uint8_t* bytes, int n, char* text) {
    if (bytes == nullptr || text == nullptr) return kNullArgument;
    static const char digits[] = "0123456789ABCDEF";
    char* out = text;
    for (int i = 0; i < n; ++i) {
        const int high = bytes[i] >> 4;
        const int low = bytes[i] & 15;
        if (high == 0xF) break;
        *out++ = digits[high];
        if (low == 0xF) break;
        *out++ = digits[low];
    }
    *out = '\0';
    return kOk;
}

int32_t HexToBytes(const char* text, int n, uint8_t* out) {
    if (text == nullptr || out == nullptr || n < 0) return kBadText;
    return platform::hex::DecodeExact(text, out, static_cast<size_t>(n)) ? kOk : kBadText;
}

std::string BytesToHex(const uint8_t* bytes, int n) { return platform::hex::Encode(bytes, static_cast<size_t>(n)); }

}  // namespace tessera
