#include <windows.h>

#include <climits>
#include <vector>

#include "platform/win32/win32_platform.h"

namespace platform {
namespace {

UINT SystemCodePage(unsigned codePage) { return codePage == kAnsiCodePage ? CP_ACP : codePage; }

// The conversion functions take int lengths; longer text is not converted.
bool FitsInt(size_t length) { return length <= static_cast<size_t>(INT_MAX); }

}  // namespace

uint16_t Win32Locale::SystemDefaultLanguageId() { return static_cast<uint16_t>(GetSystemDefaultLangID()); }

std::u16string Win32TextCodePages::ToUtf16(unsigned codePage, const std::string& text) {
    if (text.empty() || !FitsInt(text.size())) return {};
    const UINT cp = SystemCodePage(codePage);
    const int inLength = static_cast<int>(text.size());
    const int needed = MultiByteToWideChar(cp, 0, text.data(), inLength, nullptr, 0);
    if (needed <= 0) return {};
    std::vector<wchar_t> wide(static_cast<size_t>(needed));
    const int written = MultiByteToWideChar(cp, 0, text.data(), inLength, wide.data(), needed);
    if (written <= 0) return {};
    // wchar_t is a UTF-16 unit here as well; copy unit by unit rather than alias.
    return std::u16string(wide.begin(), wide.begin() + written);
}

std::string Win32TextCodePages::FromUtf16(unsigned codePage, const std::u16string& text, char defaultChar) {
    if (text.empty() || !FitsInt(text.size())) return {};
    const UINT cp = SystemCodePage(codePage);
    // UTF-7 and UTF-8 refuse a default character (every character is representable).
    const UINT effective = cp == CP_ACP ? GetACP() : cp;
    // The default character is read as a NUL-terminated text (double-byte
    // code pages may take two bytes), so it must not be a lone char.
    const char defaultText[2] = {defaultChar, '\0'};
    const char* defaultPtr = (effective == CP_UTF8 || effective == CP_UTF7) ? nullptr : defaultText;

    std::vector<wchar_t> wide(text.begin(), text.end());
    const int inLength = static_cast<int>(wide.size());
    const int needed = WideCharToMultiByte(cp, 0, wide.data(), inLength, nullptr, 0, defaultPtr, nullptr);
    if (needed <= 0) return {};
    std::string out(static_cast<size_t>(needed), '\0');
    const int written = WideCharToMultiByte(cp, 0, wide.data(), inLength, &out[0], needed, defaultPtr, nullptr);
    if (written <= 0) return {};
    out.resize(static_cast<size_t>(written));
    return out;
}

std::string Win32TextCodePages::MapToSimplified(const std::string& gbkText) {
    if (gbkText.empty() || !FitsInt(gbkText.size())) return gbkText;
    const LCID simplifiedChinese = MAKELCID(0x0804, SORT_DEFAULT);
    const int length = static_cast<int>(gbkText.size());
    std::string out(gbkText.size(), '\0');
    const int written =
        LCMapStringA(simplifiedChinese, LCMAP_SIMPLIFIED_CHINESE, gbkText.data(), length, &out[0], length);
    // Callers rely on the byte length staying the same; anything else counts as a failure.
    if (written != length) return gbkText;
    return out;
}

}  // namespace platform
