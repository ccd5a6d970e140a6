#include "bridge/link/frame_link.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bridge/result_codes.h"

namespace bridge {

namespace {
constexpr int kBlockAttempts = 3;
constexpr uint32_t kZeroTimeoutPauseMs = 100;
// The longest block read window of any link (EasyUSB's; serial: 1000 ms).
constexpr uint32_t kBlockWindowMs = 2000;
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

int FrameLink::Send(const uint8_t* frame, int length, bool owesReply, uint8_t replyCommand, uint32_t windowMs) {
    ExpireOwed();
    // While nothing is owed, whatever waits unread is noise. While a reply
    // is owed it must be read to be counted, never thrown away unseen.
    if (owed_.empty()) transport_.DiscardInput();
    const int written = transport_.Write(frame, length);
    if (written > 0 && owesReply) {
        owed_.push_back({request_, replyCommand, clock_.TickCount() + windowMs + kLateReplyBoundMs});
    }
    return written;
}

void FrameLink::ExpireOwed() {
    const uint32_t now = clock_.TickCount();
    for (auto it = owed_.begin(); it != owed_.end();) {
        it = static_cast<int32_t>(now - it->expiresAtMs) >= 0 ? owed_.erase(it) : it + 1;
    }
}

FrameLink::Answer FrameLink::Match(const uint8_t* reply, int count) {
    ExpireOwed();
    if (owed_.empty()) return Answer::Current;  // nothing is owed: the caller's checks judge it
    // The oldest request that asked for this reply's command; the ones
    // before it asked for another and were never answered. A reply that
    // nobody asked for (damaged, foreign) answers the oldest request.
    auto answered = owed_.begin();
    if (count > 4) {
        auto same = owed_.begin();
        while (same != owed_.end() && same->command != reply[4]) ++same;
        if (same != owed_.end()) answered = owed_.erase(owed_.begin(), same);
    }
    const bool current = answered->request == request_;
    owed_.erase(answered);
    return current ? Answer::Current : Answer::Stale;
}

template <typename Read>
int FrameLink::ReadOwnReply(uint8_t* buffer, int capacity, Read read) {
    // Each stale reply read takes one owed request with it, so this ends.
    for (;;) {
        std::memset(buffer, 0, static_cast<size_t>(capacity > 0 ? capacity : 0));
        const int count = read(buffer, capacity);
        if (count <= 0 || Match(buffer, count) == Answer::Current) return count;
        char text[96];
        std::snprintf(text, sizeof text, "dropped a reply owed to an earlier request (%d bytes, command %02X)", count,
                      count > 4 ? buffer[4] : 0);
        Note(text);
    }
}

void FrameLink::DrainCurrent(int capacity) {
    std::vector<uint8_t> copy(static_cast<size_t>(capacity));
    const auto ofCurrent = [this](const OwedReply& owed) { return owed.request == request_; };
    while (std::any_of(owed_.begin(), owed_.end(), ofCurrent)) {
        const int count = transport_.ReadBlock(copy.data(), capacity, RecorderFraming());
        // Not in this window: still owed, dropped when it comes (or lost
        // once its bound has passed).
        if (count <= 0) return;
        Match(copy.data(), count);
    }
}

void FrameLink::PaceIfTooQuick() {
    if (transport_.RequestGap() >= kPacedGapMs) return;
    const int32_t after = transport_.LastRequestAfterReplyMs();
    if (after < 0 || after >= static_cast<int32_t>(kPacedGapMs)) return;
    transport_.SetRequestGap(kPacedGapMs);
    char text[128];
    std::snprintf(text, sizeof text,
                  "no reply to a request sent %d ms after the last reply: %u ms between a reply and the next "
                  "request from now on",
                  after, kPacedGapMs);
    Note(text);
}

int FrameLink::Exchange(const uint8_t* frame, int frameLength, uint8_t* reply, int replyCapacity,
                        int expectedCommand, int timeout, int attempts) {
    const uint32_t magnitude = static_cast<uint32_t>(std::labs(timeout));
    transport_.SetTimeouts(magnitude, magnitude);
    // The same frame sent again asks the same question: what its earlier
    // tries are still owed answers this one too.
    std::vector<uint8_t> asked(frame, frame + (frameLength > 0 ? frameLength : 0));
    ExpireOwed();
    if (owed_.empty() || asked != lastFrame_) {
        ++request_;
        lastFrame_ = std::move(asked);
    }
    const uint8_t replyCommand = static_cast<uint8_t>(expectedCommand & 0xFF);
    // How long a reply may take: the pause and the longest read window of any link.
    const uint32_t windowMs = timeout > 0 ? magnitude : timeout == 0 ? kZeroTimeoutPauseMs : 31 * magnitude;
    const auto readReply = [this, timeout](uint8_t* buffer, int capacity) {
        return transport_.ReadReply(buffer, capacity, timeout, RecorderFraming());
    };

    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (Send(frame, frameLength, true, replyCommand, windowMs) == 0) continue;

        // A negative timeout is a pause the recorder needs before it answers.
        if (timeout == 0) {
            clock_.Sleep(kZeroTimeoutPauseMs);
        } else if (timeout < 0) {
            clock_.Sleep(magnitude);
        }

        const int count = ReadOwnReply(reply, replyCapacity, readReply);
        if (count > 0 && CheckFrame(reply, count) && HasCommand(reply, expectedCommand)) {
            transport_.SetTimeouts(kRestingTimeoutMs, kRestingTimeoutMs);
            return count;
        }
        // Some recorders answer with 9 bytes starting with 0; that counts as
        // answered, unchecked.
        if (count == kShortFrameLength && reply[0] == 0) return replyCapacity;
        if (count <= 0) PaceIfTooQuick();
    }
    return kResultNoReply;
}

int FrameLink::BlockRead(uint8_t* reply, int capacity, int expectedCommand) {
    // Every block is a question of its own, although its frames are the same.
    ++request_;
    lastFrame_.clear();
    const uint8_t blockCommand = static_cast<uint8_t>(expectedCommand & 0xFF);
    bool written = false;
    for (int i = 0; i < kBlockAttempts && !written; ++i) {
        written = Send(kAcknowledgeFrame.data(), kShortFrameLength, capacity > 0, blockCommand, kBlockWindowMs) != 0;
    }
    if (!written) return kResultNoReply;
    // Capacity 0 sends just the final acknowledgement of an upload.
    if (capacity <= 0) return capacity;

    const auto readBlock = [this](uint8_t* buffer, int size) {
        return transport_.ReadBlock(buffer, size, RecorderFraming());
    };
    // The last block with the right command that did not check: taken when
    // no copy checks, or when a copy repeats it exactly (the recorder's own
    // rule, not noise on the line).
    std::vector<uint8_t> unchecked;
    for (int read = 0; read < kBlockAttempts; ++read) {
        const int count = ReadOwnReply(reply, capacity, readBlock);
        // The command byte must be among the bytes read: behind them are zeros
        // or what an earlier read of the same window left.
        if (count > 4 && HasCommand(reply, expectedCommand)) {
            const bool repeated = unchecked.size() == static_cast<size_t>(count) &&
                                  std::memcmp(unchecked.data(), reply, unchecked.size()) == 0;
            if (IsWholeFrame(reply, count) || repeated) {
                DrainCurrent(capacity);
                return count;
            }
            unchecked.assign(reply, reply + count);
        }
        if (count <= 0) PaceIfTooQuick();
        // Ask again only when another read follows.
        if (read + 1 < kBlockAttempts) Send(kRepeatFrame.data(), kShortFrameLength, true, blockCommand, kBlockWindowMs);
    }
    if (unchecked.empty()) return kResultNoReply;
    std::memcpy(reply, unchecked.data(), unchecked.size());
    DrainCurrent(capacity);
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

}  // namespace bridge
