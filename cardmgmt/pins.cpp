#include "cardmgmt/pins.h"

#include <cstring>
#include <optional>
#include <string>

#include "platform/hex_text.h"
#include "platform/settings.h"

namespace kestrel {

namespace {

struct BuiltInPin {
    PinName name;
    const char* setting;
    const char* value;
};

const BuiltInPin kPins[] = {
    {PinName::Cardholder, "KESTREL_CARDHOLDER_PIN", "7811"},
    {PinName::Configuration, "KESTREL_CONFIGURATION_PIN", "5830926417"},
};

// 2 to 16 hex digits, an even number of them, nothing else.
bool FromText(const std::string& text, Pin& out) {
    if (text.empty() || text.size() % 2 != 0 || text.size() > 2 * kMaxPin) return false;
    out.length = static_cast<int>(text.size() / 2);
    return platform::hex::DecodeExact(text, out.bytes, static_cast<size_t>(out.length));
}

}  // namespace

bool ReadPin(PinName name, Pin& out) {
    out = Pin{};
    for (const BuiltInPin& pin : kPins) {
        if (pin.name != name) continue;
        const std::optional<std::string> setting = platform::ReadSetting(pin.setting);
        const bool ok = FromText(setting ? *setting : pin.value, out);
        if (!ok) out = Pin{};
        return ok;
    }
    return true;  // PinName::None
}

}  // namespace kestrel
