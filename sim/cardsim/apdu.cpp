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

}  // namespace cardsim
