#include "sim/recorder/recorder_2050.h"

#include <algorithm>

#include "sim/recorder/recorder_settings.h"
#include "sim/recorder/recorder_sim.h"

namespace sim {

namespace {
constexpr uint8_t kHandshake = 0x55;
constexpr uint8_t kHandshakeConfirm = 0xE5;
constexpr uint8_t kAcknowledge = 0x00;
constexpr uint8_t kStatusDone = 0x00;
constexpr uint8_t kStatusRefused = 0x01;

constexpr uint8_t kReadTerminalNumber = 0x15;
constexpr uint8_t kReadRecords = 0x25;
constexpr uint8_t kSetClock = 0x35;
constexpr uint8_t kSetTerminalNumber = 0x45;
constexpr uint8_t kErase = 0x55;
constexpr uint8_t kSetParameterText = 0xA5;
constexpr uint8_t kReadParameterText = 0xB5;

const uint8_t kHandshakeReply[] = {'W', 'Z', 'W', 'S'};

uint8_t SumOf(const std::vector<uint8_t>& bytes, size_t from, size_t toExclusive) {
    unsigned sum = 0;
    for (size_t i = from; i < toExclusive; ++i) sum += bytes[i];
    return static_cast<uint8_t>(sum);
}

bool IsBcd(uint8_t b) { return (b >> 4) <= 9 && (b & 0x0F) <= 9; }
int BcdValue(uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }
uint8_t ToBcd(int v) { return static_cast<uint8_t>((v / 10) << 4 | v % 10); }
}  // namespace

Recorder2050::Recorder2050(RecorderSettings& settings, std::vector<std::vector<uint8_t>>& records,
                           const RecorderFaults& faults, std::deque<TimedByte>& out, uint32_t baud)
    : settings_(settings), records_(records), faults_(faults), out_(out), baud_(baud) {}

uint64_t Recorder2050::LineMicros(size_t count) const {
    if (baud_ == 0) return 0;
    return (static_cast<uint64_t>(count) * 10 * 1000000 + baud_ - 1) / baud_;
}

std::vector<uint8_t> Recorder2050::WireRecord(const std::vector<uint8_t>& entry) {
    if (entry.size() == kRecordSize) return entry;
    const size_t kept = std::min(entry.size(), kRecordSize - 1);
    std::vector<uint8_t> record(entry.begin(), entry.begin() + static_cast<std::ptrdiff_t>(kept));
    record.resize(kRecordSize - 1, 0);
    record.push_back(static_cast<uint8_t>(0xFF - SumOf(record, 0, record.size())));
    return record;
}

void Recorder2050::Receive(const uint8_t* bytes, size_t count, uint64_t nowMicros, bool linePaced) {
    for (size_t i = 0; i < count; ++i) {
        uint64_t at = nowMicros + LineMicros(i + 1);
        if (!linePaced) {
            const uint64_t before = LineMicros(count - 1 - i);
            at = nowMicros > before ? nowMicros - before : 0;
        }
        Take(bytes[i], at);
    }
}

void Recorder2050::Take(uint8_t byte, uint64_t atMicros) {
    // A 55 waiting for its second byte: AA in the quiet time makes it the
    // erase command; anything else leaves the handshake answered, its
    // "WZWS" after this byte's echo when none of it is on the line yet.
    bool eraseGoesOn = false;
    bool handshakeAfterEcho = false;
    if (handshakeOpen_) {
        handshakeOpen_ = false;
        const bool unsent = tentativeBytes_ > 0 && atMicros < tentativeFromMicros_;
        if (byte == 0xAA && atMicros < handshakeAtMicros_ + kHandshakeQuietMicros) {
            --handshakes_;
            TakeBackHandshake();
            eraseGoesOn = true;
        } else {
            frame_.clear();
            stage_ = Stage::kIdle;
            if (unsent) TakeBackHandshake();
            handshakeAfterEcho = unsent;
        }
    }
    tentativeBytes_ = 0;
    if (stage_ == Stage::kCommand && !eraseGoesOn && atMicros > lastByteAtMicros_ + kCommandGapMicros) {
        frame_.clear();  // the rest of that command never came
        stage_ = Stage::kIdle;
    }
    lastByteAtMicros_ = atMicros;
    Echo(byte, atMicros);
    if (handshakeAfterEcho) SendHandshakeReply(handshakeAtMicros_ + kHandshakeQuietMicros);
    if (eraseGoesOn) {
        frame_.push_back(byte);
        return;
    }
    Process(byte, atMicros);
}

void Recorder2050::Process(uint8_t byte, uint64_t atMicros) {
    switch (stage_) {
        case Stage::kIdle:
            if (byte == kHandshakeConfirm) return;
            frame_.assign(1, byte);
            stage_ = Stage::kCommand;
            if (byte == kHandshake) StartHandshake(atMicros);
            return;
        case Stage::kUpload:
            if (byte != kAcknowledge) {
                // The host gave up on the download and begins something else.
                stage_ = Stage::kIdle;
                return Process(byte, atMicros);
            }
            if (nextRecord_ >= uploadCount_ || nextRecord_ >= records_.size()) {
                stage_ = Stage::kIdle;  // the acknowledge of the last record
                return;
            }
            {
                const size_t index = nextRecord_++;
                std::vector<uint8_t> record = WireRecord(records_[index]);
                if (faults_.corruptChecksum || static_cast<int>(index) == faults_.corruptBlock) --record.back();
                Reply(std::move(record), atMicros);
            }
            return;
        case Stage::kCommand:
            break;
    }
    frame_.push_back(byte);
    if (frame_.size() == 2 && byte != static_cast<uint8_t>(0xFF - frame_[0])) {
        // Not a command after all: start over with this byte.
        frame_.clear();
        stage_ = Stage::kIdle;
        return Process(byte, atMicros);
    }
    if (frame_.size() == 3 && byte == 0) {
        frame_.clear();  // no command has a length of 0
        stage_ = Stage::kIdle;
        return;
    }
    // C, FF-C, L, then L - 1 data bytes and the check byte.
    if (frame_.size() < 3 || frame_.size() < static_cast<size_t>(frame_[2]) + 3) return;
    const std::vector<uint8_t> frame = std::move(frame_);
    frame_.clear();
    stage_ = Stage::kIdle;
    frames_.push_back(frame);
    if (SumOf(frame, 2, frame.size()) != frame[1]) {
        ++rejectedFrames_;
        return;
    }
    Handle(frame, atMicros);
}

void Recorder2050::Handle(const std::vector<uint8_t>& frame, uint64_t atMicros) {
    const std::vector<uint8_t> data(frame.begin() + 3, frame.end() - 1);
    switch (frame[0]) {
        case kReadTerminalNumber:
            return Reply(TerminalNumberReply(), atMicros);
        case kSetTerminalNumber:
            return Reply({StatusOfTerminalNumber(data)}, atMicros);
        case kErase:
            records_.clear();
            return Reply({kStatusDone}, atMicros);
        case kSetClock:
            return Reply({StatusOfClock(data, atMicros)}, atMicros);
        case kReadRecords: {
            const size_t count = std::min<size_t>(records_.size(), 0xFFFF);
            Reply(CountReply(count), atMicros);
            if (count > 0) {
                stage_ = Stage::kUpload;
                uploadCount_ = count;
                nextRecord_ = 0;
            }
            return;
        }
        case kSetParameterText:
            parameterText_.assign(data.begin(), data.end());
            return Reply({kStatusDone}, atMicros + kParameterStoreMicros);
        case kReadParameterText: {
            std::vector<uint8_t> reply(parameterText_.begin(), parameterText_.end());
            reply.resize(kParameterReplyLength, 0);
            return Reply(std::move(reply), atMicros);
        }
        default:
            return;  // a command this recorder does not know
    }
}

void Recorder2050::StartHandshake(uint64_t atMicros) {
    handshakeOpen_ = true;
    handshakeAtMicros_ = atMicros;
    ++handshakes_;
    lineFreeBeforeTentative_ = lineFreeMicros_;
    const size_t before = out_.size();
    SendHandshakeReply(atMicros + kHandshakeQuietMicros);
    tentativeBytes_ = out_.size() - before;
    tentativeFromMicros_ = tentativeBytes_ ? out_[before].dueMicros : 0;
}

void Recorder2050::SendHandshakeReply(uint64_t atMicros) {
    if (faults_.noHandshakeReply) return;
    Reply(std::vector<uint8_t>(std::begin(kHandshakeReply), std::end(kHandshakeReply)), atMicros);
}

void Recorder2050::TakeBackHandshake() {
    // Only bytes still queued can be taken back (a purge may have dropped them).
    while (tentativeBytes_ > 0 && !out_.empty() && out_.back().dueMicros >= tentativeFromMicros_) {
        out_.pop_back();
        --tentativeBytes_;
    }
    tentativeBytes_ = 0;
    lineFreeMicros_ = lineFreeBeforeTentative_;
}

void Recorder2050::Echo(uint8_t byte, uint64_t atMicros) {
    if (faults_.silent) return;
    Send({faults_.badEcho ? static_cast<uint8_t>(~byte) : byte}, atMicros);
}

void Recorder2050::Reply(std::vector<uint8_t> bytes, uint64_t atMicros) {
    if (faults_.silent) return;
    Send(bytes, atMicros + static_cast<uint64_t>(faults_.replyDelayMs) * 1000);
}

void Recorder2050::Send(const std::vector<uint8_t>& bytes, uint64_t startMicros) {
    const uint64_t start = std::max(startMicros, lineFreeMicros_);
    // Each byte's due time from the exact line time since the start, so no
    // rounding of the byte time adds up over a long reply.
    for (size_t i = 0; i < bytes.size(); ++i) out_.push_back({start + LineMicros(i + 1), bytes[i]});
    if (!bytes.empty()) lineFreeMicros_ = out_.back().dueMicros;
}

uint8_t Recorder2050::CheckFault() const { return faults_.corruptChecksum ? 1 : 0; }

std::vector<uint8_t> Recorder2050::TerminalNumberReply() const {
    const int64_t number = ((settings_.State().terminalNumber % 1000000) + 1000000) % 1000000;
    std::vector<uint8_t> reply = {ToBcd(static_cast<int>(number / 10000)), ToBcd(static_cast<int>(number / 100 % 100)),
                                  ToBcd(static_cast<int>(number % 100))};
    reply.push_back(static_cast<uint8_t>(0xFF - SumOf(reply, 0, 3) - CheckFault()));
    return reply;
}

std::vector<uint8_t> Recorder2050::CountReply(size_t count) const {
    const uint8_t lo = static_cast<uint8_t>(count & 0xFF);
    const uint8_t hi = static_cast<uint8_t>(count >> 8);
    return {lo, hi, static_cast<uint8_t>(0xFF - lo - hi - CheckFault())};
}

uint8_t Recorder2050::StatusOfTerminalNumber(const std::vector<uint8_t>& data) {
    if (data.size() != 3 || !std::all_of(data.begin(), data.end(), IsBcd)) return kStatusRefused;
    // Low pair first.
    settings_.State().terminalNumber = BcdValue(data[2]) * 10000 + BcdValue(data[1]) * 100 + BcdValue(data[0]);
    return kStatusDone;
}

uint8_t Recorder2050::StatusOfClock(const std::vector<uint8_t>& data, uint64_t atMicros) {
    if (data.size() != 6 || !std::all_of(data.begin(), data.end(), IsBcd)) return kStatusRefused;
    const ClockFields time = {2000 + BcdValue(data[0]), BcdValue(data[1]), BcdValue(data[2]),
                              BcdValue(data[3]),        BcdValue(data[4]), BcdValue(data[5])};
    return settings_.SetClock(time, atMicros) ? kStatusDone : kStatusRefused;
}

}  // namespace sim
