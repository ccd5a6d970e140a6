// Command and reply units of the simulated cards, and the one table of
// status words they answer with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cardcore/status_words.h"
#include "platform/hex_text.h"

namespace cardsim {

using Bytes = std::vector<uint8_t>;

// A parsed command. Four cases by length: header only; header and Le;
// header, Lc and data; header, Lc, data and Le.
struct Apdu {
    uint8_t cla = 0;
    uint8_t ins = 0;
    uint8_t p1 = 0;
    uint8_t p2 = 0;
    Bytes data;
    int le = -1;  // -1: absent; 0 stands for 256 where the command reads data
    // Set for CLA 04/84 once the MAC is checked and removed from `data`;
    // `lineKey` is the key that protected it (the 8-byte session key of
    // scheme 1, the 16-byte key of scheme 2), for commands whose data are
    // also enciphered.
    bool secured = false;
    Bytes lineKey;

    // Header bytes as sent: CLA INS P1 P2 and, when present, the length byte.
    static bool Parse(const Bytes& command, Apdu& out);
};

struct Reply {
    Bytes data;
    uint16_t sw = 0x9000;

    static Reply Status(uint16_t sw) { return Reply{{}, sw}; }
    static Reply Ok(Bytes data = {}) { return Reply{std::move(data), 0x9000}; }
    Bytes Encode() const;
};

// The status words: the one table the card core and the traces use too.
namespace sw {
using namespace card::sw;

// Short meaning for traces; "" when the word is not in the table.
inline const char* Meaning(uint16_t word) {
    const char* meaning = card::StatusWordMeaning(word);
    return meaning != nullptr ? meaning : "";
}
}  // namespace sw

// A command as traces show it: secrets (PIN digits, key values) hidden.
std::string CommandForTrace(const Bytes& command);

// Through the project's hex codec (platform/hex_text.h).
inline std::string ToHex(const uint8_t* bytes, size_t length, bool spaced = false) {
    return platform::hex::Encode(bytes, length, spaced);
}
inline std::string ToHex(const Bytes& bytes, bool spaced = false) { return ToHex(bytes.data(), bytes.size(), spaced); }
// Pairs of hex digits, blanks allowed between bytes; false on anything else.
inline bool FromHex(const std::string& text, Bytes& out) {
    auto bytes = platform::hex::Decode(text, platform::hex::Blanks::BetweenBytes);
    if (!bytes) return false;
    out = std::move(*bytes);
    return true;
}

}  // namespace cardsim
