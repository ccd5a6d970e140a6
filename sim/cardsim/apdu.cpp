#include "sim/cardsim/apdu.h"

namespace cardsim {

bool Apdu::Parse(const Bytes& command, Apdu& out) {
    if (command.size() < 4) return false;
    out = Apdu{};
    out.cla = command[0];
    out.ins = command[1];
    out.p1 = command[2];
    out.p2 = command[3];
    if (command.size() == 4) return true;
    const size_t p3 = command[4];
    if (command.size() == 5) {
        out.le = static_cast<int>(p3);
        return true;
    }
    if (p3 == 0) return false;
    if (command.size() != 5 + p3 && command.size() != 6 + p3) return false;
    out.data.assign(command.begin() + 5, command.begin() + 5 + static_cast<std::ptrdiff_t>(p3));
    if (command.size() == 6 + p3) out.le = command.back();
    return true;
}

Bytes Reply::Encode() const {
    Bytes out = data;
    out.push_back(static_cast<uint8_t>(sw >> 8));
    out.push_back(static_cast<uint8_t>(sw & 0xFF));
    return out;
}

namespace sw {
namespace {

struct Entry {
    uint16_t word;
    uint16_t mask;  // 0xFF00 for words whose low byte is a count
    const char* meaning;
};

constexpr Entry kTable[] = {
    {kOk, 0xFFFF, "success"},
    {kMoreData, 0xFF00, "more data: GET RESPONSE"},
    {kVerifyFailed, 0xFFFF, "authentication failed"},
    {kTriesLeft, 0xFFF0, "wrong PIN, tries left in low nibble"},
    {kWrongLength, 0xFFFF, "wrong length"},
    {kIncompatibleFile, 0xFFFF, "command incompatible with file structure"},
    {kSecurityNotSatisfied, 0xFFFF, "security status not satisfied"},
    {kBlocked, 0xFFFF, "authentication method blocked"},
    {kConditionsNotSatisfied, 0xFFFF, "conditions of use not satisfied"},
    {kNoCurrentEf, 0xFFFF, "command not allowed: no current EF"},
    {kWrongMac, 0xFFFF, "secure messaging MAC wrong"},
    {kWrongData, 0xFFFF, "wrong data"},
    {kFileNotFound, 0xFFFF, "file not found"},
    {kRecordNotFound, 0xFFFF, "record not found"},
    {kNoSpace, 0xFFFF, "not enough space in file"},
    {kWrongP1P2, 0xFFFF, "wrong P1 P2"},
    {kDataNotFound, 0xFFFF, "referenced data (key) not found"},
    {kOffsetOutside, 0xFFFF, "offset outside the file"},
    {kWrongLe, 0xFF00, "wrong Le: right one in SW2"},
    {kUnknownInstruction, 0xFFFF, "instruction not supported"},
    {kWrongClass, 0xFFFF, "class not supported"},
    {kFileExists, 0xFFFF, "file exists already"},
    {kPurseMacWrong, 0xFFFF, "transaction MAC wrong"},
    {kNotEnoughMoney, 0xFFFF, "balance too low"},
    {kBalanceOverflow, 0xFFFF, "balance would overflow"},
    {kPurseKeyNotFound, 0xFFFF, "transaction key not found"},
};

}  // namespace

const char* Meaning(uint16_t word) {
    for (const Entry& e : kTable) {
        if ((word & e.mask) == e.word) return e.meaning;
    }
    return "";
}

}  // namespace sw

// VERIFY and the plain PIN command (class 06) carry a PIN: only the header
// is shown. Key writes (80 D4 plain, 84 D4 enciphered) show the header and,
// when plain, the attributes; never the key.
std::string CommandForTrace(const Bytes& command) {
    if (command.size() <= 5) return ToHex(command, true);
    const uint8_t cla = command[0];
    const uint8_t ins = command[1];
    const std::string header = ToHex(command.data(), 5, true);
    if (((cla & ~0x04) == 0x00 && ins == 0x20) || (cla == 0x06 && ins == 0xA1)) return header + " (PIN hidden)";
    if (cla == 0x80 && ins == 0xD4 && command.size() > 15) {
        return header + " " + ToHex(command.data() + 5, 10, true) + " (key hidden)";
    }
    if ((cla & ~0x04) == 0x80 && ins == 0xD4) return header + " (key hidden)";
    return ToHex(command, true);
}

std::string ToHex(const uint8_t* bytes, size_t length, bool spaced) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(length * 3);
    for (size_t i = 0; i < length; ++i) {
        if (spaced && i != 0) text += ' ';
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

bool FromHex(const std::string& text, Bytes& out) {
    out.clear();
    int high = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9') {
            v = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            v = c - 'A' + 10;
        } else if (c >= 'a' && c <= 'f') {
            v = c - 'a' + 10;
        } else if (c == ' ') {
            continue;
        } else {
            return false;
        }
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    return high < 0;
}

}  // namespace cardsim
