// The fixed card keys and the default PIN. They are settings (see
// platform/settings.h): TESSERA_TK1, TESSERA_TK2, TESSERA_TK3 hold 32 hex
// digits, TESSERA_PIN 4 to 16 decimal digits. Without a setting the
// built-in values apply, the keys the installation's cards were issued
// with. A malformed setting is never replaced by the built-in value: the
// operation that needs it fails with kBadText. Keys never go to a trace.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tessera {

using Key16 = std::array<uint8_t, 16>;

enum class CardKeyName {
    TK1,  // session keys and MACs of card type 1; decrypting PSAM key exports
    TK2,  // MACs of card type 2 and the secured key write
    TK3,  // value written by init-key loading
};

// kOk with the key in `out`, or kBadText when its setting is malformed.
int32_t CardKey(CardKeyName name, Key16& out);

// The PIN text the purse operations and card authentication verify.
// kOk with the text in `out`, or kBadText when its setting is malformed.
int32_t DefaultPin(std::string& out);

// The key a setting's text gives: exactly 32 hex digits; nullopt for
// anything else (null included).
std::optional<Key16> KeyFromText(const char* text);

}  // namespace tessera
