#include "cardcore/result_codes.h"

#include "cardcore/status_words.h"

namespace tessera {

namespace {

constexpr ResultRow kResults[] = {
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
    {kOutOfRange, "a number outside what the command, the file or the reader library can carry; nothing was sent"},
};

}  // namespace

const char* ResultMeaning(int32_t result) {
    for (const ResultRow& row : kResults) {
        if (row.code == result) return row.meaning;
    }
    return nullptr;
}

const ResultRow* ResultTable(size_t& count) {
    count = sizeof kResults / sizeof kResults[0];
    return kResults;
}

const char* StatusMeaning(uint16_t status) { return card::StatusWordMeaning(status); }

}  // namespace tessera
