#include "sim/recorder/record_file.h"

#include <fstream>
#include <sstream>

#include "platform/hex_text.h"

namespace sim {

std::optional<std::vector<uint8_t>> ParseHex(const std::string& text) {
    return platform::hex::Decode(text, platform::hex::Blanks::BetweenBytes);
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
