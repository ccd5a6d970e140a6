#include "bridge/not_opened.h"

#include "bridge/result_codes.h"

namespace bridge {

namespace {

struct NotOpenedRow {
    const char* method;
    MethodValue answer;
};

MethodValue L(long n) { return MethodValue::Long(n); }
MethodValue T(const char* t) { return MethodValue::Text(t); }

// In dispatch order. Most methods try the recorder and get no reply; the
// others are what the unopened default profile (a USB recorder of no known
// model) answers: no mode or parameter command to send (0), no server
// address (-1), the dial-up parameters failing at their first step.
const NotOpenedRow kRows[] = {
    {"SetSitus", L(kResultNoReply)},
    {"SetEvents", L(kResultNoReply)},
    {"OpenUsb", L(kResultNotOpened)},
    {"CloseUsb", L(kResultNoReply)},
    {"ErasureEvents", L(kResultNoReply)},
    {"GetSitus", T("error")},
    {"ErasureSitus", L(kResultNoReply)},
    {"SetListenersNumber", L(kResultNoReply)},
    {"GetTermno", T("")},
    {"SetTermno", L(kResultNoReply)},
    {"SetDefect", L(kResultNoReply)},
    {"GetRecords", T("readerror")},
    {"ErasureRecords", L(kResultNoReply)},
    {"SetGuard", L(kResultNoReply)},
    {"SetDateTime", L(kResultNoReply)},
    {"SetModel", L(kResultNothingDone)},
    {"SetDomain", L(kResultNoModelObject)},
    {"SetDialParam", L(kResultDialStep1)},
    {"SetMsgCenterNum", L(kResultNoReply)},
    {"SetReceiveNum", L(kResultNoReply)},
    {"SetFontLib", L(kResultNoReply)},
    {"SetParamter", L(kResultNothingDone)},
    {"GetParamter", T("")},
    {"GetRecordsEx", T("readerror")},
    {"GetRecordCount", L(kResultNoReply)},
    {"TestCommand", T("")},
    {"GetBackupRecords", T("readerror")},
    {"ErasureBackupRecords", L(kResultNoReply)},
};

}  // namespace

const MethodValue& NotOpenedAnswer(const std::string& method) {
    for (const NotOpenedRow& row : kRows) {
        if (method == row.method) return row.answer;
    }
    static const MethodValue notOpened = L(kResultNotOpened);
    return notOpened;
}

}  // namespace bridge
