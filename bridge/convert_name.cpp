/*
 * Turns Big5 name text into Simplified-Chinese GBK through UTF-16, keeping both the input and the
 * converted output within 255 bytes.
 */
#include "bridge/convert_name.h"

namespace bridge {

std::string ConvertName(const std::string& text, platform::TextCodePages& codePages) {
    if (text.empty()) return text;
    const std::string limited = text.substr(0, kConvertNameLimit);
    const std::u16string wide = codePages.ToUtf16(platform::kCodePageBig5, limited);
    // Conversion can change the byte count, so the GBK result is cut again below.
    std::string gbk = codePages.FromUtf16(platform::kCodePageGbk, wide, '?');
    if (gbk.size() > kConvertNameLimit) gbk.resize(kConvertNameLimit);  // the 256-byte buffer, NUL included
    return codePages.MapToSimplified(gbk);
}

}  // namespace bridge
