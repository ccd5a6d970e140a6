// The frame link: the only way the record, list and settings operations talk
// to a framed recorder. It sends a frame over the transport it is given and
// waits for the matching reply (Exchange, or Request, which builds the frame
// from a command and its payload), or pulls one block of an upload
// (BlockRead). It keeps no state of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bridge/link/frame.h"
#include "bridge/transport/transport.h"
#include "platform/clock.h"

namespace bridge {

// A reply: the bytes read (count > 0) or the exchange's negative code.
struct Reply {
    int count = 0;
    std::vector<uint8_t> bytes;  // the reply buffer, as long as the capacity asked for

    bool Ok() const { return count > 0; }
    // Byte `i` of the reply, 0 beyond what the buffer holds.
    uint8_t At(size_t i) const { return i < bytes.size() ? bytes[i] : 0; }
    // The length field (command and payload).
    int LengthField() const { return At(2) | (At(3) << 8); }
    // The payload: length field - 1 bytes from byte 5, but never more than
    // the bytes received or the buffer holds.
    std::vector<uint8_t> Payload() const;
};

// Where a recorder frame ends, for links that read a byte stream:
// - the 4 header bytes announce a frame of N + 8 bytes when they begin with
//   D5 D5, which ends with 0D 0A;
// - a read of g >= 4 bytes is complete when g >= N + 8 or g == N, N being
//   the length field whatever the marks (the rule recorders were always
//   read by);
// - a read that starts with a 0 byte counts as answered.
const ReplyFraming& RecorderFraming();

class FrameLink {
public:
    static constexpr int kExchangeAttempts = 3;

    FrameLink(Transport& transport, platform::Clock& clock) : transport_(transport), clock_(clock) {}

    // Sends `frame` and reads a reply of up to `replyCapacity` bytes whose
    // command byte is the low byte of `expectedCommand`, up to `attempts`
    // times. `timeout` (ms): > 0 the reply window; 0 a 100 ms pause before
    // reading; < 0 a pause of |timeout| before reading (each link then reads
    // as it does for paused replies). Returns the reply length (> 0), or
    // -3001 when every attempt failed. A 9-byte reply starting with 0 counts
    // as answered, unchecked, and returns `replyCapacity`.
    int Exchange(const uint8_t* frame, int frameLength, uint8_t* reply, int replyCapacity, int expectedCommand,
                 int timeout, int attempts);
    // The short forms: 3 attempts; the expected command is the frame's own
    // XOR 0x80 when not given.
    int Exchange(const uint8_t* frame, int frameLength, uint8_t* reply, int replyCapacity, int expectedCommand,
                 int timeout) {
        return Exchange(frame, frameLength, reply, replyCapacity, expectedCommand, timeout, kExchangeAttempts);
    }
    int Exchange(const uint8_t* frame, int frameLength, uint8_t* reply, int replyCapacity, int timeout) {
        return Exchange(frame, frameLength, reply, replyCapacity, ReplyCommand(frame[4]), timeout, kExchangeAttempts);
    }

    // Acknowledges the previous block (the acknowledge frame, up to 3 writes)
    // and reads the next one, up to 3 reads, with a repeat frame between two
    // reads (never after the last). A block is taken when its command byte
    // is `expectedCommand` and it came whole (all 8 + L bytes, marks, CR LF
    // and sum right), or when it repeats the previous copy exactly; when no
    // copy checks, the last one with the right command is taken. Copies the
    // recorder still owes for repeat frames are read and dropped.
    // `capacity` <= 0 only sends the acknowledgement and returns `capacity`.
    // Returns the block length (> 0) or -3001.
    int BlockRead(uint8_t* reply, int capacity, int expectedCommand);

    // Sends `command` with `payload` in one frame and reads a reply of up to
    // `replyLength` bytes whose command is `expected` (-1: the command XOR
    // 0x80), by Exchange.
    Reply Request(uint8_t command, const std::vector<uint8_t>& payload, int replyLength, int timeout = 1000,
                  int tries = 3, int expected = -1);

private:
    // Drops unread input, then writes one frame; the bytes written.
    int Send(const uint8_t* frame, int length);
    // Reads and drops up to `outstanding` blocks the recorder owes.
    void DropCopies(int outstanding, int capacity);

    Transport& transport_;
    platform::Clock& clock_;
};

}  // namespace bridge
