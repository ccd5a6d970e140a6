#include "cardcore/keys.h"

#include "cardcore/bcd_text.h"
#include "cardcore/result_codes.h"
#include "platform/settings.h"

namespace tessera {

namespace {

struct BuiltInKey {
    CardKeyName name;
    const char* setting;
    Key16 value;
};

const BuiltInKey kKeys[] = {
    {CardKeyName::TK1, "TESSERA_TK1",
     {0x3E, 0xB7, 0xC0, 0xA1, 0x5F, 0x28, 0xD6, 0xE4, 0xB1, 0x0C, 0x7A, 0x93, 0xF5, 0xE2, 0x68, 0x4D}},
    {CardKeyName::TK2, "TESSERA_TK2",
     {0xA7, 0xE1, 0x5C, 0x90, 0xD3, 0x4B, 0xF8, 0x62, 0xC1, 0x9E, 0x7A, 0x05, 0xB3, 0xD4, 0xF6, 0xE8}},
    {CardKeyName::TK3, "TESSERA_TK3",
     {0x9F, 0x4A, 0xC2, 0xE7, 0xB0, 0x5D, 0x1C, 0x86, 0x9F, 0x4A, 0xC2, 0xE7, 0xB0, 0x5D, 0x1C, 0x86}},
};

constexpr const char* kPinSetting = "TESSERA_PIN";
constexpr const char* kBuiltInPin = "9168";

bool IsPinText(const std::string& text) {
    if (text.size() < 4 || text.size() > 16) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

std::optional<Key16> KeyFromText(const char* text) {
    // Exactly 32 hex digits: no sign, blank or prefix reads as a number.
    Key16 key{};
    if (HexToBytes(text, static_cast<int>(key.size()), key.data()) != kOk) return std::nullopt;
    return key;
}

int32_t CardKey(CardKeyName name, Key16& out) {
    for (const BuiltInKey& k : kKeys) {
        if (k.name != name) continue;
        const std::optional<std::string> setting = platform::ReadSetting(k.setting);
        if (!setting) {
            out = k.value;
            return kOk;
        }
        const std::optional<Key16> key = KeyFromText(setting->c_str());
        if (!key) return kBadText;
        out = *key;
        return kOk;
    }
    return kBadText;
}

int32_t DefaultPin(std::string& out) {
    const std::optional<std::string> setting = platform::ReadSetting(kPinSetting);
    if (!setting) {
        out = kBuiltInPin;
        return kOk;
    }
    if (!IsPinText(*setting)) return kBadText;
    out = *setting;
    return kOk;
}

}  // namespace tessera
