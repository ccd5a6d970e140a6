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
#include <cstddef>
#include <cstdint>
#include <vector>

namespace bridge {

constexpr int kFrameHeaderLength = 4;   // marks and length: all it takes to know the frame's length
constexpr int kFrameTrailerLength = 4;  // sum and CR LF
constexpr int kFrameOverhead = kFrameHeaderLength + kFrameTrailerLength;
constexpr int kShortFrameLength = kFrameOverhead + 1;  // a command without payload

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

// N, the length field of the 4 header bytes, whatever the marks say.
int FrameLengthField(const uint8_t* header);

// The whole length (N + 8) of the frame the 4 bytes `header` begin, or 0
// when they do not begin a frame (no D5 D5).
int FrameLengthFromHeader(const uint8_t* header);

// True when the `count` bytes read from a frame's start hold the whole frame
// its header announces (marks and length only; the end and the sum are
// CheckFrame's).
bool HoldsWholeFrame(const uint8_t* bytes, size_t count);

// True when the first `count` bytes (1 or more) may begin a frame: the marks,
// as far as they came. What a reader of a byte stream looks for.
bool MayBeginFrame(const uint8_t* bytes, size_t count);

// True when the `length` bytes end as a frame ends (0D 0A).
bool EndsLikeFrame(const uint8_t* bytes, int length);

// The frame of `command` and `payload` (at most 65534 bytes).
std::vector<uint8_t> BuildFrame(uint8_t command, const uint8_t* payload, size_t payloadLength);
inline std::vector<uint8_t> BuildFrame(uint8_t command, const std::vector<uint8_t>& payload) {
    return BuildFrame(command, payload.data(), payload.size());
}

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
