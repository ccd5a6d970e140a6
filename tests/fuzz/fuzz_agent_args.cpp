// The local agent's JSON mapping of a page's arguments onto a method of the
// bridge's or the patrol control's table, and of results back to JSON.
//
// Input: one byte picks the method (both tables in order), the rest is the
// JSON text of the "args" value, read as the agent reads a body (nesting at
// most 4 deep here); the same rest, as raw bytes, is also a text result to
// be shown as JSON.
#include <algorithm>
#include <climits>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/call_mapping.h"
#include "bridge/itgate_table.h"
#include "patrolctl/ykt_table.h"
#include "platform/posix/posix_platform.h"
#include "platform/text_codepages.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

// How deep arrays and objects nest in a value (1 for [] or {}).
size_t Depth(const nlohmann::json& value) {
    if (!value.is_structured()) return 0;
    size_t deepest = 0;
    for (const auto& item : value) deepest = std::max(deepest, Depth(item));
    return deepest + 1;
}

// Whether more than `depth` brackets are open at some point of `text`,
// outside its strings.
bool OpenedDeeperThan(const std::string& text, size_t depth) {
    size_t open = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++open > depth) return true;
        } else if ((c == ']' || c == '}') && open > 0) {
            --open;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static platform::PosixTextCodePages codePages;
    fuzz::Input input(data, size);
    std::vector<const bridge::ItgateMethod*> methods;
    for (const auto& m : bridge::ItgateMethods()) methods.push_back(&m);
    for (const auto& m : patrolctl::YktMethodTable()) methods.push_back(&m);
    const bridge::ItgateMethod& method = *methods[input.Int(0, static_cast<int>(methods.size()) - 1)];
    const std::string text = input.RestText();

    // Looking a method up by its own name finds it again, in its table.
    bool ykt = false;
    FUZZ_CHECK(agent::FindMethod(method.name, &ykt) == &method);
    FUZZ_CHECK(agent::FindMethod(text, &ykt) == nullptr || text == agent::FindMethod(text, &ykt)->name);

    agent::ArgumentLimits limits;
    limits.maxTextBytes = 64;
    limits.maxDepth = 4;
    // Read as a body is: within the nesting bound, or not at all.
    nlohmann::json args;
    const agent::JsonRead read = agent::ParseJsonWithin(text, limits.maxDepth, &args);
    FUZZ_CHECK((read == agent::JsonRead::NotJson) == !nlohmann::json::accept(text) ||
               read == agent::JsonRead::TooDeep);
    if (read == agent::JsonRead::Ok) {
        FUZZ_CHECK(Depth(args) <= limits.maxDepth);
        FUZZ_CHECK(args == nlohmann::json::parse(text));
    } else {
        FUZZ_CHECK(args.is_null());
        if (read == agent::JsonRead::TooDeep) FUZZ_CHECK(OpenedDeeperThan(text, limits.maxDepth));
    }
    std::vector<bridge::MethodValue> values;
    std::string error;
    for (platform::TextCodePages* pages : {static_cast<platform::TextCodePages*>(nullptr),
                                           static_cast<platform::TextCodePages*>(&codePages)}) {
        if (!agent::MapArguments(method, args, limits, pages, &values, &error)) {
            FUZZ_CHECK(!error.empty());
            continue;
        }
        // Accepted arguments are exactly what the table promises the method.
        FUZZ_CHECK(values.size() == method.params.size());
        for (size_t i = 0; i < values.size(); ++i) {
            FUZZ_CHECK(values[i].kind == method.params[i].kind);
            if (values[i].kind == bridge::ValueKind::Long) {
                FUZZ_CHECK(values[i].number >= INT32_MIN && values[i].number <= INT32_MAX);
                FUZZ_CHECK(args[i] == values[i].number);
            } else if (!pages) {
                FUZZ_CHECK(values[i].text == args[i].get<std::string>());
                FUZZ_CHECK(values[i].text.size() <= limits.maxTextBytes);
            } else {
                // Converted exactly: the text converts back to the page's.
                FUZZ_CHECK(platform::Recode(*pages, platform::kAnsiCodePage, platform::kCodePageUtf8,
                                            values[i].text) == args[i].get<std::string>());
            }
        }
    }

    // Any bytes a recorder gives back leave as valid JSON text, or (for text
    // that is not the code page's) not at all; what leaves is those bytes'
    // characters, nothing in their place.
    for (platform::TextCodePages* pages : {static_cast<platform::TextCodePages*>(nullptr),
                                           static_cast<platform::TextCodePages*>(&codePages)}) {
        const std::optional<nlohmann::json> result = agent::ResultJson(bridge::MethodValue::Text(text), pages);
        if (!result) {
            FUZZ_CHECK(pages != nullptr);
            continue;
        }
        const std::string shown = result->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        FUZZ_CHECK(nlohmann::json::parse(shown, nullptr, false).is_string());
        if (pages) {
            FUZZ_CHECK(platform::Recode(*pages, platform::kCodePageUtf8, platform::kAnsiCodePage,
                                        result->get<std::string>()) == text);
        }
    }
    return 0;
}
