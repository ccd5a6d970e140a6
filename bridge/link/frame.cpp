#include "bridge/link/frame.h"

namespace bridge {

namespace {
uint16_t Sum16(const uint8_t* bytes, int from, int toExclusive) {
    uint16_t sum = 0;
    for (int i = from; i < toExclusive; ++i) sum = static_cast<uint16_t>(sum + bytes[i]);
    return sum;
}
}  // namespace

int FinishFrame(uint8_t* frame, int length) {
    const uint16_t sum = Sum16(frame, 4, length);
    frame[length] = static_cast<uint8_t>(sum & 0xFF);
    frame[length + 1] = static_cast<uint8_t>(sum >> 8);
    frame[length + 2] = 0x0D;
    frame[length + 3] = 0x0A;
    return length + 4;
}

ShortFrame CommandFrame(uint8_t command) {
    ShortFrame frame = {0xD5, 0xD5, 0x01, 0x00, command};
    FinishFrame(frame.data(), 5);
    return frame;
}

bool CheckFrame(const uint8_t* data, int length) {
    if (data == nullptr || length < kFrameOverhead) return false;
    if (data[0] != 0xD5 || data[1] != 0xD5) return false;
    if (data[length - 2] != 0x0D || data[length - 1] != 0x0A) return false;
    const uint16_t sum = Sum16(data, 4, length - 4);
    return data[length - 4] == (sum & 0xFF) && data[length - 3] == (sum >> 8);
}

}  // namespace bridge
