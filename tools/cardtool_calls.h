// cardtool's calls: a table of a library's exports, each with its parameter
// letters, parsed from the command line, run, and their outputs printed.
//
// Parameter letters, one a parameter, some with a size after it:
//   inputs:  i number (32 bits), h hex bytes (hN: zero-filled to N bytes; h
//            alone to at least 8), x hex bytes exactly as given, d an
//            identity in hex of exactly N bytes (dN; d alone: the 8 bytes of
//            diversification data), s text
//   outputs: B byte, I int, U unsigned, T text, X bytes (as many as the
//            preceding number says), oN N bytes, R reply bytes (as many as
//            this argument's int says)
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace cardtool {

// One argument slot of a call: inputs come from the command line, outputs
// are filled by the export and printed after its result.
struct Arg {
    int32_t number = 0;
    std::string text;
    std::vector<uint8_t> bytes;
    uint8_t outByte = 0;
    int32_t outInt = 0;
    uint32_t outUnsigned = 0;
    std::vector<char> outText = std::vector<char>(4096, '\0');
    std::vector<uint8_t> outBytes = std::vector<uint8_t>(8192, 0);
    bool given = false;

    char* Text() { return text.empty() && !given ? nullptr : &text[0]; }
    uint8_t* Hex() { return bytes.empty() ? nullptr : bytes.data(); }
};

using Handle = intptr_t;

struct Export {
    const char* name;
    const char* params;
    std::function<int32_t(Handle, std::vector<Arg>&)> call;
    // Whether a non-zero result is a failure; false where the result is a
    // handle or a status that cannot tell (iDOpenPort, OpenReader).
    bool zeroIsSuccess = true;
};

struct Param {
    char kind;
    size_t size;  // 0: none given
};
std::vector<Param> ParseParams(const char* letters);

struct Call {
    const Export* target;
    std::vector<Param> params;
    std::vector<Arg> args;  // one per parameter
};

// Calls as the command line names them; false (after saying why on
// stderr) for an unknown export, a missing or malformed argument.
bool ParseCalls(const std::vector<Export>& table, int argc, char** argv, std::vector<Call>* calls);
// With `label`, each output line starts with two blanks, under the
// "NAME: RESULT" line of its call.
void PrintOutputs(const Call& call, bool label);
void PrintExportList(std::FILE* out, const std::vector<Export>& table);

const std::vector<Export>& TesseraExports();
const std::vector<Export>& KestrelExports();
const std::vector<Export>& KestrelTExports();
// The meaning of a last-error code Kestrel sets itself, or nullptr.
const char* KestrelErrorMeaning(uint32_t code);
// Every last-error code Kestrel sets itself, in order, with its meaning.
struct KestrelError {
    uint32_t code;
    const char* text;
};
const std::vector<KestrelError>& KestrelErrors();

}  // namespace cardtool
