// The ITgate interface as data: dispatch id, name, arguments and result of
// every method, and how to call it on a Tgate. Shells that call methods by
// name (the command-line tool, tests) use it instead of a switch of their own.
#pragma once

#include <string>
#include <vector>

#include "bridge/tgate.h"

namespace bridge {

enum class ValueKind { Long, Text };

struct MethodValue {
    ValueKind kind = ValueKind::Long;
    long number = 0;
    std::string text;

    static MethodValue Long(long n) { return {ValueKind::Long, n, {}}; }
    static MethodValue Text(std::string t) { return {ValueKind::Text, 0, std::move(t)}; }
};

struct MethodParam {
    const char* name;
    ValueKind kind;
};

struct ItgateMethod {
    int dispid;
    const char* name;
    std::vector<MethodParam> params;
    MethodParam result;  // the [out, retval] parameter
    // `args` match `params` in number and kinds.
    MethodValue (*invoke)(Tgate& gate, const std::vector<MethodValue>& args);
};

// Whether a method's result reports a failure: a negative number (the
// results are counts and codes, failures negative) or one of the failure
// texts. Results that cannot tell (an empty record text) count as success.
bool IsFailure(const MethodValue& value);

// All 28 methods in dispatch-id order.
const std::vector<ItgateMethod>& ItgateMethods();
// nullptr when no method has that name (names compare exactly).
const ItgateMethod* FindItgateMethod(const std::string& name);

}  // namespace bridge
