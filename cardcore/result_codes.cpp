#include "cardcore/result_codes.h"

namespace tessera {

namespace {
struct Meaning {
    int32_t code;
    const char* text;
};

constexpr Meaning kResults[] = {
    {kOk, "success"},
    {kNotCardType2, "the card is not of card type 2"},
    {kContactlessResetFailed, "contactless reset failed"},
    {kContactlessSelectFailed, "contactless card selection failed"},
    {kWriteNotAllowed, "the file may not be written"},
    {kSelectionFailed, "a required file selection failed"},
    {kMacMismatch, "MAC mismatch"},
    {kTooLong, "text too long for its field, or PIN length outside 4 to 16"},
    {kCloseFailed, "closing the reader failed"},
    {kNotADigit, "character that is not a digit in BCD text"},
    {kBadText, "null text, or hex text of the wrong length"},
    {kBadEncoding, "data unit encoding not 00, 0F or FF"},
    {kFileNotDescribed, "file not described"},
    {kTooManyValues, "more values than described data units"},
    {kUnknownKeyId, "authentication key id not in the table"},
    {kNullArgument, "null argument"},
    {kContactSlotFailed, "selecting or resetting the contact slot failed"},
    {kBadApplication, "application FID not allowed"},
    {kPortOutOfRange, "port number out of range, or the reader did not open"},
    {kReaderFailed, "reader not enabled, or the reader library failed an exchange"},
    {kCommandTooLong, "command text longer than the command buffer"},
};

constexpr Meaning kStatuses[] = {
    {0x9000, "success"},
    {0x6200, "no information given, memory unchanged"},
    {0x6281, "part of the returned data may be corrupted"},
    {0x6700, "wrong length"},
    {0x6981, "command incompatible with file structure"},
    {0x6982, "security status not satisfied"},
    {0x6983, "authentication method blocked"},
    {0x6984, "referenced data invalidated"},
    {0x6985, "conditions of use not satisfied"},
    {0x6986, "command not allowed (no current EF)"},
    {0x6988, "secure messaging data objects incorrect (MAC)"},
    {0x6A80, "incorrect parameters in the data field"},
    {0x6A81, "function not supported"},
    {0x6A82, "file not found"},
    {0x6A83, "record not found"},
    {0x6A84, "not enough memory space in the file"},
    {0x6A86, "incorrect parameters P1-P2"},
    {0x6A88, "referenced data not found"},
    {0x6B00, "wrong parameters (offset outside the EF)"},
    {0x6D00, "instruction code not supported"},
    {0x6E00, "class not supported"},
    {0x9302, "MAC invalid"},
    {0x9401, "insufficient balance"},
    {0x9403, "key index not supported"},
};
}  // namespace

const char* ResultMeaning(int32_t result) {
    for (const Meaning& m : kResults) {
        if (m.code == result) return m.text;
    }
    return nullptr;
}

const char* StatusMeaning(uint16_t status) {
    if ((status & 0xFF00) == 0x6100) return "more response bytes available";
    if ((status & 0xFFF0) == 0x63C0) return "verification failed, tries left in low nibble";
    if ((status & 0xFF00) == 0x6C00) return "wrong Le, exact length in SW2";
    for (const Meaning& m : kStatuses) {
        if (m.code == status) return m.text;
    }
    return nullptr;
}

}  // namespace tessera
