#include "bridge/link/frame.h"

namespace bridge {

namespace {
constexpr uint8_t kMark = 0xD5;

uint16_t Sum16(const uint8_t* bytes, int from, int toExclusive) {
    uint16_t sum = 0;
    for (int i = from; i < toExclusive; ++i) sum = static_cast<uint16_t>(sum + bytes[i]);
    return sum;
}
}  // namespace

int FrameLengthField(const uint8_t* header) { return header[2] | (header[3] << 8); }

int FrameLengthFromHeader(const uint8_t* header) {
    if (header[0] != kMark || header[1] != kMark) return 0;
    return kFrameOverhead + FrameLengthField(header);
}

bool HoldsWholeFrame(const uint8_t* bytes, size_t count) {
    if (count < static_cast<size_t>(kFrameHeaderLength)) return false;
    const int length = FrameLengthFromHeader(bytes);
    return length > 0 && count >= static_cast<size_t>(length);
}

bool MayBeginFrame(const uint8_t* bytes, size_t count) {
    return count >= 1 && bytes[0] == kMark && (count == 1 || bytes[1] == kMark);
}

bool EndsLikeFrame(const uint8_t* bytes, int length) {
    return length >= 2 && bytes[length - 2] == 0x0D && bytes[length - 1] == 0x0A;
}

std::vector<uint8_t> BuildFrame(uint8_t command, const uint8_t* payload, size_t payloadLength) {
    const size_t n = payloadLength + 1;
    std::vector<uint8_t> frame(n + kFrameOverhead);
    frame[0] = kMark;
    frame[1] = kMark;
    frame[2] = static_cast<uint8_t>(n & 0xFF);
    frame[3] = static_cast<uint8_t>(n >> 8);
    frame[4] = command;
    for (size_t i = 0; i < payloadLength; ++i) frame[5 + i] = payload[i];
    FinishFrame(frame.data(), static_cast<int>(n) + kFrameHeaderLength);
    return frame;
}

int FinishFrame(uint8_t* frame, int length) {
    const uint16_t sum = Sum16(frame, 4, length);
    frame[length] = static_cast<uint8_t>(sum & 0xFF);
    frame[length + 1] = static_cast<uint8_t>(sum >> 8);
    frame[length + 2] = 0x0D;
    frame[length + 3] = 0x0A;
    return length + 4;
}

ShortFrame CommandFrame(uint8_t command) {
    ShortFrame frame = {kMark, kMark, 0x01, 0x00, command};
    FinishFrame(frame.data(), 5);
    return frame;
}

bool CheckFrame(const uint8_t* data, int length) {
    if (data == nullptr || length < kFrameOverhead) return false;
    if (data[0] != kMark || data[1] != kMark) return false;
    if (!EndsLikeFrame(data, length)) return false;
    const uint16_t sum = Sum16(data, 4, length - 4);
    return data[length - 4] == (sum & 0xFF) && data[length - 3] == (sum >> 8);
}

}  // namespace bridge
