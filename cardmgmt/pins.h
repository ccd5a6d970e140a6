// The PINs Kestrel presents to the card. They are settings (see
// platform/settings.h), hex digits, 1 to 8 bytes:
//   KESTREL_CARDHOLDER_PIN     the cardholder PIN (built in: 78 11)
//   KESTREL_CONFIGURATION_PIN  the configuration card's PIN (58 30 92 64 17)
// Without a setting the built-in value applies; a malformed setting never
// falls back to it. PINs never go to a trace.
#pragma once

#include <cstdint>

namespace kestrel {

enum class PinName { None, Cardholder, Configuration };

constexpr int kMaxPin = 8;

struct Pin {
    uint8_t bytes[kMaxPin] = {};
    int length = 0;  // 0: no PIN
};

// True with the PIN in `out` (length 0 for PinName::None); false when its
// setting is malformed.
bool ReadPin(PinName name, Pin& out);

}  // namespace kestrel
