#include "sim/recorder/recorder_sim.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bridge/link/frame.h"

namespace sim {

namespace {
// 2002-type recorders wake on a burst of 0xFE lasting at least this long.
constexpr uint64_t kFeBurstToWakeMicros = 1000 * 1000;
// 3002-type recorders wake on ten 0xFF in a row.
constexpr long kFfRunToWake = 10;
constexpr uint8_t kOpenCommand = 0x0A;
constexpr uint8_t kCloseCommand = 0x0B;

// Frames are read, checked and built by the bridge's frame code
// (bridge/link/frame.h), the one place that knows their syntax; the tests
// hold that code to frames written out byte by byte.

constexpr uint8_t kAcknowledge = 0x00;
constexpr uint8_t kRepeat = 0xFF;
constexpr uint8_t kRecordCount = 0x06;
constexpr uint8_t kBackupCount = 0x42;
constexpr uint8_t kBackupBlock = 0xC2;
constexpr uint8_t kBackupErase = 0x43;
constexpr uint8_t kPageRequest = 0x05;
constexpr size_t kPageRecords = 100;
constexpr size_t kPageRecordSize = 20;
// Later than the bridge's 1000 ms window for a block.
constexpr uint64_t kLateBlockMicros = 1500 * 1000;
// What the late-once faults add to a reply: past the bridge's 1000 ms windows.
constexpr uint64_t kLateOnceMicros = 1100 * 1000;
// The pause a recorder with "needspause" needs after its last reply byte.
constexpr uint64_t kNeededPauseMicros = 50 * 1000;

// The recorders' own view of their record commands, kept apart from the
// bridge's tables so that a wrong entry there shows up as a failed test.
const RecorderProfile kProfiles[] = {
    {1001, 5, 0x95, 4, 12, 59, true},  {1002, 5, 0x95, 4, 12, 59, false},
    {1101, 5, 0x95, 4, 10, 51, true},  {1102, 5, 0x95, 4, 12, 59, true},
    {1103, 5, 0x95, 4, 20, 59, true},  {1104, 5, 0x95, 4, 24, 59, true},
    {1105, 5, 0x95, 4, 24, 59, true},  {1106, 5, 0x95, 4, 20, 59, true},
    {2001, 3, 0x93, 4, 9, 59, true},   {2002, 3, 0x93, 4, 10, 61, true},
    {2003, 3, 0x93, 4, 11, 66, true},  {3001, 4, 0x84, 5, 16, 59, true},
    {3002, 4, 0x84, 5, 16, 59, true},  {8001, 3, 0x93, 4, 17, 45, true},
    {8002, 3, 0x93, 4, 15, 56, true},  {8003, 3, 0x93, 4, 17, 62, true},
    {8004, 5, 0x85, 4, 19, 49, true},  {1107, 5, 0x85, 4, 20, 51, true},
};
const RecorderProfile kDefaultProfile = {0, 3, 0x93, 4, 11, 44, true};

bool ParseIndex(const std::string& text, const char* prefix, int* index) {
    const size_t n = std::strlen(prefix);
    if (text.compare(0, n, prefix) != 0 || text.size() == n) return false;
    for (size_t i = n; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    *index = std::atoi(text.c_str() + n);
    return true;
}

bool Is2002Type(int model) { return model == 2002 || model == 2003; }
bool Is3002Type(int model) { return model == 3002; }
}  // namespace

const RecorderProfile& ProfileFor(int model) {
    for (const RecorderProfile& profile : kProfiles) {
        if (profile.model == model) return profile;
    }
    return kDefaultProfile;
}

const char* FaultNames() {
    return "silent, late, corrupt, wrongcmd, drop, sleepy, failblock=N, badblock=N, corruptblock=N, lateblock=N, "
           "lateopen, latecount, latepage=N, latereply=K, needspause, noackfrom=K, nowzws, badecho";
}

bool ApplyFault(RecorderFaults& faults, const std::string& name) {
    if (ParseIndex(name, "failblock=", &faults.failBlock) ||
        ParseIndex(name, "badblock=", &faults.badOnceBlock) ||
        ParseIndex(name, "lateblock=", &faults.lateBlock) ||
        ParseIndex(name, "corruptblock=", &faults.corruptBlock) || ParseIndex(name, "latepage=", &faults.latePage) ||
        ParseIndex(name, "latereply=", &faults.lateReply) || ParseIndex(name, "noackfrom=", &faults.noAckFrom)) {
        return true;
    }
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
    } else if (name == "lateopen") {
        faults.lateOpen = true;
    } else if (name == "latecount") {
        faults.lateCount = true;
    } else if (name == "needspause") {
        faults.needsPause = true;
    } else if (name == "nowzws") {
        faults.noHandshakeReply = true;
    } else if (name == "badecho") {
        faults.badEcho = true;
    } else {
        return false;
    }
    return true;
}

bool RecorderSimulator::NeedsWakeUp(int model) { return Is2002Type(model) || Is3002Type(model); }

RecorderSimulator::RecorderSimulator(int model, uint32_t baud)
    : model_(model),
      baud_(baud),
      byteMicros_(baud ? 10ull * 1000000 / baud : 0),  // start, 8 data, stop bit
      awake_(!NeedsWakeUp(model)),
      profile_(ProfileFor(model)),
      settings_(model),
      lists_(model) {
    if (model == Recorder2050::kModel) {
        model2050_ = std::make_unique<Recorder2050>(settings_, blocks_, faults_, pending_, baud);
    }
}

uint64_t RecorderSimulator::LineMicros(size_t count) const {
    if (baud_ == 0) return 0;
    return (static_cast<uint64_t>(count) * 10 * 1000000 + baud_ - 1) / baud_;
}

void RecorderSimulator::SetLinePaced(bool paced) {
    linePaced_ = paced;
    if (paced) faults_.replyDelayMs = 0;
}

int RecorderSimulator::CommandsReceived(uint8_t command) const {
    int count = 0;
    for (const auto& frame : frames_) count += frame[4] == command ? 1 : 0;
    return count;
}

uint8_t RecorderSimulator::TakeNext() {
    const uint8_t byte = pending_.front().byte;
    pending_.pop_front();
    return byte;
}

void RecorderSimulator::Receive(const uint8_t* bytes, size_t count, uint64_t nowMicros) {
    if (faults_.dropped) return;
    if (model2050_) return model2050_->Receive(bytes, count, nowMicros, linePaced_);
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
        // Drop everything before the next frame's marks (wake-up bytes,
        // noise); a lone trailing mark is kept: it may begin a frame.
        size_t start = 0;
        while (start < input_.size() && !bridge::MayBeginFrame(&input_[start], input_.size() - start)) ++start;
        input_.erase(input_.begin(), input_.begin() + static_cast<long>(start));
        if (input_.size() < static_cast<size_t>(bridge::kFrameHeaderLength)) return;
        const size_t total = static_cast<size_t>(bridge::FrameLengthFromHeader(input_.data()));
        if (input_.size() < total) return;
        std::vector<uint8_t> frame(input_.begin(), input_.begin() + static_cast<long>(total));
        if (!bridge::CheckFrame(frame.data(), static_cast<int>(frame.size()))) {
            input_.erase(input_.begin());  // not a frame after all; resynchronise
            continue;
        }
        input_.erase(input_.begin(), input_.begin() + static_cast<long>(total));
        frames_.push_back(frame);
        // Paced: the request came in at once, but on the line its last
        // byte would only have arrived one frame's line time later.
        Handle(frame, linePaced_ ? nowMicros + LineMicros(total) : nowMicros);
    }
}

bool RecorderSimulator::IsPageRequest(uint8_t command, size_t length) const {
    return model_ == 1107 && command == kPageRequest && length == 2;
}

bool RecorderSimulator::PicksLateOnce(uint8_t command, const std::vector<uint8_t>& frame, size_t length) {
    if (IsPageRequest(command, length)) {
        const bool first = !pageAnswered_[frame[5]];
        pageAnswered_[frame[5]] = true;
        return first && faults_.latePage == frame[5];
    }
    bool* answered = nullptr;
    bool fault = false;
    if (command == profile_.countCommand && length == 1) {
        answered = &countAnswered_;
        fault = faults_.lateCount;
    } else if (command == kOpenCommand) {
        answered = &openAnswered_;
        fault = faults_.lateOpen;
    }
    if (answered == nullptr) return false;
    const bool first = !*answered;
    *answered = true;
    return first && fault;
}

void RecorderSimulator::Handle(const std::vector<uint8_t>& frame, uint64_t nowMicros) {
    if (!awake_) return;
    if (stoppedAnswering_) return;  // "noackfrom": nothing is answered any more
    // Too soon after the last reply: a recorder that needs a pause does not hear it.
    if (faults_.needsPause && replied_ && nowMicros < lastReplyEndMicros_ + kNeededPauseMicros) return;
    const uint8_t command = frame[4];
    const size_t length = static_cast<size_t>(bridge::FrameLengthField(frame.data()));
    replyLateOnce_ = PicksLateOnce(command, frame, length);
    if (command == kAcknowledge) return Acknowledge(nowMicros);
    if (command == kRepeat) {
        if (upload_ != nullptr && nextBlock_ > 0) SendBlock(nextBlock_ - 1, nowMicros);
        return;
    }
    if (IsPageRequest(command, length)) {
        // One page of up to 100 records; records start at byte 8.
        const size_t first = static_cast<size_t>(frame[5]) * kPageRecords;
        std::vector<uint8_t> payload = {frame[5], 0, 0};
        for (size_t i = first; i < pageRecords_.size() && i < first + kPageRecords; ++i) {
            std::vector<uint8_t> record = pageRecords_[i];
            record.resize(kPageRecordSize, 0);
            payload.insert(payload.end(), record.begin(), record.end());
        }
        return Reply(command, payload, nowMicros);
    }
    if (command == profile_.countCommand && length == 1) {
        return StartUpload(&blocks_, command, profile_.blockCommand, nowMicros);
    }
    const std::vector<uint8_t> payload(frame.begin() + 5, frame.end() - 4);
    // List uploads, erases and the collected sites. None of them is a bare
    // record command (6, 0x42, 0x43, the erase commands, open, close), and
    // none takes a settings frame but the ones recorder_lists.h names; those
    // it shares, and the settings answer them.
    const ListAnswer list = lists_.Handle(command, payload);
    if (list.kind != ListAnswer::Kind::kNotMine && listFrames_++ == faults_.noAckFrom) stoppedAnswering_ = true;
    switch (list.kind) {
        case ListAnswer::Kind::kReply: return ReplyAs(list.replyCommand, command, {}, nowMicros);
        case ListAnswer::Kind::kUpload: return StartUpload(list.blocks, command, list.blockCommand, nowMicros, true);
        case ListAnswer::Kind::kShared: case ListAnswer::Kind::kNotMine: break;
    }
    // Settings requests; none of them is a bare record command either, so
    // those go on below as before.
    const SettingsAnswer answer = settings_.Handle(command, payload, nowMicros);
    switch (answer.kind) {
        case SettingsAnswer::Kind::kReply: return ReplyAs(answer.replyCommand, command, answer.payload, nowMicros);
        case SettingsAnswer::Kind::kNoReply: return;
        case SettingsAnswer::Kind::kUpload:
            return StartUpload(answer.blocks, command, static_cast<uint8_t>(command ^ 0x80), nowMicros);
        case SettingsAnswer::Kind::kNotMine:
            if (list.kind == ListAnswer::Kind::kShared) return ReplyAs(list.replyCommand, command, {}, nowMicros);
            break;
    }
    if (command == kBackupCount) return StartUpload(&backupBlocks_, command, kBackupBlock, nowMicros);
    if (command == kRecordCount) {
        size_t records = 0;
        for (const auto& block : blocks_) records += block.size() / static_cast<size_t>(profile_.recordSize);
        return Reply(command, {static_cast<uint8_t>(records & 0xFF), static_cast<uint8_t>(records >> 8)},
                     nowMicros);
    }
    if (command == profile_.eraseCommand || command == kBackupErase) {
        (command == kBackupErase ? backupBlocks_ : blocks_).clear();
        upload_ = nullptr;
        return Reply(command, {}, nowMicros + static_cast<uint64_t>(faults_.eraseDelayMs) * 1000);
    }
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
    ReplyAs(static_cast<uint8_t>(command ^ 0x80), command, payload, nowMicros);
}

void RecorderSimulator::ReplyAs(uint8_t replyCommand, uint8_t requestCommand, const std::vector<uint8_t>& payload,
                                uint64_t nowMicros) {
    if (faults_.silent || stoppedAnswering_) return;
    std::vector<uint8_t> frame = bridge::BuildFrame(faults_.wrongCommand ? requestCommand : replyCommand, payload);
    if (faults_.corruptChecksum) frame[frame.size() - 4] ^= 0x5A;
    SendFrame(std::move(frame), nowMicros);
}

void RecorderSimulator::SendFrame(std::vector<uint8_t> frame, uint64_t nowMicros) {
    const bool lateOnce = replyLateOnce_ || repliesSent_ == faults_.lateReply;
    replyLateOnce_ = false;
    ++repliesSent_;
    uint64_t due = nowMicros + (lateOnce ? kLateOnceMicros : 0) + static_cast<uint64_t>(faults_.replyDelayMs) * 1000;
    // Replies go out in the order asked: none overtakes one still on its way.
    if (!pending_.empty() && pending_.back().dueMicros > due) due = pending_.back().dueMicros;
    if (linePaced_) {
        // Each byte's due time from the exact line time since the reply's start.
        for (size_t i = 0; i < frame.size(); ++i) pending_.push_back({due + LineMicros(i + 1), frame[i]});
    } else {
        for (uint8_t byte : frame) {
            due += byteMicros_;
            pending_.push_back({due, byte});
        }
    }
    replied_ = true;
    lastReplyEndMicros_ = pending_.back().dueMicros;
}

void RecorderSimulator::StartUpload(const std::vector<std::vector<uint8_t>>* blocks, uint8_t countCommand,
                                    uint8_t blockCommand, uint64_t nowMicros, bool finalAcknowledge) {
    upload_ = blocks;
    uploadCommand_ = blockCommand;
    nextBlock_ = 0;
    uploadNeedsFinalAck_ = finalAcknowledge || blocks == &backupBlocks_ || profile_.finalAcknowledge;
    blockSentBefore_.assign(blocks->size(), false);
    const size_t count = blocks->size();
    Reply(countCommand, {static_cast<uint8_t>(count & 0xFF), static_cast<uint8_t>(count >> 8)}, nowMicros);
    if (count == 0) upload_ = nullptr;
}

void RecorderSimulator::Acknowledge(uint64_t nowMicros) {
    if (upload_ == nullptr) return;
    if (nextBlock_ < upload_->size()) {
        SendBlock(nextBlock_++, nowMicros);
        // A model without a final acknowledgement is done once its last block is out.
        if (nextBlock_ == upload_->size() && !uploadNeedsFinalAck_) upload_ = nullptr;
        return;
    }
    upload_ = nullptr;  // the final acknowledgement
}

void RecorderSimulator::SendBlock(size_t index, uint64_t nowMicros) {
    if (faults_.silent) return;
    const int i = static_cast<int>(index);
    std::vector<uint8_t> payload = {static_cast<uint8_t>(index & 0xFF), static_cast<uint8_t>(index >> 8)};
    payload.insert(payload.end(), (*upload_)[index].begin(), (*upload_)[index].end());
    const bool firstTime = !blockSentBefore_[index];
    const bool foreign = i == faults_.failBlock || (i == faults_.badOnceBlock && firstTime);
    const uint64_t lateMicros = i == faults_.lateBlock && firstTime ? kLateBlockMicros : 0;
    blockSentBefore_[index] = true;
    std::vector<uint8_t> frame =
        bridge::BuildFrame(foreign ? static_cast<uint8_t>(uploadCommand_ ^ 0x01) : uploadCommand_, payload);
    if (i == faults_.corruptBlock) frame[frame.size() - 4] ^= 0x5A;
    SendFrame(std::move(frame), nowMicros + lateMicros);
}

std::string RecorderSimulator::Describe() const {
    std::string out = "recorder " + std::to_string(model_) + "\n";
    out += "records: " + std::to_string(blocks_.size()) + " blocks, " + std::to_string(backupBlocks_.size()) +
           " backup blocks, " + std::to_string(pageRecords_.size()) + " page records\n";
    const RecorderState& s = settings_.State();
    const ClockFields t = settings_.Clock();
    char clock[40];
    std::snprintf(clock, sizeof clock, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    out += "settings: terminal number " + std::to_string(s.terminalNumber) + ", clock " + clock +
           ", message centre \"" + s.messageCentreNumber + "\", receiving number \"" + s.receivingNumber + "\"\n";
    if (model_ == 1107) {
        char id[16];
        std::snprintf(id, sizeof id, "%02d%02d%02d", s.barbackId[0], s.barbackId[1], s.barbackId[2]);
        out += std::string("barback id: ") + id + "\n";
    }
    return out + lists_.Describe();
}

}  // namespace sim
