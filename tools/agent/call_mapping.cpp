#include "tools/agent/call_mapping.h"

#include <climits>
#include <cstdint>

#include "patrolctl/ykt_table.h"

namespace agent {

namespace {

constexpr unsigned kUtf8 = 65001;
// The COM interface's long is 32 bits on every target.
constexpr int64_t kLongMin = INT32_MIN;
constexpr int64_t kLongMax = INT32_MAX;

const char* KindName(bridge::ValueKind kind) { return kind == bridge::ValueKind::Long ? "number" : "text"; }

bool MapOne(const bridge::MethodParam& param, const nlohmann::json& arg, const ArgumentLimits& limits,
            platform::TextCodePages* codePages, bridge::MethodValue* out, std::string* error) {
    if (param.kind == bridge::ValueKind::Long) {
        if (!arg.is_number_integer()) {
            *error = std::string(param.name) + " must be a whole number";
            return false;
        }
        // Unsigned values above INT64_MAX do not fit either.
        if (arg.is_number_unsigned() && arg.get<uint64_t>() > static_cast<uint64_t>(kLongMax)) {
            *error = std::string(param.name) + " is out of range";
            return false;
        }
        const int64_t n = arg.get<int64_t>();
        if (n < kLongMin || n > kLongMax) {
            *error = std::string(param.name) + " is out of range";
            return false;
        }
        *out = bridge::MethodValue::Long(static_cast<long>(n));
        return true;
    }
    if (!arg.is_string()) {
        *error = std::string(param.name) + " must be a text";
        return false;
    }
    const std::string& text = arg.get_ref<const std::string&>();
    if (text.size() > limits.maxTextBytes) {
        *error = std::string(param.name) + " is longer than " + std::to_string(limits.maxTextBytes) + " bytes";
        return false;
    }
    *out = bridge::MethodValue::Text(
        codePages ? codePages->FromUtf16(platform::kAnsiCodePage, codePages->ToUtf16(kUtf8, text), '?') : text);
    return true;
}

// Bridge methods pages may not call through the agent: SetFontLib reads the
// file it is given on this computer, so a page would choose which local
// file the agent opens.
bool Offered(const bridge::ItgateMethod& method) { return std::string(method.name) != "SetFontLib"; }

nlohmann::json TableJson(const std::vector<bridge::ItgateMethod>& methods) {
    nlohmann::json list = nlohmann::json::array();
    for (const bridge::ItgateMethod& m : methods) {
        if (!Offered(m)) continue;
        nlohmann::json params = nlohmann::json::array();
        for (const bridge::MethodParam& p : m.params) params.push_back({{"name", p.name}, {"kind", KindName(p.kind)}});
        list.push_back({{"name", m.name}, {"dispid", m.dispid}, {"params", params}, {"result", KindName(m.result.kind)}});
    }
    return list;
}

}  // namespace

const bridge::ItgateMethod* FindMethod(const std::string& name, bool* ykt) {
    *ykt = false;
    if (const bridge::ItgateMethod* method = bridge::FindItgateMethod(name)) return Offered(*method) ? method : nullptr;
    const bridge::ItgateMethod* method = patrolctl::FindYktMethod(name);
    *ykt = method != nullptr;
    return method;
}

bool MapArguments(const bridge::ItgateMethod& method, const nlohmann::json& args, const ArgumentLimits& limits,
                  platform::TextCodePages* codePages, std::vector<bridge::MethodValue>* out, std::string* error) {
    if (!args.is_array()) {
        *error = "args must be an array";
        return false;
    }
    if (args.size() != method.params.size()) {
        *error = std::string(method.name) + " takes " + std::to_string(method.params.size()) + " argument(s), not " +
                 std::to_string(args.size());
        return false;
    }
    out->clear();
    for (size_t i = 0; i < args.size(); ++i) {
        bridge::MethodValue value;
        if (!MapOne(method.params[i], args[i], limits, codePages, &value, error)) return false;
        out->push_back(std::move(value));
    }
    return true;
}

nlohmann::json ResultJson(const bridge::MethodValue& value, platform::TextCodePages* codePages) {
    if (value.kind == bridge::ValueKind::Long) return value.number;
    if (!codePages) return value.text;
    return codePages->FromUtf16(kUtf8, codePages->ToUtf16(platform::kAnsiCodePage, value.text), '?');
}

bool IsFailure(const MappedCall& call, const bridge::MethodValue& value) {
    return call.ykt ? patrolctl::IsYktFailure(value) : bridge::IsFailure(value);
}

nlohmann::json MethodListJson() {
    return {{"bridge", TableJson(bridge::ItgateMethods())}, {"ykt", TableJson(patrolctl::YktMethodTable())}};
}

}  // namespace agent
