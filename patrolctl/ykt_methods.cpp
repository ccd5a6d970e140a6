#include "patrolctl/ykt_methods.h"

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hex_text.h"

namespace patrolctl {

namespace {

const char* const kFailText = "-1";
constexpr long kFail = -1;
constexpr long kNotConfirmed = -2;

// The barback commands go out with the recorder's setting 12 at 0; the
// setting returns to 1 afterwards, whatever the command gave.
constexpr long kBarbackSetting = 12;
constexpr long kCommandMode = 0;
constexpr long kNormalMode = 1;

// The barback commands travel inside TestCommand as hex text; the recorder
// answers in its own envelope. Each ends with the XOR of the bytes before it.
//
//   request   5A 26 | 00 LL | CC | data ...   | X     LL = bytes of CC and data
//     read    5A 26   00 01   02                7F
//     write   5A 26   00 04   01   D1 D2 D3     X     D1 D2 D3: the id, 0-99 each
//
//   reply     A5 62 | 00 LL | data ... | 90 00 | X    LL = bytes of data and status
//     read    A5 62   00 05   D1 D2 D3   90 00   X    b[0..9]; LL is not checked
//     write   A5 62   00 02              90 00   55   the confirmation, looked for as text
const char* const kReadBarbackCommand = "5A 26 00 01 02 7F";
const uint8_t kWriteBarbackHead[] = {0x5A, 0x26, 0x00, 0x04, 0x01};
const char* const kWriteConfirmation = "A5620002900055";
constexpr size_t kReadReplyMinChars = 20;  // ten bytes: the shortest reply that holds an id
constexpr size_t kIdDigits = 6;

// A record line of the 1107 page is 44 characters: the identifier and the
// ten trailing bytes in hex, the time in decimal. The page gets the first 22
// characters as they are and bytes B0-B6 in decimal, two digits each:
//   offset  0         8  9              21  22              36       42
//           IIIIIIII  ,  YYMMDDhhmmss   ,   B0B1B2B3B4B5B6  B7B8B9   CR LF
//   page    IIIIIIII  ,  YYMMDDhhmmss   ,   d0d1d2d3d4d5d6           CR LF
constexpr size_t kRecordChars = 44;
constexpr size_t kRecordKept = 22;
constexpr size_t kRecordPairs = 7;

// The byte two hex digits give, or nothing when either is not one.
std::optional<uint8_t> HexPair(char high, char low) {
    const char pair[] = {high, low};
    uint8_t byte = 0;
    if (!platform::hex::DecodeExact(std::string_view(pair, 2), &byte, 1)) return std::nullopt;
    return byte;
}

bool AllDigits(const std::string& text) {
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

std::string WithoutBlanks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != ' ') out.push_back(c);
    }
    return out;
}

// Two decimal digits of a value below 100; nothing for a larger one.
std::optional<std::string> TwoDigits(uint8_t value) {
    if (value >= 100) return std::nullopt;
    return std::string{static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
}

// One 44-character record as the page wants it, CR LF included.
std::optional<std::string> RewriteRecord(const std::string& text, size_t at) {
    std::string line = text.substr(at, kRecordKept);
    for (size_t i = 0; i < kRecordPairs; ++i) {
        const size_t pos = at + kRecordKept + 2 * i;
        const std::optional<uint8_t> value = HexPair(text[pos], text[pos + 1]);
        if (!value) return std::nullopt;
        const std::optional<std::string> digits = TwoDigits(*value);
        if (!digits) return std::nullopt;
        line += *digits;
    }
    return line + "\r\n";
}

std::string RewriteRecords(const std::string& text) {
    if (text.empty()) return text;
    if (text.size() < kRecordChars) return kFailText;
    std::string out;
    for (size_t at = 0; at + kRecordChars <= text.size(); at += kRecordChars) {
        const std::optional<std::string> line = RewriteRecord(text, at);
        if (!line) return kFailText;
        out += *line;
    }
    return out;
}

// The bytes of a blank-free hex text, a pair each (an odd last digit is
// left out); nothing when a pair is not hex.
std::optional<std::vector<uint8_t>> HexBytes(const std::string& text) {
    return platform::hex::Decode(std::string_view(text).substr(0, text.size() / 2 * 2));
}

bool ValidReadReply(const std::vector<uint8_t>& b) {
    if (b[0] != 0xA5 || b[1] != 0x62 || b[7] != 0x90 || b[8] != 0x00) return false;
    uint8_t check = 0;
    for (size_t i = 0; i + 1 < b.size(); ++i) check ^= b[i];
    return check == b.back();
}

// The id in a read reply (TestCommand's text), or "-1".
std::string BarbackFromReply(const std::string& reply) {
    const std::string text = WithoutBlanks(reply);
    if (text.size() < kReadReplyMinChars) return kFailText;
    const std::optional<std::vector<uint8_t>> bytes = HexBytes(text);
    if (!bytes || !ValidReadReply(*bytes)) return kFailText;
    std::string id;
    for (size_t i = 4; i <= 6; ++i) {
        const std::optional<std::string> digits = TwoDigits((*bytes)[i]);
        if (!digits) return kFailText;
        id += *digits;
    }
    return id;
}

// The write command for the first six digits of `id` (digits already checked).
std::string WriteBarbackCommand(const std::string& id) {
    std::vector<uint8_t> bytes(std::begin(kWriteBarbackHead), std::end(kWriteBarbackHead));
    for (size_t i = 0; i < kIdDigits; i += 2) {
        bytes.push_back(static_cast<uint8_t>((id[i] - '0') * 10 + (id[i + 1] - '0')));
    }
    uint8_t check = 0;
    for (uint8_t b : bytes) check ^= b;
    bytes.push_back(check);
    return platform::hex::Encode(bytes, true);
}

}  // namespace

long YktMethods::YKTCloseUsb() { return bridge_ ? bridge_->CloseUsb() : kFail; }

std::string YktMethods::YKTGetTermNo() {
    if (!bridge_) return kFailText;
    const std::string number = bridge_->GetTermno();
    return number.empty() || !AllDigits(number) ? kFailText : number;
}

long YktMethods::YKTOpenUsb(long etype) { return bridge_ ? bridge_->OpenUsb(etype) : kFail; }

long YktMethods::YKTSetDateTime(long year, long month, long day, long hour, long minute, long second) {
    return bridge_ ? bridge_->SetDateTime(year, month, day, hour, minute, second) : kFail;
}

long YktMethods::YKTSetTermNo(const std::string& termno) { return bridge_ ? bridge_->SetTermno(termno) : kFail; }

std::string YktMethods::YKTGetDateTime() {
    if (!bridge_) return kFailText;
    const std::string time = bridge_->GetParamter(25);
    return time.empty() || time == "-3001" ? kFailText : time;
}

long YktMethods::YKTErasureRecords() { return bridge_ ? bridge_->ErasureRecords() : kFail; }

// TestCommand, then the switch back to the normal mode whatever came of it:
// also when the bridge call itself failed (its error goes on afterwards).
std::string YktMethods::CommandThenNormalMode(const std::string& command) {
    std::string reply;
    try {
        reply = bridge_->TestCommand(command);
    } catch (const BridgeError&) {
        bridge_->SetModel(kBarbackSetting, kNormalMode);
        throw;
    }
    bridge_->SetModel(kBarbackSetting, kNormalMode);
    return reply;
}

long YktMethods::YKTSetBarbackID(const std::string& barbackid) {
    if (!bridge_ || bridge_->SetModel(kBarbackSetting, kCommandMode) < 0) return kFail;
    if (barbackid.size() < kIdDigits || !AllDigits(barbackid)) {
        // A text that is no id sends nothing: the same -1 as a failed mode switch.
        bridge_->SetModel(kBarbackSetting, kNormalMode);
        return kFail;
    }
    const std::string reply = WithoutBlanks(CommandThenNormalMode(WriteBarbackCommand(barbackid)));
    return reply.find(kWriteConfirmation) != std::string::npos ? 0 : kNotConfirmed;
}

std::string YktMethods::YKTGetBarbackID() {
    if (!bridge_ || bridge_->SetModel(kBarbackSetting, kCommandMode) < 0) return kFailText;
    return BarbackFromReply(CommandThenNormalMode(kReadBarbackCommand));
}

std::string YktMethods::YKTGetRecords(short mode) {
    return bridge_ ? RewriteRecords(bridge_->GetRecordsEx(mode)) : kFailText;
}

long YktMethods::YKTGetRecordCount() { return bridge_ ? bridge_->GetRecordCount() : kFail; }

std::string YktMethods::YKTGetLocationID() {
    if (!bridge_) return kFailText;
    const std::string sites = bridge_->GetSitus();
    return sites == "error" ? kFailText : sites;
}

long YktMethods::YKTErasureLocationID() { return bridge_ ? bridge_->ErasureSitus() : kFail; }

}  // namespace patrolctl
