#include "bridge/result_codes.h"

namespace bridge {

namespace {
struct Meaning {
    int code;
    const char* text;
};

constexpr Meaning kMeanings[] = {
    {kResultDone, "done"},
    {kResultOpened, "recorder answered the open command"},
    {kResultOpenedAs2001, "model 20012002 answered as model 2001"},
    {kResultNothingDone, "nothing done"},
    {kResultFontRaw, "font library loaded from a raw file"},
    {kResultFontText, "font library loaded from a text file"},
    {kResultNoModelObject, "model object missing or not created"},
    {kResultNoTermnoSource, "no source for the terminal number"},
    {kResultNoTimeList, "time list absent or empty"},
    {kResultDialStep1, "dial-up parameters failed at step 1"},
    {kResultDialStep2, "dial-up parameters failed at step 2"},
    {kResultDialStep3, "dial-up parameters failed at step 3"},
    {kResultDialStep4, "dial-up parameters failed at step 4"},
    {kResultDialStep5, "dial-up parameters failed at step 5"},
    {kResultFontFileMissing, "font file cannot be opened"},
    {kResultNotOpened, "recorder not opened"},
    {kResultTextMissing, "required text missing or empty"},
    {kResultBadPositionSite, "position-site text starts neither with EM nor with GPS"},
    {kResultOutOfRange, "numeric argument out of range"},
    {kResultNoReply, "no valid reply"},
    {kResultNoDatabaseLibrary, "database library not reachable"},
};
}  // namespace

const char* ResultMeaning(int code) {
    for (const Meaning& m : kMeanings) {
        if (m.code == code) return m.text;
    }
    return nullptr;
}

}  // namespace bridge
