// The record file behind --records and YKT_USB_SIM_RECORDS, as text. A file
// that parses prints back as a file that parses to the same blocks.
//
// Input: the file's text.
#include <string>

#include "sim/recorder/record_file.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

void AppendLines(std::string& text, const std::vector<std::vector<uint8_t>>& blocks) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (const std::vector<uint8_t>& block : blocks) {
        for (uint8_t b : block) {
            text += kDigits[b >> 4];
            text += kDigits[b & 15];
            text += ' ';
        }
        text += '\n';
    }
}

bool NoneEmpty(const std::vector<std::vector<uint8_t>>& blocks) {
    for (const std::vector<uint8_t>& block : blocks) {
        if (block.empty()) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const std::optional<sim::RecordFile> file = sim::ParseRecordText(text, &error);
    if (!file) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    // A line that is not blank or a comment holds at least one byte.
    FUZZ_CHECK(NoneEmpty(file->blocks) && NoneEmpty(file->backupBlocks) && NoneEmpty(file->pageRecords));

    std::string printed = "# printed back\n";
    AppendLines(printed, file->blocks);
    printed += "[backup]\n";
    AppendLines(printed, file->backupBlocks);
    printed += "[pages]\n";
    AppendLines(printed, file->pageRecords);
    std::string again;
    const std::optional<sim::RecordFile> reparsed = sim::ParseRecordText(printed, &again);
    FUZZ_CHECK(reparsed.has_value());
    FUZZ_CHECK(reparsed->blocks == file->blocks);
    FUZZ_CHECK(reparsed->backupBlocks == file->backupBlocks);
    FUZZ_CHECK(reparsed->pageRecords == file->pageRecords);
    return 0;
}
