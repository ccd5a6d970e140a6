#include "cardcore/keys.h"

#include <cstdlib>

#include "cardcore/result_codes.h"
#include "cardcore/session.h"

namespace tessera {

namespace {

// A 32-hex-digit setting, or the default when unset or malformed.
Key16 FromSetting(const char* name, const Key16& fallback) {
    return KeyFromText(std::getenv(name)).value_or(fallback);
}

}  // namespace

std::optional<Key16> KeyFromText(const char* text) {
    // Exactly 32 hex digits: no sign, blank or prefix reads as a number.
    Key16 key{};
    if (HexToBytes(text, static_cast<int>(key.size()), key.data()) != kOk) return std::nullopt;
    return key;
}

const Key16& KeyTK1() {
    static const Key16 key = FromSetting("TESSERA_TK1", {0x3E, 0xB7, 0xC0, 0xA1, 0x5F, 0x28, 0xD6, 0xE4,
                                                         0xB1, 0x0C, 0x7A, 0x93, 0xF5, 0xE2, 0x68, 0x4D});
    return key;
}

const Key16& KeyTK2() {
    static const Key16 key = FromSetting("TESSERA_TK2", {0xA7, 0xE1, 0x5C, 0x90, 0xD3, 0x4B, 0xF8, 0x62,
                                                         0xC1, 0x9E, 0x7A, 0x05, 0xB3, 0xD4, 0xF6, 0xE8});
    return key;
}

const Key16& KeyTK3() {
    static const Key16 key = FromSetting("TESSERA_TK3", {0x9F, 0x4A, 0xC2, 0xE7, 0xB0, 0x5D, 0x1C, 0x86,
                                                         0x9F, 0x4A, 0xC2, 0xE7, 0xB0, 0x5D, 0x1C, 0x86});
    return key;
}

}  // namespace tessera
