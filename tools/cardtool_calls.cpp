#include "tools/cardtool_calls.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/hex_text.h"

namespace cardtool {

namespace {

bool IsInput(char kind) { return kind == 'i' || kind == 'h' || kind == 'x' || kind == 's'; }

const Export* FindExport(const std::vector<Export>& table, const std::string& name) {
    for (const Export& e : table) {
        if (name == e.name) return &e;
    }
    return nullptr;
}

bool ParseInput(const Export& target, const Param& param, const char* text, Arg& arg) {
    arg.given = true;
    if (param.kind == 'i') {
        char* end = nullptr;
        arg.number = static_cast<int32_t>(std::strtol(text, &end, 0));
        if (end == text || *end) {
            std::fprintf(stderr, "cardtool: %s: \"%s\" is not a number\n", target.name, text);
            return false;
        }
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
        for (size_t p = 0; p < call.params.size(); ++p) {
            if (!IsInput(call.params[p].kind)) continue;
            if (i >= argc) {
                std::fprintf(stderr, "cardtool: %s needs more arguments (%s)\n", target->name, target->params);
                return false;
            }
            if (!ParseInput(*target, call.params[p], argv[i], call.args[p])) return false;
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
