#include "activation/activation_key.h"

#include <cstring>
#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cstdlib>
#endif

#include "cardcore/desalgo.h"

namespace {

// The process environment as it is now. On Windows the C runtime keeps its
// own copy made at start-up, so ask the system instead: a host may set the
// variable after it has started.
bool ReadSetting(char value[17]) {
#if defined(_WIN32)
    char buffer[64];
    const DWORD n = GetEnvironmentVariableA(kActivationKeyVariable, buffer, sizeof buffer);
    if (n != 16) return false;
    std::memcpy(value, buffer, 17);
    return true;
#else
    const char* text = std::getenv(kActivationKeyVariable);
    if (text == nullptr || std::strlen(text) != 16) return false;
    std::memcpy(value, text, 17);
    return true;
#endif
}

}  // namespace

bool IsActivationKey(const std::string& text) {
    if (text.size() != 16) return false;
    for (char c : text) {
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

void BuildActivationKey(unsigned char key[16]) {
    char setting[17];
    if (ReadSetting(setting) && IsActivationKey(std::string(setting, 16))) {
        std::memcpy(key, setting, 16);
        return;
    }
    // The default "YKT-Vivify-Key16", one byte at a time; the volatile
    // stores keep the compiler from folding it into one stored constant.
    volatile unsigned char* k = key;
    k[0] = 0x59;   // Y
    k[1] = 0x4B;   // K
    k[2] = 0x54;   // T
    k[3] = 0x2D;   // -
    k[4] = 0x56;   // V
    k[5] = 0x69;   // i
    k[6] = 0x76;   // v
    k[7] = 0x69;   // i
    k[8] = 0x66;   // f
    k[9] = 0x79;   // y
    k[10] = 0x2D;  // -
    k[11] = 0x4B;  // K
    k[12] = 0x65;  // e
    k[13] = 0x79;  // y
    k[14] = 0x31;  // 1
    k[15] = 0x36;  // 6
}

std::string ActivationKey() {
    unsigned char key[16];
    BuildActivationKey(key);
    return std::string(reinterpret_cast<const char*>(key), sizeof key);
}

void ComputeActivationCode(const std::string& key16, const uint8_t in[8], uint8_t out[8]) {
    if (key16.size() != 16) throw std::invalid_argument("the activation key has 16 bytes");
    uint8_t key[16];
    std::memcpy(key, key16.data(), sizeof key);
    uint8_t block[8];
    std::memcpy(block, in, sizeof block);
    // Through the DES library, as Vivify computes it.
    TrippleDES(block, key, out, 1);
}
