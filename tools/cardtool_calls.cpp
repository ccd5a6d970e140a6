#include "tools/cardtool_calls.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/hex_text.h"
#include "tools/number_argument.h"

namespace cardtool {

namespace {

bool IsInput(char kind) { return kind == 'i' || kind == 'h' || kind == 'x' || kind == 'd' || kind == 's'; }

// An identity's bytes when none are given: the diversification data.
constexpr size_t kDiversificationBytes = 8;

const Export* FindExport(const std::vector<Export>& table, const std::string& name) {
    for (const Export& e : table) {
        if (name == e.name) return &e;
    }
    return nullptr;
}

// `position` counts the call's arguments from 1, as the command line gives them.
bool ParseInput(const Export& target, const Param& param, int position, const char* text, Arg& arg) {
    arg.given = true;
    if (param.kind == 'i') {
        switch (tools::ReadNumber32(text, &arg.number)) {
            case tools::NumberText::kNotANumber:
                std::fprintf(stderr, "cardtool: %s: \"%s\" is not a number\n", target.name, text);
                return false;
            case tools::NumberText::kTooWide:
                std::fprintf(stderr, "cardtool: %s: argument %d, %s, does not fit 32 bits (%d to %d)\n", target.name,
                             position, text, INT32_MIN, INT32_MAX);
                return false;
            case tools::NumberText::kNumber:
                break;
        }
    } else if (param.kind == 'd') {
        // An identity is taken exactly: a short one zero-filled or a long
        // one cut would be another card's.
        const size_t size = param.size != 0 ? param.size : kDiversificationBytes;
        auto bytes = platform::hex::Decode(text, platform::hex::Blanks::BetweenBytes);
        if (!bytes || bytes->size() != size) {
            const char* what = size == kDiversificationBytes ? "the diversification data" : "the ID";
            std::fprintf(stderr, "cardtool: %s: argument %d, %s, must be exactly %zu bytes in hex, not \"%s\"\n",
                         target.name, position, what, size, text);
            return false;
        }
        arg.bytes = *bytes;
    } else if (param.kind == 'h' || param.kind == 'x') {
        auto bytes = platform::hex::Decode(text, platform::hex::Blanks::BetweenBytes);
        const size_t size = param.kind == 'x' ? 0 : param.size != 0 ? param.size : 8;
        if (!bytes || (param.size != 0 && bytes->size() > param.size)) {
            std::fprintf(stderr, "cardtool: %s: \"%s\" is not hex%s\n", target.name, text,
                         param.size != 0 ? (" of at most " + std::to_string(param.size) + " bytes").c_str() : "");
            return false;
        }
        arg.bytes = *bytes;
        arg.bytes.resize(std::max(arg.bytes.size(), size), 0);
    } else {
        arg.text = text;
    }
    return true;
}

}  // namespace

std::vector<Param> ParseParams(const char* letters) {
    std::vector<Param> params;
    for (const char* p = letters; *p;) {
        Param param{*p++, 0};
        while (*p >= '0' && *p <= '9') param.size = param.size * 10 + static_cast<size_t>(*p++ - '0');
        params.push_back(param);
    }
    return params;
}

bool ParseCalls(const std::vector<Export>& table, int argc, char** argv, std::vector<Call>* calls) {
    for (int i = 0; i < argc;) {
        const Export* target = FindExport(table, argv[i]);
        if (target == nullptr) {
            std::fprintf(stderr, "cardtool: unknown export %s (cardtool --help lists them)\n", argv[i]);
            return false;
        }
        ++i;
        Call call{target, ParseParams(target->params), {}};
        call.args.resize(call.params.size());
        int position = 0;
        for (size_t p = 0; p < call.params.size(); ++p) {
            if (!IsInput(call.params[p].kind)) continue;
            ++position;
            if (i >= argc) {
                std::fprintf(stderr, "cardtool: %s needs more arguments (%s)\n", target->name, target->params);
                return false;
            }
            if (!ParseInput(*target, call.params[p], position, argv[i], call.args[p])) return false;
            ++i;
        }
        calls->push_back(std::move(call));
    }
    return true;
}

void PrintOutputs(const Call& call, bool label) {
    int lastNumber = 0;
    for (size_t p = 0; p < call.params.size(); ++p) {
        const Arg& a = call.args[p];
        const Param& param = call.params[p];
        if (label && !IsInput(param.kind)) std::printf("  ");
        auto hex = [&a](int n) {
            const size_t count = static_cast<size_t>(std::max(0, std::min(n, static_cast<int>(a.outBytes.size()))));
            return platform::hex::Encode(a.outBytes.data(), count);
        };
        switch (param.kind) {
            case 'i': lastNumber = a.number; break;
            case 'B': std::printf("%u\n", a.outByte); break;
            case 'I': std::printf("%d\n", a.outInt); break;
            case 'U': std::printf("%u\n", a.outUnsigned); break;
            case 'T': std::printf("%s\n", a.outText.data()); break;
            case 'X': std::printf("%s\n", hex(lastNumber).c_str()); break;
            case 'o': std::printf("%s\n", hex(static_cast<int>(param.size)).c_str()); break;
            case 'R': std::printf("%s\n", hex(a.outInt).c_str()); break;
            default: break;
        }
    }
}

void PrintExportList(std::FILE* out, const std::vector<Export>& table) {
    for (const Export& e : table) std::fprintf(out, "  %-26s %s\n", e.name, e.params);
}

}  // namespace cardtool
