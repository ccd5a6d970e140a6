// How the tools read a number from their command line: decimal, leading
// zeros and all ("0012" is 12, never octal); hex only with 0x; a value
// that does not fit the 32 bits the exports take is refused, never wrapped.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace tools {

enum class NumberText { kNumber, kNotANumber, kTooWide };

inline NumberText ReadNumber32(const char* text, int32_t* number) {
    const char* digits = text + (text[0] == '-' || text[0] == '+' ? 1 : 0);
    const bool hex = digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, hex ? 16 : 10);
    if (end == text || *end != '\0') return NumberText::kNotANumber;
    if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return NumberText::kTooWide;
    *number = static_cast<int32_t>(value);
    return NumberText::kNumber;
}

}  // namespace tools
