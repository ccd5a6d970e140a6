// Command and reply units of the simulated cards, and the one table of
// status words they answer with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

namespace sw {
constexpr uint16_t kOk = 0x9000;
constexpr uint16_t kMoreData = 0x6100;           // + number of bytes waiting for GET RESPONSE
constexpr uint16_t kVerifyFailed = 0x6300;       // EXTERNAL AUTHENTICATE: wrong cryptogram
constexpr uint16_t kTriesLeft = 0x63C0;          // + tries left
constexpr uint16_t kWrongLength = 0x6700;
constexpr uint16_t kIncompatibleFile = 0x6981;   // command does not fit the file's structure
constexpr uint16_t kSecurityNotSatisfied = 0x6982;
constexpr uint16_t kBlocked = 0x6983;
constexpr uint16_t kConditionsNotSatisfied = 0x6985;
constexpr uint16_t kNoCurrentEf = 0x6986;
constexpr uint16_t kWrongMac = 0x6988;
constexpr uint16_t kWrongData = 0x6A80;
constexpr uint16_t kFileNotFound = 0x6A82;
constexpr uint16_t kRecordNotFound = 0x6A83;
constexpr uint16_t kNoSpace = 0x6A84;
constexpr uint16_t kWrongP1P2 = 0x6A86;
constexpr uint16_t kDataNotFound = 0x6A88;       // key or referenced data absent
constexpr uint16_t kFileExists = 0x6A89;
constexpr uint16_t kOffsetOutside = 0x6B00;
constexpr uint16_t kWrongLe = 0x6C00;            // + the right Le
constexpr uint16_t kUnknownInstruction = 0x6D00;
constexpr uint16_t kWrongClass = 0x6E00;
constexpr uint16_t kPurseMacWrong = 0x9302;      // MAC of a purse transaction
constexpr uint16_t kNotEnoughMoney = 0x9401;
constexpr uint16_t kBalanceOverflow = 0x9402;
constexpr uint16_t kPurseKeyNotFound = 0x9403;

// Short meaning for traces; "" when the word is not in the table.
const char* Meaning(uint16_t word);
}  // namespace sw

// A command as traces show it: secrets (PIN digits, key values) hidden.
std::string CommandForTrace(const Bytes& command);

std::string ToHex(const uint8_t* bytes, size_t length, bool spaced = false);
inline std::string ToHex(const Bytes& bytes, bool spaced = false) { return ToHex(bytes.data(), bytes.size(), spaced); }
// Hex digits, spaces ignored; false on anything else or an odd count.
bool FromHex(const std::string& text, Bytes& out);

}  // namespace cardsim
