#include "bridge/link/frame_link.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bridge/result_codes.h"

namespace bridge {

namespace {
constexpr int kBlockAttempts = 3;
constexpr uint32_t kZeroTimeoutPauseMs = 100;
// Device timeouts are put back to these after a good reply.
constexpr uint32_t kRestingTimeoutMs = 1000;

bool HasCommand(const uint8_t* reply, int expectedCommand) {
    return reply[4] == static_cast<uint8_t>(expectedCommand & 0xFF);
}

// A block that came whole: all the bytes its length field announces, and
// marks, CR LF and sum right.
bool IsWholeFrame(const uint8_t* block, int count) {
    return count > 0 && HoldsWholeFrame(block, static_cast<size_t>(count)) && CheckFrame(block, count);
}

class FrameFraming : public ReplyFraming {
public:
    int HeaderLength() const override { return kFrameHeaderLength; }
    int LengthFromHeader(const uint8_t* header) const override { return FrameLengthFromHeader(header); }
    bool EndsReply(const uint8_t* bytes, int length) const override { return EndsLikeFrame(bytes, length); }
    bool IsComplete(const uint8_t* bytes, int count) const override {
        if (count < kFrameHeaderLength) return false;
        const int n = FrameLengthField(bytes);
        return count >= kFrameOverhead + n || count == n;
    }
    bool IsAnswered(const uint8_t* bytes, int count) const override { return count >= 1 && bytes[0] == 0; }
};
}  // namespace

const ReplyFraming& RecorderFraming() {
    static const FrameFraming framing;
    return framing;
}

int FrameLink::Send(const uint8_t* frame, int length) {
    // Whatever is still waiting to be read answers an earlier request.
    transport_.DiscardInput();
    return transport_.Write(frame, length);
}

int FrameLink::Exchange(const uint8_t* frame, int frameLength, uint8_t* reply, int replyCapacity,
                        int expectedCommand, int timeout, int attempts) {
    const uint32_t magnitude = static_cast<uint32_t>(std::labs(timeout));
    transport_.SetTimeouts(magnitude, magnitude);

    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (Send(frame, frameLength) == 0) continue;

        // A negative timeout is a pause the recorder needs before it answers.
        if (timeout == 0) {
            clock_.Sleep(kZeroTimeoutPauseMs);
        } else if (timeout < 0) {
            clock_.Sleep(magnitude);
        }

        std::memset(reply, 0, static_cast<size_t>(replyCapacity > 0 ? replyCapacity : 0));
        const int count = transport_.ReadReply(reply, replyCapacity, timeout, RecorderFraming());
        if (count > 0 && CheckFrame(reply, count) && HasCommand(reply, expectedCommand)) {
            transport_.SetTimeouts(kRestingTimeoutMs, kRestingTimeoutMs);
            return count;
        }
        // Some recorders answer with 9 bytes starting with 0; that counts as
        // answered, unchecked.
        if (count == kShortFrameLength && reply[0] == 0) return replyCapacity;
    }
    return kResultNoReply;
}

int FrameLink::BlockRead(uint8_t* reply, int capacity, int expectedCommand) {
    bool written = false;
    for (int i = 0; i < kBlockAttempts && !written; ++i) {
        written = Send(kAcknowledgeFrame.data(), kShortFrameLength) != 0;
    }
    if (!written) return kResultNoReply;
    // Capacity 0 sends just the final acknowledgement of an upload.
    if (capacity <= 0) return capacity;

    // The recorder answers every acknowledge and repeat frame with the block;
    // count them, so that copies still on their way are not taken for the
    // next block.
    int requests = 1;
    int answers = 0;
    // The last block with the right command that did not check: taken when
    // no copy checks, or when a copy repeats it exactly (the recorder's own
    // rule, not noise on the line).
    std::vector<uint8_t> unchecked;
    for (int read = 0; read < kBlockAttempts; ++read) {
        std::memset(reply, 0, static_cast<size_t>(capacity));
        const int count = transport_.ReadBlock(reply, capacity, RecorderFraming());
        if (count > 0) ++answers;  // a bad block is an answer too, to the request before it
        // The command byte must be among the bytes read: behind them are zeros
        // or what an earlier read of the same window left.
        if (count > 4 && HasCommand(reply, expectedCommand)) {
            const bool repeated = unchecked.size() == static_cast<size_t>(count) &&
                                  std::memcmp(unchecked.data(), reply, unchecked.size()) == 0;
            if (IsWholeFrame(reply, count) || repeated) {
                DropCopies(requests - answers, capacity);
                return count;
            }
            unchecked.assign(reply, reply + count);
        }
        // Ask again only when another read follows.
        if (read + 1 < kBlockAttempts && Send(kRepeatFrame.data(), kShortFrameLength) != 0) ++requests;
    }
    if (unchecked.empty()) return kResultNoReply;
    std::memcpy(reply, unchecked.data(), unchecked.size());
    DropCopies(requests - answers, capacity);
    return static_cast<int>(unchecked.size());
}

Reply FrameLink::Request(uint8_t command, const std::vector<uint8_t>& payload, int replyLength, int timeout,
                         int tries, int expected) {
    const std::vector<uint8_t> frame = BuildFrame(command, payload);
    Reply reply;
    reply.bytes.assign(static_cast<size_t>(std::max(replyLength, 1)), 0);
    reply.count = Exchange(frame.data(), static_cast<int>(frame.size()), reply.bytes.data(), replyLength,
                           expected < 0 ? ReplyCommand(command) : expected, timeout, tries);
    return reply;
}

std::vector<uint8_t> Reply::Payload() const {
    const int received = count - kFrameOverhead - 1;  // all but the command byte and the framing
    int n = std::min(LengthField() - 1, received);
    n = std::min(n, static_cast<int>(bytes.size()) - 5);
    if (n <= 0) return {};
    return std::vector<uint8_t>(bytes.begin() + 5, bytes.begin() + 5 + n);
}

void FrameLink::DropCopies(int outstanding, int capacity) {
    std::vector<uint8_t> copy(static_cast<size_t>(capacity));
    for (int i = 0; i < outstanding; ++i) {
        if (transport_.ReadBlock(copy.data(), capacity, RecorderFraming()) <= 0) break;  // it is not coming
    }
}

}  // namespace bridge
