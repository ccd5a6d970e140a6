// A patrol recorder of a chosen model, speaking the frame protocol. It is a
// pure state machine over (bytes in, time): the ports that carry it (an
// in-process SerialPort on virtual time, a pty on real time) feed it what
// the host writes and deliver its queued reply bytes when they are due.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace sim {

// Switches that make the recorder misbehave, for tests and demonstrations.
struct RecorderFaults {
    bool silent = false;           // never answers
    uint32_t replyDelayMs = 5;     // from the end of a request to the first reply byte
    bool corruptChecksum = false;  // replies carry a wrong checksum
    bool wrongCommand = false;     // replies repeat the request's command byte
    bool dropped = false;          // the link is gone: nothing goes through
    int ignoredWakeUps = 0;        // wake-ups slept through before one takes
};

// Fault names accepted by ApplyFault: "silent", "late", "corrupt",
// "wrongcmd", "drop", "sleepy" (the first wake-up does not take).
bool ApplyFault(RecorderFaults& faults, const std::string& name);

class RecorderSimulator {
public:
    // `model` is the recorder's own model code (1101, 2002, 3002, ...).
    explicit RecorderSimulator(int model, uint32_t baud = 57600);

    // Bytes the host sent; the last of them arrived at `nowMicros`.
    void Receive(const uint8_t* bytes, size_t count, uint64_t nowMicros);

    // Reply bytes not yet delivered, each with the time it is due.
    bool HasPending() const { return !pending_.empty(); }
    uint64_t NextDueMicros() const { return pending_.front().dueMicros; }
    uint8_t TakeNext();
    void DropPending() { pending_.clear(); }

    uint64_t ByteMicros() const { return byteMicros_; }  // time one byte takes on the line
    int Model() const { return model_; }
    bool Awake() const { return awake_; }
    bool Opened() const { return opened_; }
    RecorderFaults& Faults() { return faults_; }
    // Every well-formed frame received, in order, and how many wake-up bytes came.
    const std::vector<std::vector<uint8_t>>& ReceivedFrames() const { return frames_; }
    long WakeBytesSeen() const { return wakeBytes_; }

    // True when the model only answers after a wake-up sequence.
    static bool NeedsWakeUp(int model);

private:
    void TakeWakeByte(uint8_t byte, uint64_t nowMicros);
    void ScanFrames(uint64_t nowMicros);
    void Handle(const std::vector<uint8_t>& frame, uint64_t nowMicros);
    void Reply(uint8_t command, const std::vector<uint8_t>& payload, uint64_t nowMicros);

    int model_;
    uint64_t byteMicros_;
    RecorderFaults faults_;
    bool awake_;
    bool opened_ = false;
    std::vector<uint8_t> input_;
    // Current run of wake-up bytes.
    long runLength_ = 0;
    uint64_t runStartMicros_ = 0;
    long wakeBytes_ = 0;

    struct PendingByte {
        uint64_t dueMicros;
        uint8_t byte;
    };
    std::deque<PendingByte> pending_;
    std::vector<std::vector<uint8_t>> frames_;
};

}  // namespace sim
