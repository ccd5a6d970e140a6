#include "bridge/itgate_table.h"

#include "bridge/result_codes.h"

namespace bridge {

namespace {

constexpr ValueKind L = ValueKind::Long;
constexpr ValueKind T = ValueKind::Text;

using Args = std::vector<MethodValue>;

MethodValue Ret(long n) { return MethodValue::Long(n); }
MethodValue Ret(std::string t) { return MethodValue::Text(std::move(t)); }

}  // namespace

bool IsFailure(const MethodValue& value) {
    if (value.kind == ValueKind::Long) return value.number < 0;
    return TextResultMeaning(value.text) != nullptr;
}

const std::vector<ItgateMethod>& ItgateMethods() {
    static const std::vector<ItgateMethod> methods = {
        {1, "SetSitus", {{"value", T}}, {"m_result", L},
         [](Tgate& g, const Args& a) { return Ret(g.SetSitus(a[0].text)); }},
        {2, "SetEvents", {{"etype", L}, {"value", T}}, {"m_result", L},
         [](Tgate& g, const Args& a) { return Ret(g.SetEvents(a[0].number, a[1].text)); }},
        {3, "OpenUsb", {{"etype", L}}, {"p_result", L},
         [](Tgate& g, const Args& a) { return Ret(g.OpenUsb(a[0].number)); }},
        {4, "CloseUsb", {}, {"p_result", L},
         [](Tgate& g, const Args&) { return Ret(g.CloseUsb()); }},
        {5, "ErasureEvents", {}, {"p_result", L},
         [](Tgate& g, const Args&) { return Ret(g.ErasureEvents()); }},
        {6, "GetSitus", {}, {"p_result", T},
         [](Tgate& g, const Args&) { return Ret(g.GetSitus()); }},
        {7, "ErasureSitus", {}, {"p_result", L},
         [](Tgate& g, const Args&) { return Ret(g.ErasureSitus()); }},
        {8, "SetListenersNumber",
         {{"LocalNumber", T}, {"CenterNumber", T}, {"ListenersNumber", T}}, {"p_result", L},
         [](Tgate& g, const Args& a) {
             return Ret(g.SetListenersNumber(a[0].text, a[1].text, a[2].text));
         }},
        {9, "GetTermno", {}, {"iresult", T},
         [](Tgate& g, const Args&) { return Ret(g.GetTermno()); }},
        {10, "SetTermno", {{"termno", T}}, {"iresult", L},
         [](Tgate& g, const Args& a) { return Ret(g.SetTermno(a[0].text)); }},
        {11, "SetDefect", {{"value", T}}, {"m_result", L},
         [](Tgate& g, const Args& a) { return Ret(g.SetDefect(a[0].text)); }},
        {12, "GetRecords", {}, {"p_result", T},
         [](Tgate& g, const Args&) { return Ret(g.GetRecords()); }},
        {13, "ErasureRecords", {}, {"p_result", L},
         [](Tgate& g, const Args&) { return Ret(g.ErasureRecords()); }},
        {14, "SetGuard", {{"value", T}}, {"m_result", L},
         [](Tgate& g, const Args& a) { return Ret(g.SetGuard(a[0].text)); }},
        {15, "SetDateTime", {{"y", L}, {"m", L}, {"d", L}, {"h", L}, {"mi", L}, {"s", L}},
         {"vresult", L},
         [](Tgate& g, const Args& a) {
             return Ret(g.SetDateTime(a[0].number, a[1].number, a[2].number, a[3].number,
                                      a[4].number, a[5].number));
         }},
        {16, "SetModel", {{"imodel", L}, {"shuttime", L}}, {"vresult", L},
         [](Tgate& g, const Args& a) { return Ret(g.SetModel(a[0].number, a[1].number)); }},
        {17, "SetDomain", {{"dns", T}, {"domain", T}, {"port", L}}, {"m_result", L},
         [](Tgate& g, const Args& a) {
             return Ret(g.SetDomain(a[0].text, a[1].text, a[2].number));
         }},
        {18, "SetDialParam",
         {{"apn", T}, {"userid", T}, {"password", T}, {"pin1", T}, {"pin2", T}}, {"m_result", L},
         [](Tgate& g, const Args& a) {
             return Ret(g.SetDialParam(a[0].text, a[1].text, a[2].text, a[3].text, a[4].text));
         }},
        {19, "SetMsgCenterNum", {{"value", T}}, {"m_result", L},
         [](Tgate& g, const Args& a) { return Ret(g.SetMsgCenterNum(a[0].text)); }},
        {20, "SetReceiveNum", {{"value", T}}, {"m_result", L},
         [](Tgate& g, const Args& a) { return Ret(g.SetReceiveNum(a[0].text)); }},
        {21, "SetFontLib", {{"itype", L}, {"filename", T}}, {"m_result", L},
         [](Tgate& g, const Args& a) { return Ret(g.SetFontLib(a[0].number, a[1].text)); }},
        {22, "SetParamter", {{"param", L}, {"value", T}}, {"m_result", L},
         [](Tgate& g, const Args& a) { return Ret(g.SetParamter(a[0].number, a[1].text)); }},
        {23, "GetParamter", {{"param", L}}, {"iresult", T},
         [](Tgate& g, const Args& a) { return Ret(g.GetParamter(a[0].number)); }},
        {24, "GetRecordsEx", {{"showprogress", L}}, {"p_result", T},
         [](Tgate& g, const Args& a) { return Ret(g.GetRecordsEx(a[0].number)); }},
        {25, "GetRecordCount", {}, {"iresult", L},
         [](Tgate& g, const Args&) { return Ret(g.GetRecordCount()); }},
        {26, "TestCommand", {{"sendcmd", T}}, {"revcmd", T},
         [](Tgate& g, const Args& a) { return Ret(g.TestCommand(a[0].text)); }},
        {27, "GetBackupRecords", {}, {"p_result", T},
         [](Tgate& g, const Args&) { return Ret(g.GetBackupRecords()); }},
        {28, "ErasureBackupRecords", {}, {"p_result", L},
         [](Tgate& g, const Args&) { return Ret(g.ErasureBackupRecords()); }},
    };
    return methods;
}

const ItgateMethod* FindItgateMethod(const std::string& name) {
    for (const ItgateMethod& method : ItgateMethods()) {
        if (name == method.name) return &method;
    }
    return nullptr;
}

}  // namespace bridge
