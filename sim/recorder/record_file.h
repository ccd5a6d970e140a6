// Record blocks for the simulated recorder, written as hex text:
//
//   # comment
//   5A 3C 0A 1E 00 05 14 12 30 09 C4      <- the record area of one block
//   [backup]                              <- following lines: backup blocks
//   [pages]                               <- following lines: page records
//
// Spaces between bytes are optional.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct RecordFile {
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<std::vector<uint8_t>> backupBlocks;
    std::vector<std::vector<uint8_t>> pageRecords;
};

// Hex digits, spaces allowed between bytes; nullopt on any other character
// or an odd number of digits.
std::optional<std::vector<uint8_t>> ParseHex(const std::string& text);

// nullopt with `error` set when the file cannot be read or a line is not hex.
std::optional<RecordFile> LoadRecordFile(const std::string& path, std::string* error);

}  // namespace sim
