// The texts the patrol control reads from the bridge: a records page that
// YKTGetRecords rewrites, a barback reply that YKTGetBarbackID reads, and
// the id text a page hands YKTSetBarbackID.
//
// Input: the whole input is the text, given to all three through a bridge
// that answers every call with it (the write's reply carries the
// recorder's confirmation).
#include <cctype>
#include <string>
#include <vector>

#include "patrolctl/ykt_methods.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

class TextBridge : public patrolctl::Bridge {
public:
    explicit TextBridge(std::string text) : text_(std::move(text)) {}
    std::vector<std::string> calls;

    long OpenUsb(long) override { return 9; }
    long CloseUsb() override { return 1; }
    std::string GetTermno() override { return text_; }
    long SetTermno(const std::string&) override { return 13; }
    long SetDateTime(long, long, long, long, long, long) override { return 16; }
    std::string GetParamter(long) override { return text_; }
    long ErasureRecords() override { return 9; }
    long SetModel(long model, long shuttime) override {
        calls.push_back("SetModel " + std::to_string(model) + " " + std::to_string(shuttime));
        return 10;
    }
    std::string TestCommand(const std::string& command) override {
        calls.push_back("TestCommand " + command);
        return command.rfind("5A 26 00 04", 0) == 0 ? "A5 62 00 02 90 00 55 " : text_;
    }
    std::string GetRecordsEx(long) override { return text_; }
    long GetRecordCount() override { return 0; }
    std::string GetSitus() override { return text_; }
    long ErasureSitus() override { return 9; }

private:
    std::string text_;
};

bool Digits(const std::string& text, size_t from, size_t count) {
    for (size_t i = from; i < from + count; ++i) {
        if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

int HexValue(char c) { return std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10; }

void CheckRecords(const std::string& text) {
    TextBridge bridge(text);
    const std::string out = patrolctl::YktMethods(&bridge).YKTGetRecords(0);
    if (text.empty()) {
        FUZZ_CHECK(out.empty());
        return;
    }
    if (out == "-1") return;
    FUZZ_CHECK(text.size() >= 44);
    // One 38-character line per whole 44-character record: the first 22
    // characters as they came, 14 digits, CR LF; each digit pair is the
    // value of the record's hex pair at the same place.
    FUZZ_CHECK(out.size() == text.size() / 44 * 38);
    for (size_t r = 0; r < text.size() / 44; ++r) {
        const std::string line = out.substr(r * 38, 38);
        const std::string record = text.substr(r * 44, 44);
        FUZZ_CHECK(line.compare(0, 22, record, 0, 22) == 0);
        FUZZ_CHECK(Digits(line, 22, 14) && line.compare(36, 2, "\r\n") == 0);
        for (size_t i = 0; i < 7; ++i) {
            const int value = (line[22 + 2 * i] - '0') * 10 + line[23 + 2 * i] - '0';
            FUZZ_CHECK(HexValue(record[22 + 2 * i]) * 16 + HexValue(record[23 + 2 * i]) == value);
        }
    }
}

void CheckBarbackReply(const std::string& text) {
    TextBridge bridge(text);
    const std::string id = patrolctl::YktMethods(&bridge).YKTGetBarbackID();
    FUZZ_CHECK(bridge.calls.size() == 3 && bridge.calls.back() == "SetModel 12 1");
    if (id == "-1") return;
    // Six digits, the decimal values of reply bytes 4 to 6.
    FUZZ_CHECK(id.size() == 6 && Digits(id, 0, 6));
    std::string reply;
    for (char c : text) {
        if (c != ' ') reply.push_back(c);
    }
    FUZZ_CHECK(reply.size() >= 20 && reply.compare(0, 4, "A562") == 0);
    for (size_t i = 0; i < 3; ++i) {
        const int value = (id[2 * i] - '0') * 10 + id[2 * i + 1] - '0';
        FUZZ_CHECK(HexValue(reply[8 + 2 * i]) * 16 + HexValue(reply[9 + 2 * i]) == value);
    }
}

void CheckBarbackWrite(const std::string& text) {
    TextBridge bridge(text);
    const long result = patrolctl::YktMethods(&bridge).YKTSetBarbackID(text);
    const bool id = text.size() >= 6 && Digits(text, 0, text.size());
    FUZZ_CHECK(result == (id ? 0 : -1));
    FUZZ_CHECK(bridge.calls.size() == (id ? 3u : 2u) && bridge.calls.back() == "SetModel 12 1");
    if (!id) return;
    // Nine bytes whose XOR is 0 (the last one is the check byte).
    const std::string command = bridge.calls[1].substr(std::string("TestCommand ").size());
    FUZZ_CHECK(command.size() == 26);
    int x = 0;
    for (size_t i = 0; i < 26; i += 3) x ^= HexValue(command[i]) * 16 + HexValue(command[i + 1]);
    FUZZ_CHECK(x == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const std::string text = in.RestText();
    CheckRecords(text);
    CheckBarbackReply(text);
    CheckBarbackWrite(text);
    return 0;
}
