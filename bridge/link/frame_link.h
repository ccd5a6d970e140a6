// The frame link: the only way the record, list and settings operations talk
// to a framed recorder. It sends a frame over whatever transport it is given
// and waits for the matching reply (Exchange), or pulls one block of an
// upload (BlockRead). It keeps no state of its own.
#pragma once

#include <cstdint>

#include "bridge/link/frame.h"
#include "bridge/transport/transport.h"
#include "platform/clock.h"

namespace bridge {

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

private:
    // Drops unread input, then writes one request; the bytes written.
    int Request(const uint8_t* frame, int length);
    // Reads and drops up to `outstanding` blocks the recorder owes.
    void DropCopies(int outstanding, int capacity);

    Transport& transport_;
    platform::Clock& clock_;
};

}  // namespace bridge
