// Text across the COM boundary: BSTR <-> narrow text in the ANSI code page.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>

namespace bridge_com {

// A null BSTR is empty text.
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
