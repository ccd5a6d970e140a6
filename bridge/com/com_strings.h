// Text across the COM boundary: BSTR <-> narrow text in the ANSI code page.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <optional>
#include <string>

namespace bridge_com {

// The caller's text in the ANSI code page, or nullopt when a character of it
// has no exact counterpart there: no '?' for what the code page lacks, no
// best-fit substitute ("a" for "a" with a macron). A null BSTR is empty text.
// The flags alone do not catch everything (lone surrogates, a UTF-8 ANSI code
// page that takes no flags), so the result must also convert back to the
// caller's text.
inline std::optional<std::string> NarrowExactly(BSTR text) {
    if (text == nullptr) return std::string();
    const int length = static_cast<int>(SysStringLen(text));
    if (length == 0) return std::string();
    const DWORD flags = GetACP() == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const int bytes = WideCharToMultiByte(CP_ACP, flags, text, length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::nullopt;
    std::string out(static_cast<size_t>(bytes), '\0');
    if (WideCharToMultiByte(CP_ACP, flags, text, length, &out[0], bytes, nullptr, nullptr) != bytes) {
        return std::nullopt;
    }
    const int chars = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, out.data(), bytes, nullptr, 0);
    if (chars != length) return std::nullopt;
    std::wstring back(static_cast<size_t>(chars), L'\0');
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, out.data(), bytes, &back[0], chars) != chars) {
        return std::nullopt;
    }
    if (back.compare(0, back.size(), text, static_cast<size_t>(length)) != 0) return std::nullopt;
    return out;
}

// The text in the ANSI code page; characters it lacks become '?'. A null
// BSTR is empty text.
inline std::string Narrow(BSTR text) {
    if (text == nullptr) return {};
    const int length = static_cast<int>(SysStringLen(text));
    if (length == 0) return {};
    const int bytes = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0) WideCharToMultiByte(CP_ACP, 0, text, length, &out[0], bytes, nullptr, nullptr);
    return out;
}

// A new BSTR the caller frees; empty text gives an empty (non-null) BSTR.
inline BSTR Widen(const std::string& text) {
    const int length = static_cast<int>(text.size());
    const int chars = length ? MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0) : 0;
    BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(chars > 0 ? chars : 0));
    if (out != nullptr && chars > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), length, out, chars);
    return out;
}

}  // namespace bridge_com
