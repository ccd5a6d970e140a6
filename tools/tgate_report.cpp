#include "tools/tgate_report.h"

#include <cstdlib>

#include "bridge/family/families.h"
#include "bridge/model/model_profile.h"
#include "bridge/result_codes.h"

namespace tools {

std::string ExplainValue(const bridge::MethodValue& value) {
    if (value.kind == bridge::ValueKind::Long) {
        const char* meaning = bridge::ResultMeaning(static_cast<int>(value.number));
        return std::to_string(value.number) + ": " + (meaning ? meaning : "no meaning in the result table");
    }
    const char* meaning = bridge::TextResultMeaning(value.text);
    return value.text + ": " + (meaning ? meaning : "not a failure text");
}

int ExplainCommand(const std::string& code) {
    if (code.empty()) {
        std::fprintf(stderr, "tgate: --explain needs a result code (-1001) or a failure text (readerror)\n");
        return 2;
    }
    char* end = nullptr;
    const long number = std::strtol(code.c_str(), &end, 10);
    const char* meaning = *end == '\0' ? bridge::ResultMeaning(static_cast<int>(number)) : nullptr;
    if (meaning == nullptr) meaning = bridge::TextResultMeaning(code);
    if (meaning == nullptr) {
        std::printf("%s: no meaning known (positive results are counts or reply lengths)\n", code.c_str());
        return 1;
    }
    std::printf("%s: %s\n", code.c_str(), meaning);
    return 0;
}

namespace {

// The length of the UTF-8 sequence at `s[i]`, or 0 when it is not one.
size_t Utf8Length(const std::string& s, size_t i) {
    const unsigned char lead = static_cast<unsigned char>(s[i]);
    size_t n = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    }
    return n;
}

std::vector<std::string> Split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        if (at == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

}  // namespace

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const size_t n = Utf8Length(text, i);
            if (n == 0) {
                out += "\\ufffd";
                ++i;
            } else {
                out.append(text, i, n);
                i += n;
            }
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
        ++i;
    }
    return out + "\"";
}

void PrintJsonCall(std::FILE* out, const bridge::ItgateMethod& method, const std::vector<bridge::MethodValue>& args,
                   const bridge::MethodValue& result, char separator) {
    std::string json = "{\"method\":" + JsonString(method.name) + ",\"arguments\":[";
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) json += ",";
        json += args[i].kind == bridge::ValueKind::Long ? std::to_string(args[i].number) : JsonString(args[i].text);
    }
    json += "],\"result\":";
    json += result.kind == bridge::ValueKind::Long ? std::to_string(result.number) : JsonString(result.text);
    const bool failed = bridge::IsFailure(result);
    if (failed) {
        const std::string explained = ExplainValue(result);
        json += ",\"failed\":true,\"meaning\":" + JsonString(explained.substr(explained.find(": ") + 2));
    } else if (result.kind == bridge::ValueKind::Text && result.text.find("\r\n") != std::string::npos) {
        json += ",\"lines\":[";
        bool first = true;
        for (const std::string& line : Split(result.text, "\r\n")) {
            if (line.empty()) continue;  // after the last CR LF
            json += first ? "" : ",";
            first = false;
            json += "{\"line\":" + JsonString(line) + ",\"fields\":[";
            const std::vector<std::string> fields = Split(line, std::string(1, separator));
            for (size_t i = 0; i < fields.size(); ++i) json += (i ? "," : "") + JsonString(fields[i]);
            json += "]}";
        }
        json += "]";
    }
    json += "}\n";
    std::fwrite(json.data(), 1, json.size(), out);
}

namespace {

std::string ModelCode(int code) { return code == bridge::kAnyModel ? "any other" : std::to_string(code); }

const char* WakeUpOf(bridge::WakeUp wakeUp) {
    switch (wakeUp) {
        case bridge::WakeUp::FeBurst: return "FE bytes for 2 s";
        case bridge::WakeUp::FfBeforeEachTry: return "ten FF before each try";
        default: return "-";
    }
}

}  // namespace

void PrintModelTable(std::FILE* out) {
    std::fprintf(out, "| OpenUsb code | Served as | Link | Wake-up | Records: count command, block, decoder | Erase |\n");
    std::fprintf(out, "|---|---|---|---|---|---|\n");
    const bridge::ProfileTable table = bridge::AllProfiles();
    for (size_t i = 0; i < table.count; ++i) {
        const bridge::ModelProfile& row = table.rows[i];
        const int code = row.openedModel != bridge::kAnyModel ? row.openedModel : row.currentModel;
        const bool frames = bridge::SpeaksFrames(row);
        char records[96] = "-";
        char erase[96] = "-";
        if (frames && row.opening != bridge::Opening::SerialAs2001Or2002) {
            std::snprintf(records, sizeof records, "%02X, %d bytes, %s%s", row.download.countCommand,
                          row.download.blockReadLength, row.download.decoderName,
                          row.download.pages ? " (GetRecordsEx: pages)" : "");
            if (row.erase.timeout < 0) {
                std::snprintf(erase, sizeof erase, "%02X, %d tries: %d ms pause, then up to %d s", row.erase.command,
                              row.erase.attempts, -row.erase.timeout, -30 * row.erase.timeout / 1000);
            } else {
                std::snprintf(erase, sizeof erase, "%02X, %d tries of %d s", row.erase.command, row.erase.attempts,
                              row.erase.timeout / 1000);
            }
        } else if (frames) {
            std::snprintf(records, sizeof records, "as the model it settles on");
        }
        std::fprintf(out, "| %s | %s | %s | %s | %s | %s |\n", ModelCode(code).c_str(),
                     row.currentModel == bridge::kAnyModel ? "itself" : std::to_string(row.currentModel).c_str(),
                     bridge::LinkDescription(row), WakeUpOf(row.wakeUp), records, erase);
    }
}

void PrintResultTable(std::FILE* out) {
    std::fprintf(out, "| Code | Meaning |\n|---|---|\n");
    size_t count = 0;
    const bridge::ResultCodeMeaning* codes = bridge::ResultCodeTable(&count);
    for (size_t i = 0; i < count; ++i) std::fprintf(out, "| %d | %s |\n", codes[i].code, codes[i].meaning);
    for (const char* text : {"readerror", "error", "-3001"}) {
        std::fprintf(out, "| \"%s\" (text) | %s |\n", text, bridge::TextResultMeaning(text));
    }
}

}  // namespace tools
