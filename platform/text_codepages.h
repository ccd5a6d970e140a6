// Code-page conversions in the manner of the Windows national language
// support: narrow text <-> UTF-16 by code page number (936 GBK, 950 Big5,
// 0 = the system ANSI code page), and the Traditional-to-Simplified mapping.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

constexpr unsigned kAnsiCodePage = 0;
constexpr unsigned kCodePageGbk = 936;
constexpr unsigned kCodePageBig5 = 950;
constexpr unsigned kCodePageUtf8 = 65001;

class TextCodePages {
public:
    virtual ~TextCodePages() = default;
    // Invalid sequences become U+FFFD (or the system's own replacement).
    virtual std::u16string ToUtf16(unsigned codePage, const std::string& text) = 0;
    // Characters the code page lacks become `defaultChar`.
    virtual std::string FromUtf16(unsigned codePage, const std::u16string& text, char defaultChar) = 0;
    // Maps GBK text to Simplified Chinese characters, byte length unchanged
    // (locale 2052 with the simplified-Chinese flag on Windows).
    virtual std::string MapToSimplified(const std::string& gbkText) = 0;
};

// Conversions that either keep every character or fail: a text is taken only
// when converting it back gives it again, so a character the target lacks,
// a best-fit substitute or a byte sequence the source does not define makes
// the result nullopt instead of a '?' or U+FFFD.
std::optional<std::u16string> ToUtf16Exactly(TextCodePages& codePages, unsigned codePage, const std::string& text);
std::optional<std::string> FromUtf16Exactly(TextCodePages& codePages, unsigned codePage, const std::u16string& text);
// Narrow text from one code page to another, exactly.
std::optional<std::string> Recode(TextCodePages& codePages, unsigned from, unsigned to, const std::string& text);

}  // namespace platform
