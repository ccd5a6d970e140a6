#include "bridge/result_codes.h"

namespace bridge {

namespace {
using Meaning = ResultCodeMeaning;

constexpr Meaning kMeanings[] = {
    {kResultDone, "done, nothing to report"},
    {kResultOpened, "opened: the recorder answered the open command"},
    {kResultOpenedAs2001, "opened: model 20012002 answered as model 2001"},
    {kResultNothingDone, "nothing done; model 9000: the terminal's database could not be changed, and nothing of the "
                         "call was written"},
    {kResultFontRaw, "font library loaded from a raw file"},
    {kResultFontText, "font library loaded from a text file"},
    {kResultNoModelObject, "model object missing or not created (models 6001, 9000, 9001), or no server-address "
                           "support; model 9001 (and the plan of 9000): the terminal's database could not be "
                           "changed, and nothing of the call was written"},
    {kResultNoTermnoSource, "no source for the terminal number (model 9001 not opened)"},
    {kResultNoTimeList, "time list absent or empty"},
    {kResultDialStep1, "dial-up parameters failed at step 1"},
    {kResultDialStep2, "dial-up parameters failed at step 2"},
    {kResultDialStep3, "dial-up parameters failed at step 3"},
    {kResultDialStep4, "dial-up parameters failed at step 4"},
    {kResultDialStep5, "dial-up parameters failed at step 5"},
    {kResultFontFileMissing, "the font file cannot be opened"},
    {kResultNotOpened, "not opened: no port, no answer to the open command, or no USB library"},
    {kResultTextMissing, "a required text argument is missing or empty"},
    {kResultBadPositionSite, "a position-site text starts neither with EM nor with GPS"},
    {kResultOutOfRange, "an argument does not fit what the recorder stores, or is malformed: nothing was sent "
                        "(or written)"},
    {kResultNoReply, "no valid reply after every attempt, or a frame of a transfer was not acknowledged"},
    {kResultNoDatabaseLibrary, "the database library cannot be reached"},
};
}  // namespace

const char* TextResultMeaning(const std::string& text) {
    if (text == "readerror") {
        return "the records could not be read: no count reply, a block failed every read, or the terminal's "
               "database could not be read or holds a character the code page lacks";
    }
    if (text == "error") {
        return "the recorder gave no valid reply, or the terminal's database could not be read or holds a character "
               "the code page lacks";
    }
    if (text == "-3001") return ResultMeaning(kResultNoReply);
    return nullptr;
}

const ResultCodeMeaning* ResultCodeTable(size_t* count) {
    *count = sizeof kMeanings / sizeof kMeanings[0];
    return kMeanings;
}

const char* ResultMeaning(int code) {
    for (const Meaning& m : kMeanings) {
        if (m.code == code) return m.meaning;
    }
    return nullptr;
}

}  // namespace bridge
