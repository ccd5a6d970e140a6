// Texts in the ANSI code page cut to a byte limit without splitting a
// character. Portable: the code page is read through platform::TextCodePages.
#pragma once

#include <cstddef>
#include <string>

#include "platform/text_codepages.h"

namespace bridge {

// The longest start of `ansi` that holds whole characters and at most
// `limitBytes` bytes. With `codePages`, characters are those of the ANSI code
// page (code page 0); without, GBK's rule: a byte 0x81..0xFE leads a two-byte
// character.
std::string CutAtCharacter(const std::string& ansi, size_t limitBytes, platform::TextCodePages* codePages);

}  // namespace bridge
