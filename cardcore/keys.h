// The fixed card keys. They are settings: each can be replaced without
// recompiling through an environment variable holding 32 hex digits
// (TESSERA_TK1, TESSERA_TK2, TESSERA_TK3); the defaults are the keys the
// installation's cards were issued with. Keys never go to a trace.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace tessera {

using Key16 = std::array<uint8_t, 16>;

// Session keys and MACs of card type 1; decrypting PSAM key exports.
const Key16& KeyTK1();
// MACs of card type 2 and the secured key write.
const Key16& KeyTK2();
// Value written by init-key loading.
const Key16& KeyTK3();

// The key a setting's text gives: exactly 32 hex digits; nullopt for
// anything else (null included).
std::optional<Key16> KeyFromText(const char* text);

}  // namespace tessera
