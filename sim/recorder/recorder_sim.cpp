#include "sim/recorder/recorder_sim.h"


namespace sim {

namespace {
// 2002-type recorders wake on a burst of 0xFE lasting at least this long.
constexpr uint64_t kFeBurstToWakeMicros = 1000 * 1000;
// 3002-type recorders wake on ten 0xFF in a row.
constexpr long kFfRunToWake = 10;
constexpr size_t kFrameOverhead = 8;
constexpr size_t kMaxFrame = kFrameOverhead + 65535;
constexpr uint8_t kOpenCommand = 0x0A;
constexpr uint8_t kCloseCommand = 0x0B;

// The simulator checks and builds frames on its own, so a fault in the
// bridge's frame code cannot hide behind the same fault here.
uint16_t Sum16(const std::vector<uint8_t>& bytes, size_t from, size_t toExclusive) {
    uint16_t sum = 0;
    for (size_t i = from; i < toExclusive; ++i) sum = static_cast<uint16_t>(sum + bytes[i]);
    return sum;
}

bool WellFormed(const std::vector<uint8_t>& f) {
    const size_t n = f.size();
    const uint16_t sum = Sum16(f, 4, n - 4);
    return f[0] == 0xD5 && f[1] == 0xD5 && f[n - 2] == 0x0D && f[n - 1] == 0x0A &&
           f[n - 4] == (sum & 0xFF) && f[n - 3] == (sum >> 8);
}

bool Is2002Type(int model) { return model == 2002 || model == 2003; }
bool Is3002Type(int model) { return model == 3002; }
}  // namespace

bool ApplyFault(RecorderFaults& faults, const std::string& name) {
    if (name == "silent") {
        faults.silent = true;
    } else if (name == "late") {
        faults.replyDelayMs = 1500;  // later than any 1000 ms read window
    } else if (name == "corrupt") {
        faults.corruptChecksum = true;
    } else if (name == "wrongcmd") {
        faults.wrongCommand = true;
    } else if (name == "drop") {
        faults.dropped = true;
    } else if (name == "sleepy") {
        faults.ignoredWakeUps = 1;
    } else {
        return false;
    }
    return true;
}

bool RecorderSimulator::NeedsWakeUp(int model) { return Is2002Type(model) || Is3002Type(model); }

RecorderSimulator::RecorderSimulator(int model, uint32_t baud)
    : model_(model),
      byteMicros_(baud ? 10ull * 1000000 / baud : 0),  // start, 8 data, stop bit
      awake_(!NeedsWakeUp(model)) {}

uint8_t RecorderSimulator::TakeNext() {
    const uint8_t byte = pending_.front().byte;
    pending_.pop_front();
    return byte;
}

void RecorderSimulator::Receive(const uint8_t* bytes, size_t count, uint64_t nowMicros) {
    if (faults_.dropped) return;
    for (size_t i = 0; i < count; ++i) {
        // Bytes before the last arrived one byte time apart.
        const uint64_t at = nowMicros - (count - 1 - i) * byteMicros_;
        TakeWakeByte(bytes[i], at);
        input_.push_back(bytes[i]);
    }
    ScanFrames(nowMicros);
}

void RecorderSimulator::TakeWakeByte(uint8_t byte, uint64_t at) {
    const bool wakeByte = (Is2002Type(model_) && byte == 0xFE) || (Is3002Type(model_) && byte == 0xFF);
    if (!wakeByte) {
        runLength_ = 0;
        return;
    }
    ++wakeBytes_;
    if (runLength_++ == 0) runStartMicros_ = at;
    const bool woke = Is2002Type(model_) ? at - runStartMicros_ >= kFeBurstToWakeMicros
                                         : runLength_ == kFfRunToWake;
    if (!woke || awake_) return;
    if (faults_.ignoredWakeUps > 0) {
        --faults_.ignoredWakeUps;
        runLength_ = 0;
        return;
    }
    awake_ = true;
}

void RecorderSimulator::ScanFrames(uint64_t nowMicros) {
    for (;;) {
        // Drop everything before the next D5 D5 (wake-up bytes, noise).
        size_t start = 0;
        while (start + 1 < input_.size() && !(input_[start] == 0xD5 && input_[start + 1] == 0xD5)) {
            ++start;
        }
        if (start + 1 >= input_.size()) {
            // Keep a lone trailing D5: it may begin a frame.
            const bool keepLast = !input_.empty() && input_.back() == 0xD5;
            input_.erase(input_.begin(), input_.end() - (keepLast ? 1 : 0));
            return;
        }
        input_.erase(input_.begin(), input_.begin() + static_cast<long>(start));
        if (input_.size() < 4) return;
        const size_t length = input_[2] | (input_[3] << 8);
        const size_t total = length + kFrameOverhead;
        if (total > kMaxFrame) {
            input_.erase(input_.begin());
            continue;
        }
        if (input_.size() < total) return;
        std::vector<uint8_t> frame(input_.begin(), input_.begin() + static_cast<long>(total));
        if (!WellFormed(frame)) {
            input_.erase(input_.begin());  // not a frame after all; resynchronise
            continue;
        }
        input_.erase(input_.begin(), input_.begin() + static_cast<long>(total));
        frames_.push_back(frame);
        Handle(frame, nowMicros);
    }
}

void RecorderSimulator::Handle(const std::vector<uint8_t>& frame, uint64_t nowMicros) {
    if (!awake_) return;
    const uint8_t command = frame[4];
    switch (command) {
        case kOpenCommand:
            opened_ = true;
            Reply(command, {}, nowMicros);
            break;
        case kCloseCommand:
            opened_ = false;
            Reply(command, {}, nowMicros);
            // A recorder that needs waking falls asleep again when released.
            if (NeedsWakeUp(model_)) awake_ = false;
            break;
        default:
            break;  // commands this recorder does not know go unanswered
    }
}

void RecorderSimulator::Reply(uint8_t command, const std::vector<uint8_t>& payload, uint64_t nowMicros) {
    if (faults_.silent) return;
    const uint8_t replyCommand = faults_.wrongCommand ? command : static_cast<uint8_t>(command ^ 0x80);
    std::vector<uint8_t> frame = {0xD5, 0xD5, 0, 0, replyCommand};
    const size_t n = payload.size() + 1;
    frame[2] = static_cast<uint8_t>(n & 0xFF);
    frame[3] = static_cast<uint8_t>(n >> 8);
    frame.insert(frame.end(), payload.begin(), payload.end());
    const uint16_t sum = Sum16(frame, 4, frame.size());
    frame.insert(frame.end(), {static_cast<uint8_t>(sum & 0xFF), static_cast<uint8_t>(sum >> 8), 0x0D, 0x0A});
    if (faults_.corruptChecksum) frame[frame.size() - 4] ^= 0x5A;

    uint64_t due = nowMicros + static_cast<uint64_t>(faults_.replyDelayMs) * 1000;
    if (!pending_.empty() && pending_.back().dueMicros > due) due = pending_.back().dueMicros;
    for (uint8_t byte : frame) {
        due += byteMicros_;
        pending_.push_back({due, byte});
    }
}

}  // namespace sim
