// How tgate reports results to people and to programs: the meaning of a
// failure, and one JSON object per call.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "bridge/itgate_table.h"

namespace tools {

// "-1001: not opened: ..." or "readerror: the records could not be read ...".
std::string ExplainValue(const bridge::MethodValue& value);

// tgate --explain CODE: prints the meaning of a result code or failure text;
// 0 when it has one, 1 when not, 2 when CODE is neither a number nor text.
int ExplainCommand(const std::string& code);

// A JSON string literal of `text`: quotes, backslashes and control
// characters escaped, bytes that are not UTF-8 replaced by U+FFFD.
std::string JsonString(const std::string& text);

// One call as a JSON object on one line:
//   {"method":"OpenUsb","arguments":[1101],"result":9}
//   {"method":"GetRecords","arguments":[],"result":"...","lines":[{"line":"...","fields":["..",".."]}]}
// and "failed":true with "meaning" for a failure. Record and list texts are
// split into lines (CR LF) and each line into fields at `separator`.
void PrintJsonCall(std::FILE* out, const bridge::ItgateMethod& method, const std::vector<bridge::MethodValue>& args,
                   const bridge::MethodValue& result, char separator);

// The recorder models as the model table serves them, and the result codes
// with their meanings: Markdown tables (the README shows the same ones).
void PrintModelTable(std::FILE* out);
void PrintResultTable(std::FILE* out);

}  // namespace tools
