// Hex texts as the tests write their expected bytes and print what they got:
// written here on their own, not with the project's hex codec
// (platform/hex_text.h), so that a fault there cannot hide in an expectation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace testing_support {

// Bytes from hex digits; blanks only group them ("80 50 00", "805000").
inline std::vector<uint8_t> HexBytes(const std::string& text) {
    std::string digits;
    for (char c : text) {
        if (c != ' ') digits += c;
    }
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < digits.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// Upper-case hex digits, two a byte, without blanks.
inline std::string HexText(const uint8_t* data, size_t n) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}
inline std::string HexText(const std::vector<uint8_t>& bytes) { return HexText(bytes.data(), bytes.size()); }

// Upper-case hex bytes with a blank between them ("D5 D5 01"), as the
// simulators' logs print frames.
inline std::string SpacedHex(const std::vector<uint8_t>& bytes) {
    std::string out;
    char two[4];
    for (uint8_t b : bytes) {
        std::snprintf(two, sizeof two, out.empty() ? "%02X" : " %02X", b);
        out += two;
    }
    return out;
}

}  // namespace testing_support
