// The status words (SW1 SW2) the cards and SAMs of this system answer with,
// and what they mean: one table for the card core, the traces and tools,
// and the card simulator. A mask of FF00 or FFF0 marks words whose low bits
// carry a count.
#pragma once

#include <cstdint>

namespace card {

namespace sw {
constexpr uint16_t kOk = 0x9000;
constexpr uint16_t kMoreData = 0x6100;           // + bytes waiting for GET RESPONSE
constexpr uint16_t kNoInformation = 0x6200;
constexpr uint16_t kMayBeCorrupted = 0x6281;
constexpr uint16_t kEndOfFile = 0x6282;          // fewer bytes than asked for
constexpr uint16_t kVerifyFailed = 0x6300;       // EXTERNAL AUTHENTICATE: wrong cryptogram
constexpr uint16_t kTriesLeft = 0x63C0;          // + tries left
constexpr uint16_t kWrongLength = 0x6700;
constexpr uint16_t kIncompatibleFile = 0x6981;
constexpr uint16_t kSecurityNotSatisfied = 0x6982;
constexpr uint16_t kBlocked = 0x6983;
constexpr uint16_t kDataInvalidated = 0x6984;
constexpr uint16_t kConditionsNotSatisfied = 0x6985;
constexpr uint16_t kNoCurrentEf = 0x6986;
constexpr uint16_t kWrongMac = 0x6988;
constexpr uint16_t kWrongData = 0x6A80;
constexpr uint16_t kNotSupported = 0x6A81;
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
constexpr uint16_t kPurseMacWrong = 0x9302;      // MAC1 / MAC2 of a transaction
constexpr uint16_t kNotEnoughMoney = 0x9401;
constexpr uint16_t kBalanceOverflow = 0x9402;
constexpr uint16_t kPurseKeyNotFound = 0x9403;

// SW1 alone, for a group of words whose SW2 does not matter (90xx).
constexpr uint8_t Sw1(uint16_t word) { return static_cast<uint8_t>(word >> 8); }
// Only SW1 6x and 9x make a status word; other bytes (00 00 from a reader
// that lost the card) are none.
constexpr bool IsStatusWord(uint16_t word) { return (word & 0xF000) == 0x6000 || (word & 0xF000) == 0x9000; }
// The range a status word is read from (SW1 60 to 9F): a code outside it
// cannot have come from a card.
constexpr uint32_t kLowest = 0x6000;
constexpr uint32_t kHighest = 0x9FFF;
}  // namespace sw

struct StatusWord {
    uint16_t code;
    uint16_t mask;
    const char* meaning;
};

inline constexpr StatusWord kStatusWords[] = {
    {sw::kOk, 0xFFFF, "success"},
    {sw::kMoreData, 0xFF00, "more response bytes available (SW2 of them)"},
    {sw::kNoInformation, 0xFFFF, "no information given, memory unchanged"},
    {sw::kMayBeCorrupted, 0xFFFF, "part of the returned data may be corrupted"},
    {sw::kEndOfFile, 0xFFFF, "end of file reached before Le bytes"},
    {sw::kVerifyFailed, 0xFFFF, "verification failed"},
    {sw::kTriesLeft, 0xFFF0, "verification failed, tries left in the low nibble"},
    {sw::kWrongLength, 0xFFFF, "wrong length"},
    {sw::kIncompatibleFile, 0xFFFF, "command incompatible with file structure"},
    {sw::kSecurityNotSatisfied, 0xFFFF, "security status not satisfied"},
    {sw::kBlocked, 0xFFFF, "authentication method blocked"},
    {sw::kDataInvalidated, 0xFFFF, "referenced data invalidated"},
    {sw::kConditionsNotSatisfied, 0xFFFF, "conditions of use not satisfied"},
    {sw::kNoCurrentEf, 0xFFFF, "command not allowed (no current EF)"},
    {sw::kWrongMac, 0xFFFF, "secure messaging data objects incorrect (MAC)"},
    {sw::kWrongData, 0xFFFF, "incorrect parameters in the data field"},
    {sw::kNotSupported, 0xFFFF, "function not supported"},
    {sw::kFileNotFound, 0xFFFF, "file not found"},
    {sw::kRecordNotFound, 0xFFFF, "record not found"},
    {sw::kNoSpace, 0xFFFF, "not enough memory space in the file"},
    {sw::kWrongP1P2, 0xFFFF, "incorrect parameters P1-P2"},
    {sw::kDataNotFound, 0xFFFF, "referenced data (key) not found"},
    {sw::kFileExists, 0xFFFF, "file already exists"},
    {sw::kOffsetOutside, 0xFFFF, "wrong parameters (offset outside the EF)"},
    {sw::kWrongLe, 0xFF00, "wrong Le, exact length in SW2"},
    {sw::kUnknownInstruction, 0xFFFF, "instruction code not supported"},
    {sw::kWrongClass, 0xFFFF, "class not supported"},
    {sw::kPurseMacWrong, 0xFFFF, "MAC invalid"},
    {sw::kNotEnoughMoney, 0xFFFF, "insufficient balance"},
    {sw::kBalanceOverflow, 0xFFFF, "amount over the balance limit"},
    {sw::kPurseKeyNotFound, 0xFFFF, "key index not supported"},
};

// Whether `word` is the table's `code`, read through the code's mask (63C2
// is kTriesLeft); a code the table lacks must match exactly.
inline bool Matches(uint16_t word, uint16_t code) {
    for (const StatusWord& entry : kStatusWords) {
        if (entry.code == code) return (word & entry.mask) == code;
    }
    return word == code;
}

// The meaning of a status word, or nullptr when the table lacks it.
inline const char* StatusWordMeaning(uint16_t word) {
    for (const StatusWord& entry : kStatusWords) {
        if ((word & entry.mask) == entry.code) return entry.meaning;
    }
    return nullptr;
}

}  // namespace card
