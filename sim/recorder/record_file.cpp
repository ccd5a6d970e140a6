#include "sim/recorder/record_file.h"

#include <fstream>
#include <sstream>

namespace sim {

namespace {
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::optional<std::vector<uint8_t>> ParseHex(const std::string& text) {
    std::vector<uint8_t> bytes;
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (high >= 0) return std::nullopt;  // a lone digit before a space
            continue;
        }
        const int digit = HexDigit(c);
        if (digit < 0) return std::nullopt;
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<uint8_t>(high << 4 | digit));
            high = -1;
        }
    }
    if (high >= 0) return std::nullopt;
    return bytes;
}

std::optional<RecordFile> ParseRecordText(const std::string& text, std::string* error) {
    std::istringstream in(text);
    RecordFile file;
    std::vector<std::vector<uint8_t>>* section = &file.blocks;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#') continue;
        const std::string content = line.substr(start);
        if (content.rfind("[backup]", 0) == 0) {
            section = &file.backupBlocks;
            continue;
        }
        if (content.rfind("[pages]", 0) == 0) {
            section = &file.pageRecords;
            continue;
        }
        if (content.rfind("[sites]", 0) == 0) {
            section = &file.sites;
            continue;
        }
        auto bytes = ParseHex(content);
        if (!bytes) {
            *error = std::to_string(number) + ": not hex bytes";
            return std::nullopt;
        }
        section->push_back(std::move(*bytes));
    }
    return file;
}

std::optional<RecordFile> LoadRecordFile(const std::string& path, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::optional<RecordFile> file = ParseRecordText(text.str(), error);
    if (!file) *error = path + ":" + *error;
    return file;
}

}  // namespace sim
