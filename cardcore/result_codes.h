// Tessera's results: 0, a card status word other than 90xx (SW1 x 256 + SW2),
// or one of these codes of its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cardcore/status_words.h"

namespace tessera {

enum Result : int32_t {
    kOk = 0,
    kNotCardType2 = 0x1020,
    kContactlessResetFailed = 0x6200,
    kContactlessSelectFailed = 0x6201,
    kWriteNotAllowed = card::sw::kSecurityNotSatisfied,  // what a card answers for a file it guards
    kSelectionFailed = -1,
    kMacMismatch = -2,
    kTooLong = -6,
    kCloseFailed = -11,
    kNotADigit = -15,
    kBadText = -18,
    kBadEncoding = -40,
    kFileNotDescribed = -41,
    kTooManyValues = -42,
    kUnknownKeyId = -43,
    kNullArgument = -44,
    kContactSlotFailed = -45,
    kBadApplication = -50,
    kPortOutOfRange = -58,
    kReaderFailed = -62,
    // Not in the card library's historic table: a command text that does
    // not fit the command buffer.
    kCommandTooLong = -91,
    // Not in the historic table either: a caller's number that the command,
    // the card's file or the reader library cannot carry (an offset, a
    // length, a count, a beep duration). Nothing was sent.
    kOutOfRange = -92,
};

// Short meaning of a Tessera code, or nullptr.
const char* ResultMeaning(int32_t result);

// Tessera's own codes with their meanings, in the table's order (the tools
// print it); `count` gets the number of rows.
struct ResultRow {
    int32_t code;
    const char* meaning;
};
const ResultRow* ResultTable(size_t& count);
// Short meaning of a status word (e.g. 0x6A82 "file not found"), or nullptr.
const char* StatusMeaning(uint16_t status);

// Narrows a result to 16 bits and sign-extends it (status words from 8000
// upwards become negative).
inline int32_t SignExtend16(int32_t result) { return static_cast<int16_t>(static_cast<uint16_t>(result)); }

}  // namespace tessera
