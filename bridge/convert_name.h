// Names for recorders on Traditional-Chinese systems: Big5 text becomes
// Simplified-Chinese GBK text, the only script the recorders display.
#pragma once

#include <string>

#include "platform/text_codepages.h"

namespace bridge {

// Longest name text converted; longer text is cut to this many bytes first.
constexpr size_t kConvertNameLimit = 255;

// Reads `text` as Big5, writes it as GBK ('?' for characters GBK lacks) and
// maps that to Simplified Chinese. Empty text is returned as it is.
std::string ConvertName(const std::string& text, platform::TextCodePages& codePages);

}  // namespace bridge
