/*
 * Builds the table of the thirteen YKT methods, each entry giving its dispatch id, name, argument
 * kinds and result kind, plus a function that runs the method on a native bridge::Tgate. Each
 * entry's function wraps the Tgate in a TgateBridge, hands that to a fresh YktMethods and packs
 * the long or string answer into a MethodValue through Ret. FindYktMethod looks an entry up by
 * name, and IsYktFailure reads any answer the way the YKT methods signal failure.
 */
#include "patrolctl/ykt_table.h"

#include "patrolctl/tgate_bridge.h"
#include "patrolctl/ykt_methods.h"

namespace patrolctl {

namespace {

constexpr bridge::ValueKind L = bridge::ValueKind::Long;
constexpr bridge::ValueKind T = bridge::ValueKind::Text;
using Args = std::vector<bridge::MethodValue>;

// Overload resolution picks the result kind from the YKT method's own return type: a long becomes
// a Long value, a std::string a Text value, so OnGate needs no per-method result kind.
bridge::MethodValue Ret(long n) { return bridge::MethodValue::Long(n); }
bridge::MethodValue Ret(std::string t) { return bridge::MethodValue::Text(std::move(t)); }

// Each call runs the YKT method over the given object, as the control does
// over its bridge object.
template <typename Fn>
bridge::MethodValue OnGate(bridge::Tgate& gate, Fn fn) {
    // The adapter and the YktMethods are both locals rebuilt on every call, so the raw Bridge
    // pointer that YktMethods keeps refers to an object alive for the whole call and is gone with
    // it.
    TgateBridge bridge(gate);
    YktMethods methods(&bridge);
    return Ret(fn(methods));
}

}  // namespace

const std::vector<bridge::ItgateMethod>& YktMethodTable() {
    using G = bridge::Tgate;
    // A function-local static, built on the first call and shared afterwards. Each row reads its
    // arguments by position (a[0] to a[5]) with no check of count or kind, so a caller must pass
    // exactly the arguments listed in that row.
    static const std::vector<bridge::ItgateMethod> methods = {
        {1, "YKTCloseUsb", {}, {"result", L},
         [](G& g, const Args&) { return OnGate(g, [](YktMethods& y) { return y.YKTCloseUsb(); }); }},
        {2, "YKTGetTermNo", {}, {"result", T},
         [](G& g, const Args&) { return OnGate(g, [](YktMethods& y) { return y.YKTGetTermNo(); }); }},
        {3, "YKTOpenUsb", {{"etype", L}}, {"result", L},
         [](G& g, const Args& a) { return OnGate(g, [&](YktMethods& y) { return y.YKTOpenUsb(a[0].number); }); }},
        {4, "YKTSetDateTime", {{"year", L}, {"month", L}, {"day", L}, {"hour", L}, {"minute", L}, {"second", L}},
         {"result", L},
         [](G& g, const Args& a) {
             return OnGate(g, [&](YktMethods& y) {
                 return y.YKTSetDateTime(a[0].number, a[1].number, a[2].number, a[3].number, a[4].number,
                                         a[5].number);
             });
         }},
        {5, "YKTSetTermNo", {{"termno", T}}, {"result", L},
         [](G& g, const Args& a) { return OnGate(g, [&](YktMethods& y) { return y.YKTSetTermNo(a[0].text); }); }},
        {6, "YKTGetDateTime", {}, {"result", T},
         [](G& g, const Args&) { return OnGate(g, [](YktMethods& y) { return y.YKTGetDateTime(); }); }},
        {7, "YKTErasureRecords", {}, {"result", L},
         [](G& g, const Args&) { return OnGate(g, [](YktMethods& y) { return y.YKTErasureRecords(); }); }},
        {8, "YKTSetBarbackID", {{"barbackid", T}}, {"result", L},
         [](G& g, const Args& a) { return OnGate(g, [&](YktMethods& y) { return y.YKTSetBarbackID(a[0].text); }); }},
        {9, "YKTGetBarbackID", {}, {"result", T},
         [](G& g, const Args&) { return OnGate(g, [](YktMethods& y) { return y.YKTGetBarbackID(); }); }},
        {10, "YKTGetRecords", {{"mode", L}}, {"result", T},
         [](G& g, const Args& a) {
             // The row declares mode as a Long, but YKTGetRecords takes a short, so the number is
             // narrowed here; a value outside the range of short does not arrive unchanged.
             return OnGate(g, [&](YktMethods& y) { return y.YKTGetRecords(static_cast<short>(a[0].number)); });
         }},
        {11, "YKTGetRecordCount", {}, {"result", L},
         [](G& g, const Args&) { return OnGate(g, [](YktMethods& y) { return y.YKTGetRecordCount(); }); }},
        {12, "YKTGetLocationID", {}, {"result", T},
         [](G& g, const Args&) { return OnGate(g, [](YktMethods& y) { return y.YKTGetLocationID(); }); }},
        {13, "YKTErasureLocationID", {}, {"result", L},
         [](G& g, const Args&) { return OnGate(g, [](YktMethods& y) { return y.YKTErasureLocationID(); }); }},
    };
    return methods;
}

const bridge::ItgateMethod* FindYktMethod(const std::string& name) {
    for (const bridge::ItgateMethod& method : YktMethodTable()) {
        // Exact, case-sensitive match: "ykterasurerecords" finds nothing. The returned pointer
        // points into the static table, so it stays valid after the call.
        if (name == method.name) return &method;
    }
    return nullptr;
}

bool IsYktFailure(const bridge::MethodValue& value) {
    // A Long answer fails when it is below zero, so -1 or any other negative number. A Text answer
    // fails only when it is exactly "-1": "-2" or "-1 " count as success.
    if (value.kind == bridge::ValueKind::Long) return value.number < 0;
    return value.text == "-1";
}

}  // namespace patrolctl
