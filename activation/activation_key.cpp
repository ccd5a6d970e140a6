#include "activation/activation_key.h"

#include <cstring>
#include <optional>
#include <stdexcept>

#include "cardcore/desalgo.h"
#include "platform/settings.h"

namespace {

// The built-in "YKT-Vivify-Key16", one byte at a time; the volatile stores
// keep the compiler from folding it into one stored constant.
void BuildBuiltInKey(unsigned char key[16]) {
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

}  // namespace

bool IsActivationKey(const std::string& text) {
    if (text.size() != 16) return false;
    for (char c : text) {
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

int BuildActivationKey(unsigned char key[16]) {
    const std::optional<std::string> setting = platform::ReadSetting(kActivationKeyVariable);
    if (!setting) {
        BuildBuiltInKey(key);
        return 0;
    }
    if (!IsActivationKey(*setting)) return kActivationKeyMalformed;
    std::memcpy(key, setting->data(), 16);
    return 0;
}

int ConfiguredActivationKey(std::string& key) {
    unsigned char bytes[16];
    const int rc = BuildActivationKey(bytes);
    if (rc == 0) key.assign(reinterpret_cast<const char*>(bytes), sizeof bytes);
    return rc;
}

std::string ActivationKey() {
    std::string key;
    if (ConfiguredActivationKey(key) == 0) return key;
    return platform::ReadSetting(kActivationKeyVariable).value_or(std::string());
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
