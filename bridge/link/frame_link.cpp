#include "bridge/link/frame_link.h"

#include <cstdlib>
#include <cstring>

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
}  // namespace

int FrameLink::Exchange(const uint8_t* frame, int frameLength, uint8_t* reply, int replyCapacity,
                        int expectedCommand, int timeout, int attempts) {
    const uint32_t magnitude = static_cast<uint32_t>(std::labs(timeout));
    transport_.SetTimeouts(magnitude, magnitude);

    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (transport_.Write(frame, frameLength) == 0) continue;

        // A negative timeout is a pause the recorder needs before it answers.
        if (timeout == 0) {
            clock_.Sleep(kZeroTimeoutPauseMs);
        } else if (timeout < 0) {
            clock_.Sleep(magnitude);
        }

        std::memset(reply, 0, static_cast<size_t>(replyCapacity > 0 ? replyCapacity : 0));
        const int count = transport_.ReadReply(reply, replyCapacity, timeout);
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
        written = transport_.Write(kAcknowledgeFrame.data(), kShortFrameLength) != 0;
    }
    if (!written) return kResultNoReply;
    // Capacity 0 sends just the final acknowledgement of an upload.
    if (capacity <= 0) return capacity;

    for (int read = 0; read < kBlockAttempts; ++read) {
        std::memset(reply, 0, static_cast<size_t>(capacity));
        const int count = transport_.ReadBlock(reply, capacity);
        // Blocks are taken by their command byte alone; their checksum is not checked.
        if (count > 0 && capacity > 4 && HasCommand(reply, expectedCommand)) return count;
        transport_.Write(kRepeatFrame.data(), kShortFrameLength);
    }
    return kResultNoReply;
}

}  // namespace bridge
