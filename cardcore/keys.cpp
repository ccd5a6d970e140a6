#include "cardcore/keys.h"

#include <cstdlib>
#include <cstring>

namespace tessera {

namespace {

// A 32-hex-digit setting, or the default when unset or malformed.
Key16 FromSetting(const char* name, const Key16& fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || std::strlen(text) != 32) return fallback;
    Key16 key{};
    for (int i = 0; i < 16; ++i) {
        const char pair[3] = {text[2 * i], text[2 * i + 1], '\0'};
        char* end = nullptr;
        const unsigned long value = std::strtoul(pair, &end, 16);
        if (end != pair + 2) return fallback;
        key[static_cast<size_t>(i)] = static_cast<uint8_t>(value);
    }
    return key;
}

}  // namespace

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
