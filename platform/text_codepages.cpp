#include "platform/text_codepages.h"

namespace platform {

std::optional<std::u16string> ToUtf16Exactly(TextCodePages& codePages, unsigned codePage, const std::string& text) {
    std::u16string wide = codePages.ToUtf16(codePage, text);
    if (codePages.FromUtf16(codePage, wide, '?') != text) return std::nullopt;
    return wide;
}

std::optional<std::string> FromUtf16Exactly(TextCodePages& codePages, unsigned codePage, const std::u16string& text) {
    std::string narrow = codePages.FromUtf16(codePage, text, '?');
    if (codePages.ToUtf16(codePage, narrow) != text) return std::nullopt;
    return narrow;
}

std::optional<std::string> Recode(TextCodePages& codePages, unsigned from, unsigned to, const std::string& text) {
    const std::optional<std::u16string> wide = ToUtf16Exactly(codePages, from, text);
    if (!wide) return std::nullopt;
    return FromUtf16Exactly(codePages, to, *wide);
}

}  // namespace platform
