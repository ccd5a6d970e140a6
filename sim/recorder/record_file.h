// Record blocks for the simulated recorder, written as hex text:
//
//   # comment
//   5A 3C 0A 1E 00 05 14 12 30 09 C4      <- the record area of one block
//   [backup]                              <- following lines: backup blocks
//   [pages]                               <- following lines: page records
//   [sites]                               <- following lines: collected sites
//
// Spaces between bytes are optional. A [sites] line holds one site the
// recorder collected on patrol, as the recorder stores it: 2 bytes (1001,
// 1002: the tag), 4 bytes (1107: the tag) or 13 bytes (the others: tag or
// coordinate 1, coordinate 2, hour, minute, second, month, day); a line may
// also hold several whole entries. The simulator joins them and serves them
// in blocks of its model to the site request (see recorder_lists.h). The
// sections after the record blocks may come in any order; a section named
// again goes on where it stopped.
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
    std::vector<std::vector<uint8_t>> sites;  // collected site entries
};

// Hex digits, spaces allowed between bytes; nullopt on any other character
// or an odd number of digits.
std::optional<std::vector<uint8_t>> ParseHex(const std::string& text);

// The text of a record file; nullopt with `error` set to "LINE: not hex
// bytes" (lines counted from 1) when a line is not hex.
std::optional<RecordFile> ParseRecordText(const std::string& text, std::string* error);

// nullopt with `error` set when the file cannot be read or a line is not hex
// ("PATH:LINE: not hex bytes").
std::optional<RecordFile> LoadRecordFile(const std::string& path, std::string* error);

}  // namespace sim
