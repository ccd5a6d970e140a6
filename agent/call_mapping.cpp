#include "agent/call_mapping.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "patrolctl/ykt_table.h"

namespace agent {

namespace {

constexpr unsigned kUtf8 = 65001;
// The COM interface's long is 32 bits on every target.
constexpr int64_t kLongMin = INT32_MIN;
constexpr int64_t kLongMax = INT32_MAX;

const char* KindName(bridge::ValueKind kind) { return kind == bridge::ValueKind::Long ? "number" : "text"; }

// "U+D55C", the form a message names a character in.
std::string CodePointName(char32_t c) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
    return name;
}

// A page's text (UTF-8) in the ANSI code page, exactly; nullopt with
// `*error` naming the argument and the first character the code page
// cannot represent (it is never replaced by '?').
std::optional<std::string> ToAnsi(platform::TextCodePages& codePages, const std::string& utf8, const char* name,
                                  std::string* error) {
    const std::optional<std::u16string> wide = platform::ToUtf16Exactly(codePages, kUtf8, utf8);
    if (!wide) {
        *error = std::string(name) + " is not UTF-8 text";
        return std::nullopt;
    }
    if (std::optional<std::string> ansi = platform::FromUtf16Exactly(codePages, platform::kAnsiCodePage, *wide)) {
        return ansi;
    }
    // Character by character, to say which one does not fit.
    for (size_t i = 0; i < wide->size();) {
        const bool pair = i + 1 < wide->size() && (*wide)[i] >= 0xD800 && (*wide)[i] <= 0xDBFF &&
                          (*wide)[i + 1] >= 0xDC00 && (*wide)[i + 1] <= 0xDFFF;
        const std::u16string one = wide->substr(i, pair ? 2 : 1);
        if (!platform::FromUtf16Exactly(codePages, platform::kAnsiCodePage, one)) {
            const char32_t c = pair ? 0x10000 + ((static_cast<char32_t>(one[0]) - 0xD800) << 10) + (one[1] - 0xDC00)
                                    : one[0];
            *error = std::string(name) + " has a character the system's character set cannot represent (" +
                     CodePointName(c) + ")";
            return std::nullopt;
        }
        i += one.size();
    }
    *error = std::string(name) + " cannot be represented in the system's character set";
    return std::nullopt;
}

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
    if (!codePages) {
        *out = bridge::MethodValue::Text(text);
        return true;
    }
    const std::optional<std::string> ansi = ToAnsi(*codePages, text, param.name, error);
    if (!ansi) return false;
    *out = bridge::MethodValue::Text(*ansi);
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

// Reads a text through without building anything, counting how deep the
// arrays and objects go; it stops at the first level too deep. nlohmann's
// reader keeps its own nesting on the heap, so the text may be any depth.
class DepthCheck : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit DepthCheck(size_t maxDepth) : maxDepth_(maxDepth) {}
    bool TooDeep() const { return tooDeep_; }

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return Enter(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return Leave(); }
    bool start_array(std::size_t) override { return Enter(); }
    bool end_array() override { return Leave(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    bool Enter() {
        tooDeep_ = ++depth_ > maxDepth_;
        return !tooDeep_;
    }
    bool Leave() {
        --depth_;
        return true;
    }
    size_t maxDepth_;
    size_t depth_ = 0;
    bool tooDeep_ = false;
};

}  // namespace

JsonRead ParseJsonWithin(const std::string& text, size_t maxDepth, nlohmann::json* out) {
    DepthCheck check(maxDepth);
    if (!nlohmann::json::sax_parse(text, &check)) return check.TooDeep() ? JsonRead::TooDeep : JsonRead::NotJson;
    *out = nlohmann::json::parse(text, nullptr, false);
    return out->is_discarded() ? JsonRead::NotJson : JsonRead::Ok;
}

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

std::optional<nlohmann::json> ResultJson(const bridge::MethodValue& value, platform::TextCodePages* codePages) {
    if (value.kind == bridge::ValueKind::Long) return nlohmann::json(value.number);
    if (!codePages) return nlohmann::json(value.text);
    const std::optional<std::string> utf8 =
        platform::Recode(*codePages, platform::kAnsiCodePage, kUtf8, value.text);
    if (!utf8) return std::nullopt;
    return nlohmann::json(*utf8);
}

bool IsFailure(const MappedCall& call, const bridge::MethodValue& value) {
    return call.ykt ? patrolctl::IsYktFailure(value) : bridge::IsFailure(value);
}

nlohmann::json MethodListJson() {
    return {{"bridge", TableJson(bridge::ItgateMethods())}, {"ykt", TableJson(patrolctl::YktMethodTable())}};
}

}  // namespace agent
