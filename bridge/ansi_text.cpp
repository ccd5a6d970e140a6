#include "bridge/ansi_text.h"

namespace bridge {

namespace {

// GBK: a lead byte 0x81..0xFE and the byte after it are one character.
size_t GbkCut(const std::string& text, size_t limit) {
    size_t at = 0;
    while (at < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        const size_t length = (c >= 0x81 && c <= 0xFE && at + 1 < text.size()) ? 2 : 1;
        if (at + length > limit) break;
        at += length;
    }
    return at;
}

}  // namespace

std::string CutAtCharacter(const std::string& ansi, size_t limitBytes, platform::TextCodePages* codePages) {
    if (ansi.size() <= limitBytes) return ansi;
    if (codePages == nullptr) return ansi.substr(0, GbkCut(ansi, limitBytes));
    // A place is a character boundary when the two sides read apart give the
    // same characters as the whole text read at once.
    const std::u16string whole = codePages->ToUtf16(platform::kAnsiCodePage, ansi);
    if (whole.empty()) return ansi.substr(0, GbkCut(ansi, limitBytes));  // the code page cannot be read
    for (size_t cut = limitBytes; cut > 0; --cut) {
        const std::u16string head = codePages->ToUtf16(platform::kAnsiCodePage, ansi.substr(0, cut));
        if (whole.compare(0, head.size(), head) != 0) continue;
        if (head + codePages->ToUtf16(platform::kAnsiCodePage, ansi.substr(cut)) == whole) return ansi.substr(0, cut);
    }
    return std::string();
}

}  // namespace bridge
