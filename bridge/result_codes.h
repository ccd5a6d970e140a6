// Result codes shared by every ITgate method, with a short meaning each.
#pragma once

#include <cstddef>
#include <string>

namespace bridge {

enum ResultCode : int {
    kResultDone = 1,                 // done, nothing to report
    kResultOpened = 9,               // recorder answered the open command
    kResultOpenedAs2001 = 2001,      // model 20012002 answered as model 2001
    kResultNothingDone = 0,
    kResultFontRaw = 66,
    kResultFontText = 67,
    kResultNoModelObject = -1,
    kResultNoTermnoSource = -9,
    kResultNoTimeList = -11,
    kResultDialStep1 = -41,
    kResultDialStep2 = -57,
    kResultDialStep3 = -73,
    kResultDialStep4 = -89,
    kResultDialStep5 = -105,
    kResultFontFileMissing = -67,
    kResultNotOpened = -1001,
    kResultTextMissing = -1004,
    kResultBadPositionSite = -1005,
    kResultOutOfRange = -1006,
    kResultNoReply = -3001,
    kResultNoDatabaseLibrary = -9000,
};

// Short meaning of a code, or nullptr for counts and codes not in the table.
const char* ResultMeaning(int code);

// Every code of the table with its meaning, in table order.
struct ResultCodeMeaning {
    int code;
    const char* meaning;
};
const ResultCodeMeaning* ResultCodeTable(size_t* count);

// The meaning of a text result that reports a failure ("readerror",
// "error", "-3001"), or nullptr for any other text.
const char* TextResultMeaning(const std::string& text);

}  // namespace bridge
