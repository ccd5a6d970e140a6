// The recorder frames as they come off the line: the frame check, the frame
// link's exchanges and block reads over a link whose reads return whatever
// the input says, and the serial link's read loop over a scripted port.
//
// Input: one byte picks the part, the rest drives it.
//   0  CheckFrame over the rest, and FinishFrame's agreement with it
//   1  Exchange / BlockRead over a transport that returns input chunks
//   2  Exchange / BlockRead over SerialTransport on a scripted port
//   3  SerialTransport::SerialRead (the read loop) with the recorder frame's
//      framing on a scripted port
// Timeouts, capacities and attempts stay within what the bridge's own tables
// pass (the recorder chooses the bytes, never these).
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "bridge/link/frame.h"
#include "bridge/link/frame_link.h"
#include "bridge/result_codes.h"
#include "bridge/transport/serial_transport.h"
#include "bridge/transport/transport.h"
#include "platform/fake_clock.h"
#include "platform/serial_port.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

constexpr int kLargestReply = 2100;  // a 1107 page reply is 2012 bytes
constexpr int kTimeouts[] = {1000, -1000, 0, 30000, 40000, 100, -100, 1};

// A buffer of exactly `size` bytes (none for 0), so that any access past the
// capacity a caller was given is caught.
std::unique_ptr<uint8_t[]> Buffer(int size) { return std::unique_ptr<uint8_t[]>(new uint8_t[size > 0 ? size : 0]); }

// The length of the next chunk or burst: one byte, or FF and two more.
int ChunkLength(fuzz::Input& in) {
    const int length = in.Byte();
    return length == 0xFF ? in.U16() : length;
}

// Writes fail where the input's 16-bit mask says so, in call order.
class WriteFailures {
public:
    explicit WriteFailures(uint16_t mask) : mask_(mask) {}
    bool NextFails() { return (mask_ >> (writes_++ % 16) & 1) != 0; }

private:
    uint16_t mask_;
    int writes_ = 0;
};

// Every read returns the next chunk of the input, cut to the capacity.
class ChunkTransport : public bridge::Transport {
public:
    ChunkTransport(fuzz::Input& in, WriteFailures& failures) : in_(in), failures_(failures) {}
    int Write(const uint8_t*, int count) override { return failures_.NextFails() ? 0 : count; }
    int ReadReply(uint8_t* buffer, int capacity, int, const bridge::ReplyFraming&) override {
        return Chunk(buffer, capacity);
    }
    int ReadBlock(uint8_t* buffer, int capacity, const bridge::ReplyFraming&) override {
        return Chunk(buffer, capacity);
    }

private:
    int Chunk(uint8_t* buffer, int capacity) {
        const std::vector<uint8_t> bytes = in_.Bytes(static_cast<size_t>(ChunkLength(in_)));
        if (capacity <= 0) return 0;
        const int n = std::min(capacity, static_cast<int>(bytes.size()));
        if (n > 0) std::memcpy(buffer, bytes.data(), static_cast<size_t>(n));
        return n;
    }

    fuzz::Input& in_;
    WriteFailures& failures_;
};

// A port whose input arrives in bursts taken from the fuzz input. A read
// takes what fits of the current burst; the rest waits for the next read. A
// read with no burst lasts its whole total timeout and returns 0.
class ScriptedPort : public platform::SerialPort {
public:
    ScriptedPort(fuzz::Input& in, WriteFailures& failures, platform::FakeClock& clock)
        : in_(in), failures_(failures), clock_(clock) {}
    bool SetLine(const platform::LineSettings&) override { return true; }
    bool SetQueueSizes(uint32_t, uint32_t) override { return true; }
    bool SetTimeouts(const platform::Timeouts& timeouts) override {
        timeouts_ = timeouts;
        return true;
    }
    bool Purge() override {
        burst_.clear();
        return true;
    }
    bool DiscardInput() override {
        burst_.clear();
        return true;
    }
    int Write(const uint8_t*, int count) override { return failures_.NextFails() ? 0 : count; }
    int Read(uint8_t* buffer, int capacity) override {
        if (capacity <= 0) return 0;
        if (burst_.empty()) burst_ = in_.Bytes(static_cast<size_t>(ChunkLength(in_)));
        if (burst_.empty()) {
            clock_.Advance((uint64_t{timeouts_.readTotalMultiplier} * static_cast<uint32_t>(capacity) +
                            timeouts_.readTotalConstant) *
                           1000);
            return 0;
        }
        const int n = std::min(capacity, static_cast<int>(burst_.size()));
        std::memcpy(buffer, burst_.data(), static_cast<size_t>(n));
        burst_.erase(burst_.begin(), burst_.begin() + n);
        if (burst_.empty() && n < capacity) clock_.Advance(uint64_t{timeouts_.readInterval} * 1000);
        return n;
    }

private:
    fuzz::Input& in_;
    WriteFailures& failures_;
    platform::FakeClock& clock_;
    platform::Timeouts timeouts_;
    std::vector<uint8_t> burst_;
};

// Lists one recorder cable on COM5 and opens it as the scripted port.
class ScriptedSystem : public platform::SerialSystem {
public:
    ScriptedSystem(fuzz::Input& in, WriteFailures& failures, platform::FakeClock& clock)
        : in_(in), failures_(failures), clock_(clock) {}
    std::optional<std::vector<platform::SerialDeviceEntry>> ListSerialDevices() override {
        return std::vector<platform::SerialDeviceEntry>{{"\\Device\\Silabser0", "COM5", false}};
    }
    std::unique_ptr<platform::SerialPort> Open(const std::string&) override {
        return std::make_unique<ScriptedPort>(in_, failures_, clock_);
    }

private:
    fuzz::Input& in_;
    WriteFailures& failures_;
    platform::FakeClock& clock_;
};

void CheckFrameAgreesWithFinishFrame(const std::vector<uint8_t>& bytes) {
    const int length = static_cast<int>(bytes.size());
    std::unique_ptr<uint8_t[]> data = Buffer(length);
    if (length > 0) std::memcpy(data.get(), bytes.data(), bytes.size());
    if (bridge::CheckFrame(data.get(), length)) {
        // A frame that checks is what FinishFrame makes of its first N + 4 bytes.
        std::unique_ptr<uint8_t[]> rebuilt = Buffer(length);
        std::memcpy(rebuilt.get(), data.get(), static_cast<size_t>(length - 4));
        FUZZ_CHECK(bridge::FinishFrame(rebuilt.get(), length - 4) == length);
        FUZZ_CHECK(std::memcmp(rebuilt.get(), data.get(), static_cast<size_t>(length)) == 0);
    }
    if (length >= bridge::kFrameOverhead) {
        // And whatever FinishFrame completes after the marks checks.
        data[0] = 0xD5;
        data[1] = 0xD5;
        bridge::FinishFrame(data.get(), length - 4);
        FUZZ_CHECK(bridge::CheckFrame(data.get(), length));
    }
}

void RunExchange(bridge::FrameLink& link, fuzz::Input& in) {
    const bridge::ShortFrame request = bridge::CommandFrame(in.Byte());
    // No caller reads into nothing; the serial read would poll the clock for
    // its whole window.
    const int capacity = in.Int(1, kLargestReply);
    const int expected = in.Int(0, 0x1FF);
    // Half the time one the tables use: any long window costs hundreds of
    // empty reads on the scripted port, which slows the search.
    const int timeout = in.Bool() ? in.Pick(kTimeouts) : in.Int(-2000, 40000);
    const int attempts = in.Int(0, 5);
    std::unique_ptr<uint8_t[]> reply = Buffer(capacity);
    const int result =
        link.Exchange(request.data(), bridge::kShortFrameLength, reply.get(), capacity, expected, timeout, attempts);
    if (result == bridge::kResultNoReply) return;
    FUZZ_CHECK(result > 0 && result <= capacity);
    if (reply[0] == 0) {
        FUZZ_CHECK(result == capacity);  // the short answer taken unchecked
    } else {
        FUZZ_CHECK(bridge::CheckFrame(reply.get(), result));
        FUZZ_CHECK(reply[4] == (expected & 0xFF));
    }
}

void RunBlockRead(bridge::FrameLink& link, fuzz::Input& in) {
    const int capacity = in.Int(-2, kLargestReply);
    const int expected = in.Byte();
    std::unique_ptr<uint8_t[]> reply = Buffer(capacity);
    const int result = link.BlockRead(reply.get(), capacity, expected);
    if (result == bridge::kResultNoReply) return;
    if (capacity <= 0) {
        FUZZ_CHECK(result == capacity);
        return;
    }
    // A block holds the command byte it was taken for.
    FUZZ_CHECK(result > 4 && result <= capacity);
    FUZZ_CHECK(reply[4] == expected);
}

// Up to eight exchanges and block reads, in the order the input gives.
void RunLink(bridge::FrameLink& link, fuzz::Input& in) {
    for (int i = 0; i < 8 && !in.Empty(); ++i) {
        if (in.Bool()) {
            RunExchange(link, in);
        } else {
            RunBlockRead(link, in);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    platform::FakeClock clock;
    const int part = in.Byte() % 4;
    if (part == 0) {
        CheckFrameAgreesWithFinishFrame(in.Rest());
        return 0;
    }
    WriteFailures failures(in.U16());
    if (part == 1) {
        ChunkTransport transport(in, failures);
        bridge::FrameLink link(transport, clock);
        RunLink(link, in);
        return 0;
    }
    ScriptedSystem system(in, failures, clock);
    bridge::SerialTransport serial(system, clock);
    FUZZ_CHECK(serial.OpenRecorderPort());
    serial.SetRequestGap(static_cast<uint32_t>(in.Int(0, 100)));
    if (part == 2) {
        bridge::FrameLink link(serial, clock);
        RunLink(link, in);
        return 0;
    }
    const int window = in.Int(-10, 5000);
    const int capacity = in.Int(1, kLargestReply);
    std::unique_ptr<uint8_t[]> buffer = Buffer(capacity);
    const int result = serial.SerialRead(buffer.get(), window, capacity, bridge::RecorderFraming());
    FUZZ_CHECK(result >= 0 && result <= capacity);
    return 0;
}
