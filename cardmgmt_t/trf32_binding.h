// The trf32 functions KestrelT calls, bound once for the process.
//
// Windows: KestrelT.dll imports them from trf32.dll by name
// (trf32_import.cpp). Elsewhere (trf32_lookup.cpp) they are looked up in
// libtrf32.so itself, loaded on first use and kept: both reader libraries
// export dc_init, dc_reset and the others, with different arguments, and an
// ELF process has one namespace for them, so in a program that also has
// dcrf32 (Kestrel, Tessera, the tools) a call by name could land in dcrf32.
#pragma once

#include "cardmgmt_t/trf32.h"

namespace kestrel_t {

struct Trf32Functions {
    decltype(&dc_init) init;
    decltype(&dc_exit) exit;
    decltype(&dc_reset) reset;
    decltype(&dc_config_card) configCard;
    decltype(&dc_card_prohex) cardProHex;
    decltype(&dc_pro_commandlink) commandLink;
    decltype(&dc_beep) beep;
};

// Null when the library, or one of its functions, cannot be found.
const Trf32Functions* Trf32();

}  // namespace kestrel_t
