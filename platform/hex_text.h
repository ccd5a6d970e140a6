// The one hex codec of the project: command texts, key settings, sample and
// state files, command lines and traces all read and print bytes through
// it, so they agree on what hex text is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::hex {

// 0..15 for a hex digit of either case, -1 for anything else.
int Digit(char c);

// Two upper-case digits a byte; `spaced` puts one blank between bytes.
std::string Encode(const uint8_t* bytes, size_t n, bool spaced = false);
inline std::string Encode(const std::vector<uint8_t>& bytes, bool spaced = false) {
    return Encode(bytes.data(), bytes.size(), spaced);
}

// Exactly 2n hex digits into `out`; false for any other text (nothing
// else is allowed: no blank, sign or prefix). `out` may be partly written.
bool DecodeExact(std::string_view text, uint8_t* out, size_t n);

enum class Blanks { Refused, BetweenBytes };
// Pairs of hex digits. With Blanks::BetweenBytes, blanks (space, tab, CR,
// LF) may stand between bytes, never inside one. nullopt for anything else,
// a lone digit included.
std::optional<std::vector<uint8_t>> Decode(std::string_view text, Blanks blanks = Blanks::Refused);

}  // namespace platform::hex
