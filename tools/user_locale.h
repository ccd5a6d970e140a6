// The tools take text from their command line or their callers and print what
// the bridge gives back: both are in the user's character set.
#pragma once

#include <clocale>

namespace tools {

// Puts the program in the user's locale (LC_ALL, LC_CTYPE, LANG): on Linux
// its character set is the bridge's ANSI code page, so a name typed in a GBK
// or UTF-8 terminal reaches the bridge as that terminal's text. Call first in
// main. Numbers stay in the C form: record and settings texts are byte-exact
// formats with '.' as the decimal point, whatever the user's locale writes.
inline void UseUserLocale() {
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
}

}  // namespace tools
