// The frame link: the only way the record, list and settings operations talk
// to a framed recorder. It sends a frame over the transport it is given and
// waits for the matching reply (Exchange, or Request, which builds the frame
// from a command and its payload), or pulls one block of an upload
// (BlockRead). It keeps no state of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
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

// Told what the link decides on its own (a stale reply dropped, the pause a
// recorder needs), for traces.
class LinkNotes {
public:
    virtual ~LinkNotes() = default;
    virtual void Note(const std::string& text) = 0;
};

// Recorders answer in order, one reply per request. The link keeps the
// requests still owed a reply; a reply that comes is the answer to the
// oldest of them that asked for its command byte (older ones asking for
// another command were never answered and are forgotten). A reply owed to
// an earlier request is read and dropped, never taken for the current one;
// the tries of one request (the attempts of an exchange, the same frame
// sent again, the acknowledge and repeat frames of one block) share their
// replies. A reply still owed kLateReplyBoundMs after its request's read
// window closed is taken as lost.
//
// A recorder that does not answer a request sent less than kPacedGapMs
// after its last reply is asked again after that pause, and the link keeps
// the pause from then on (on links that keep one: serial).
class FrameLink {
public:
    static constexpr int kExchangeAttempts = 3;
    static constexpr uint32_t kLateReplyBoundMs = 3000;
    static constexpr uint32_t kPacedGapMs = 50;

    FrameLink(Transport& transport, platform::Clock& clock) : transport_(transport), clock_(clock) {}

    // Forgets every owed reply: the link behind was opened, closed or
    // changed, and nothing sent before can answer any more.
    void ForgetOwed() { owed_.clear(); }
    // Requests still owed a reply.
    size_t Owed() const { return owed_.size(); }
    void SetNotes(LinkNotes* notes) { notes_ = notes; }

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
    // recorder still owes for repeat frames are read and dropped before it
    // returns. The final acknowledgement (capacity <= 0) is owed nothing.
    // `capacity` <= 0 only sends the acknowledgement and returns `capacity`.
    // Returns the block length (> 0) or -3001.
    int BlockRead(uint8_t* reply, int capacity, int expectedCommand);

    // Sends `command` with `payload` in one frame and reads a reply of up to
    // `replyLength` bytes whose command is `expected` (-1: the command XOR
    // 0x80), by Exchange.
    Reply Request(uint8_t command, const std::vector<uint8_t>& payload, int replyLength, int timeout = 1000,
                  int tries = 3, int expected = -1);

private:
    // A request still owed a reply.
    struct OwedReply {
        uint64_t request;      // the request (all its tries) it answers
        uint8_t command;       // the reply's command byte
        uint32_t expiresAtMs;  // taken as lost from then on
    };
    // Which of its owed requests a reply read answers.
    enum class Answer { Current, Stale };

    // Writes one frame; a reply is owed for it when `owesReply`, expected
    // with command `replyCommand` within `windowMs`. Unread input is dropped
    // first while nothing is owed. The bytes written.
    int Send(const uint8_t* frame, int length, bool owesReply, uint8_t replyCommand, uint32_t windowMs);
    // The request a reply read (`count` bytes) answers, taken off the owed ones.
    Answer Match(const uint8_t* reply, int count);
    // A reply of the current request: Current; a stale one is dropped (and
    // noted) and the next read follows. The last read's count.
    template <typename Read>
    int ReadOwnReply(uint8_t* buffer, int capacity, Read read);
    // Reads the replies the current request is still owed and drops them,
    // until a read brings nothing (what is still owed then stays owed).
    void DrainCurrent(int capacity);
    // After a read that brought nothing: if the request went out right after
    // the recorder's last reply, keep a pause before every request.
    void PaceIfTooQuick();
    void ExpireOwed();
    void Note(const std::string& text) {
        if (notes_ != nullptr) notes_->Note(text);
    }

    Transport& transport_;
    platform::Clock& clock_;
    LinkNotes* notes_ = nullptr;
    std::deque<OwedReply> owed_;
    uint64_t request_ = 0;            // the request being served
    std::vector<uint8_t> lastFrame_;  // its frame, for an exchange
};

}  // namespace bridge
