// The recorder frame, in both directions:
//
//   offset 0    1    2     4        5 .. 3+N   4+N        6+N  7+N
//         +----+----+-----+--------+----------+----------+----+----+
//         | D5 | D5 | N   | cmd    | payload  | sum      | 0D | 0A |
//         +----+----+-----+--------+----------+----------+----+----+
//   N (16-bit LE) counts the command byte and the payload; sum (16-bit LE,
//   carries dropped) adds those same N bytes. A frame is N + 8 bytes long.
//   A recorder answers command C with command C ^ 0x80.
#pragma once

#include <array>
#include <cstdint>

namespace bridge {

constexpr int kFrameOverhead = 8;  // marks, length, checksum, CR LF
constexpr int kShortFrameLength = 9;

using ShortFrame = std::array<uint8_t, kShortFrameLength>;

// Fixed frames of the protocol.
constexpr ShortFrame kOpenFrame = {0xD5, 0xD5, 0x01, 0x00, 0x0A, 0x0A, 0x00, 0x0D, 0x0A};
constexpr ShortFrame kCloseFrame = {0xD5, 0xD5, 0x01, 0x00, 0x0B, 0x0B, 0x00, 0x0D, 0x0A};
// Asks for the next block of an upload; also the final acknowledgement.
constexpr ShortFrame kAcknowledgeFrame = {0xD5, 0xD5, 0x01, 0x00, 0x00, 0x00, 0x00, 0x0D, 0x0A};
// Asks the recorder to send the last block again.
constexpr ShortFrame kRepeatFrame = {0xD5, 0xD5, 0x01, 0x00, 0xFF, 0xFF, 0x00, 0x0D, 0x0A};

constexpr uint8_t kOpenCommand = 0x0A;
constexpr uint8_t kCloseCommand = 0x0B;

constexpr uint8_t ReplyCommand(uint8_t command) { return static_cast<uint8_t>(command ^ 0x80); }

// `length` bytes are in `frame` (offsets 0 to 3+N, N already filled in).
// Appends the checksum and CR LF; returns length + 4. The caller provides
// room for the 4 bytes.
int FinishFrame(uint8_t* frame, int length);

// A command without payload: D5 D5 01 00 c c 00 0D 0A.
ShortFrame CommandFrame(uint8_t command);

// True when the marks, CR LF and checksum of `data[0..length)` agree. The
// length field is not compared with `length`. Anything shorter than the
// smallest possible frame (8 bytes, N = 0) is refused.
bool CheckFrame(const uint8_t* data, int length);

}  // namespace bridge
