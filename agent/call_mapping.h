// Calls as pages send them, in JSON: a method of the bridge's table or of
// the patrol control's YKT table by its dispatch name, its arguments as a
// JSON array in the table's order and kinds. The tables are the only
// source of names, arities and result kinds; nothing else can be called.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/itgate_table.h"
#include "platform/text_codepages.h"

namespace agent {

// Bounds of what a page may pass.
struct ArgumentLimits {
    size_t maxTextBytes = 32 * 1024;  // one text argument, as UTF-8
    // Arrays and objects inside one another in a body. A call nests 2 deep
    // ({"args": [...]}), a session's options 1; 32 leaves room for any
    // client's wrapping while the recursion of copying, comparing or
    // printing such a value stays a few kilobytes of stack.
    size_t maxDepth = 32;
};

enum class JsonRead { Ok, NotJson, TooDeep };

// `text` (a request body) as JSON when it is valid JSON nesting arrays and
// objects at most `maxDepth` deep. The depth is checked while the text is
// read, before any value exists: no value deeper than that is ever made.
JsonRead ParseJsonWithin(const std::string& text, size_t maxDepth, nlohmann::json* out);

struct MappedCall {
    const bridge::ItgateMethod* method = nullptr;
    bool ykt = false;  // one of the patrol control's methods
    std::vector<bridge::MethodValue> args;
};

// The method of either table with that exact name, or nullptr.
const bridge::ItgateMethod* FindMethod(const std::string& name, bool* ykt);

// Maps `args` (a JSON array) onto the method's parameters: a Long takes a
// JSON integer within the 32-bit range of the COM interface's long, a Text a
// JSON string, converted from UTF-8 to the ANSI code page when `codePages`
// is given. False with `*error` set when they do not fit, a text with a
// character the code page cannot represent included (the error names the
// argument and the character).
bool MapArguments(const bridge::ItgateMethod& method, const nlohmann::json& args, const ArgumentLimits& limits,
                  platform::TextCodePages* codePages, std::vector<bridge::MethodValue>* out, std::string* error);

// A result as JSON: a number, or the text converted from the ANSI code page
// to UTF-8; nullopt for a text that is not valid in the ANSI code page (it
// is never given with U+FFFD in place of what it holds).
std::optional<nlohmann::json> ResultJson(const bridge::MethodValue& value, platform::TextCodePages* codePages);

// Whether a result is a failure, by the rule of its table.
bool IsFailure(const MappedCall& call, const bridge::MethodValue& value);

// Both tables for a client: name, parameter names and kinds, result kind.
nlohmann::json MethodListJson();

}  // namespace agent
