// Larger tables for the recorder: defects (codes and names), guards, and a
// font library from a file; each parsed into a table, then sent as a header
// frame with the number of blocks and one frame per block.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "bridge/ansi_text.h"
#include "bridge/list_text.h"
#include "bridge/result_codes.h"
#include "bridge/family/frames/frame_recorders.h"

namespace bridge {

namespace {

constexpr int kDefectEntries = 1024;
constexpr size_t kDefectName = 19;
constexpr int kDefectSlot = 20;
constexpr int kGuardEntries = 5000;
constexpr size_t kGuardName = 8;
constexpr uint64_t kDecimalGuardId = 0xFF;  // 3001 keeps one byte
constexpr size_t kDefectCodeDigits = 8;
constexpr int kFontBlock = 32;
constexpr int kFontValues = 1024;
constexpr size_t kFontLine = 127;
constexpr long kMaxBlocks = 0xFFFF;

// A defect code of up to 8 digits, four two-digit groups, packed with its
// leading zero groups dropped: 01020304 -> 12 34, 00000102 -> 12 00.
void PackDefectCode(const std::string& code, uint8_t out[2]) {
    int c[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        const std::string group = code.substr(std::min(code.size(), static_cast<size_t>(2 * i)), 2);
        c[i] = std::atoi(group.c_str());
    }
    int g[4];
    if (c[0] == 0 && c[1] == 0 && c[2] == 0) {
        g[0] = c[3], g[1] = 0, g[2] = 0, g[3] = 0;
    } else if (c[0] == 0 && c[1] == 0 && c[2] > 0) {
        g[0] = c[2], g[1] = c[3], g[2] = 0, g[3] = 0;
    } else if (c[0] == 0 && c[1] > 0) {
        g[0] = c[1], g[1] = c[2], g[2] = c[3], g[3] = 0;
    } else {
        g[0] = c[0], g[1] = c[1], g[2] = c[2], g[3] = c[3];
    }
    out[0] = static_cast<uint8_t>((g[0] << 4) + g[1]);
    out[1] = static_cast<uint8_t>((g[2] << 4) + g[3]);
}

bool FlagSet(char c) { return c >= '1' && c <= '9'; }

// A file opened for reading, closed on every path.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

long FrameRecorders::SetDefect(const std::string& value) {
    if (value.empty()) return kResultTextMissing;  // nothing to send: not even the erasure
    // Lines "code;name;f1;f2", at most the table's entries: more are refused, not cut.
    const std::vector<std::string> lines = ListLines(value);
    if (lines.size() > static_cast<size_t>(kDefectEntries)) return kResultOutOfRange;
    // A code is up to 8 decimal digits (four two-digit groups); anything else is refused.
    for (const std::string& line : lines) {
        const std::string code = line.substr(0, line.find(';'));
        uint64_t ignored = 0;
        if (code.size() > kDefectCodeDigits || (!code.empty() && !DecimalNumber(code, 99999999, &ignored))) {
            return kResultOutOfRange;
        }
    }
    ErasureEvents();  // its result does not matter

    defectTable_ = FixedTable<1024, 26>();
    int n = 0;
    for (const std::string& line : lines) {
        uint8_t* entry = defectTable_.Entry(n);
        const size_t first = std::min(line.find(';'), line.size());
        PackDefectCode(line.substr(0, std::min<size_t>(first, 8)), entry);
        if (first < line.size()) {
            const size_t second = std::min(line.find(';', first + 1), line.size());
            const std::string name =
                CutAtCharacter(line.substr(first + 1, second - first - 1), kDefectName, context_.codePages);
            std::memcpy(entry + 2, name.data(), name.size());
            if (second + 1 < line.size()) entry[24] = FlagSet(line[second + 1]) ? 1 : 0;
            if (second + 3 < line.size() && line[second + 2] == ';') entry[25] = FlagSet(line[second + 3]) ? 1 : 0;
        }
        const int address = n * kDefectSlot;
        entry[22] = static_cast<uint8_t>(address & 0xFF);
        entry[23] = static_cast<uint8_t>(address >> 8);
        ++n;
    }
    n = std::max(n, 1);

    // The codes: 10 a block, each code with its name's address (high byte first).
    const int codeBlocks = (n + 9) / 10;
    if (!Request(0x09, Word(codeBlocks), 9).Ok()) return kResultNoReply;
    for (int i = 0; i < codeBlocks; ++i) {
        std::vector<uint8_t> payload = Word(i);
        payload.resize(2 + 40, 0xFF);
        for (int k = 0; k < 10 && 10 * i + k < n; ++k) {
            const uint8_t* entry = defectTable_.Entry(10 * i + k);
            uint8_t* item = payload.data() + 2 + 4 * k;
            item[0] = entry[0], item[1] = entry[1], item[2] = entry[23], item[3] = entry[22];
        }
        if (!Request(0x19, payload, 9, 1000, 3, 0x89).Ok()) return kResultNoReply;
    }

    // The names: 2 a block in 20-byte slots, after a "#\"" or "#@" prefix when flag 1 is set.
    const int nameBlocks = (n + 1) / 2;
    if (!Request(0x07, Word(nameBlocks), 9).Ok()) return kResultNoReply;
    for (int i = 0; i < nameBlocks; ++i) {
        std::vector<uint8_t> payload = Word(i);
        payload.resize(2 + 2 * kDefectSlot, 0xFF);
        for (int k = 0; k < 2 && 2 * i + k < n; ++k) {
            const uint8_t* entry = defectTable_.Entry(2 * i + k);
            std::string slot;
            if (entry[24]) slot = entry[25] ? "#\"" : "#@";
            slot.append(reinterpret_cast<const char*>(entry + 2), strnlen(reinterpret_cast<const char*>(entry + 2), 20));
            slot += '\0';
            std::copy_n(slot.begin(), std::min<size_t>(slot.size(), kDefectSlot), payload.begin() + 2 + k * kDefectSlot);
        }
        if (!Request(0x17, payload, 9, 1000, 3, 0x87).Ok()) return kResultNoReply;
    }
    return n;
}

int FrameRecorders::ParseGuards(const std::string& text, bool decimal) {
    guardTable_ = FixedTable<5000, 16>();
    int n = 0;
    for (const std::string& line : ListLines(text)) {
        const size_t comma = line.find(',');
        if (comma == 0 || comma == std::string::npos) continue;  // no identifier, or no name
        const std::string id = line.substr(0, std::min<size_t>(comma, 15));
        std::string name = line.substr(comma + 1);
        name = name.substr(0, std::min(name.find_first_of("\r\n"), name.size()));
        if (name.empty()) continue;
        if (n == kGuardEntries) return -1;  // more guards than the recorder keeps: refused, not cut
        uint8_t* entry = guardTable_.Entry(n);
        if (decimal) {
            // The identifier as the recorder keeps it, one byte: anything else is refused.
            uint64_t number = 0;
            if (!DecimalNumber(line.substr(0, comma), kDecimalGuardId, &number)) return -1;
            entry[0] = static_cast<uint8_t>(number);
        } else {
            // HHLL: byte 0 is LL, byte 1 is HH.
            entry[0] = HexBytes(id, 2, 1)[0];
            entry[1] = HexBytes(id, 0, 1)[0];
        }
        const std::string converted = RecorderName(name, kGuardName);
        std::memcpy(entry + 4, converted.data(), std::min(converted.size(), kGuardName));
        ++n;
    }
    return n;
}

long FrameRecorders::SetGuard(const std::string& value) {
    context_.clock.Sleep(100);
    const ListsRow& lists = Profile().lists;
    if (lists.guards == Guards::List) {
        // Every item is read before the list is cleared: a bad one sends nothing.
        std::vector<std::vector<uint8_t>> items;
        if (value.size() > 3 && !ListParse(value, kGuardEntries, &items)) return kResultOutOfRange;
        long r = ListUpload({}, lists.guardListCommand);
        if (value.empty()) return r;
        if (r > 0 && value.size() > 3) r = ListUpload(items, lists.guardListCommand);
        return r;
    }
    const bool decimal = lists.guards == Guards::Decimal;
    if (value.empty()) {
        // Clearing.
        if (decimal) return Request(0x06, Word(0), 9).Ok() ? 0 : kResultNoReply;
        return Request(0x06, Word(0), 9, 30000).count;
    }
    const int n = ParseGuards(value, decimal);
    if (n < 0) return kResultOutOfRange;  // an identifier the recorder cannot keep: nothing is sent
    if (n == 0) return 0;  // nothing is sent; the result stays as it was
    if (decimal) {
        if (!Request(0x06, Word(n), 9).Ok()) return kResultNoReply;
        for (int i = 0; i < n; ++i) {
            const uint8_t* entry = guardTable_.Entry(i);
            std::vector<uint8_t> payload = Word(i);
            payload.push_back(entry[0]);
            payload.insert(payload.end(), entry + 4, entry + 16);
            if (!Request(0x16, payload, 9, 1000, 3, 0x86).Ok()) return kResultNoReply;
        }
        return n;
    }
    const int blocks = (n + 4) / 5;
    if (!Request(0x06, Word(blocks), 9).Ok()) return kResultNoReply;
    for (int i = 0; i < blocks; ++i) {
        std::vector<uint8_t> payload = Word(i);
        for (int k = 0; k < 5 && 5 * i + k < n; ++k) {
            const uint8_t* entry = guardTable_.Entry(5 * i + k);
            payload.push_back(entry[0]);
            payload.push_back(entry[1]);
            payload.insert(payload.end(), entry + 4, entry + 12);
        }
        if (!Request(0x16, payload, 9, 1000, 3, 0x86).Ok()) return kResultNoReply;
    }
    return n;
}

long FrameRecorders::SetFontLib(long itype, const std::string& filename) {
    if (itype >= 1) {
        // A raw font file from byte `itype` on, 32 bytes a block (FF past its end).
        File file(std::fopen(filename.c_str(), "rb"));
        if (!file) return 0;  // nothing is sent; the result stays as it was
        std::vector<uint8_t> bytes;
        char buffer[4096];
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) {
            bytes.insert(bytes.end(), buffer, buffer + got);
        }
        if (static_cast<size_t>(itype) > bytes.size()) return 0;  // starts past the end: as if it did not open
        const long size = static_cast<long>(bytes.size()) - itype;
        const long blocks = (size + kFontBlock - 1) / kFontBlock;
        if (blocks > kMaxBlocks) return 0;  // more blocks than the count field holds
        if (Request(0x42, Word(blocks), 9).count < 1) return kResultNoReply;
        for (long k = 0; k < blocks; ++k) {
            std::vector<uint8_t> payload = Word(k);
            payload.resize(2 + kFontBlock, 0xFF);
            const size_t from = static_cast<size_t>(itype + k * kFontBlock);
            std::copy_n(bytes.begin() + static_cast<long>(from), std::min<size_t>(kFontBlock, bytes.size() - from),
                        payload.begin() + 2);
            if (Request(0x42, payload, 9).count < 1) return kResultNoReply;
        }
        return kResultFontRaw;
    }

    // A text font file: hexadecimal values separated by commas, 1024 at most.
    File file(std::fopen(filename.c_str(), "r"));
    if (!file) return kResultFontFileMissing;
    std::vector<uint8_t> values;
    char line[kFontLine + 1];
    while (values.size() <= kFontValues && std::fgets(line, sizeof line, file.get()) != nullptr) {
        const char* at = line;
        const char* comma;
        while ((comma = std::strchr(at, ',')) != nullptr) {
            values.push_back(static_cast<uint8_t>(std::strtoul(at, nullptr, 16)));
            at = comma + 1;
        }
        if (std::strlen(at) > 2) values.push_back(static_cast<uint8_t>(std::strtoul(at, nullptr, 16)));
    }
    values.resize(kFontValues, 0);  // at most 1024 kept, 0 where the file gave fewer
    if (Request(0x43, Word(kFontBlock), 9).count <= 0) return kResultNoReply;
    for (int k = 0; k < kFontBlock; ++k) {
        const uint8_t* block = values.data() + k * kFontBlock;
        const std::vector<uint8_t> payload = WordThen(k, block, block + kFontBlock);
        if (Request(0x43, payload, 9).count <= 0) return kResultNoReply;
    }
    return kResultFontText;
}

}  // namespace bridge
