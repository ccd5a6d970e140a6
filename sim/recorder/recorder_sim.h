// A patrol recorder of a chosen model, speaking the frame protocol. It is a
// pure state machine over (bytes in, time): the ports that carry it (an
// in-process SerialPort on virtual time, a pty on real time) feed it what
// the host writes and deliver its queued reply bytes when they are due.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "sim/recorder/recorder_2050.h"
#include "sim/recorder/recorder_lists.h"
#include "sim/recorder/recorder_settings.h"

namespace sim {

// Switches that make the recorder misbehave, for tests and demonstrations.
struct RecorderFaults {
    bool silent = false;           // never answers
    uint32_t replyDelayMs = 5;     // from the end of a request to the first reply byte
    bool corruptChecksum = false;  // replies carry a wrong checksum
    bool wrongCommand = false;     // replies repeat the request's command byte
    bool dropped = false;          // the link is gone: nothing goes through
    int ignoredWakeUps = 0;        // wake-ups slept through before one takes
    int failBlock = -1;            // this block always comes with a foreign command byte
    int badOnceBlock = -1;         // this block is foreign the first time, fine when repeated
    int corruptBlock = -1;         // this block carries a wrong checksum
    int lateBlock = -1;            // this block comes 1500 ms late the first time
    // Late once: the reply these pick comes 1100 ms later than it would (the
    // bridge's windows are 1000 ms); the replies after it follow in order.
    bool lateOpen = false;         // the reply to the first open command (0x0A)
    bool lateCount = false;        // the reply to the first record-count request
    int latePage = -1;             // the reply to the first request for this page
    int lateReply = -1;            // reply number K, counting every frame reply from 0
    bool needsPause = false;       // a request less than 50 ms after the last reply byte goes unanswered
    int noAckFrom = -1;            // list and table frame K (from 0) and every later frame get no reply
    uint32_t eraseDelayMs = 1500;  // how long erasing takes before the reply
    bool noHandshakeReply = false; // model 2050: a lone 0x55 gets its echo but no "WZWS"
    bool badEcho = false;          // model 2050: every byte comes back complemented
};

// How a model's recorder speaks about its records.
struct RecorderProfile {
    int model;
    uint8_t countCommand;  // asks for the number of record blocks
    uint8_t blockCommand;  // command byte of every record block
    uint8_t eraseCommand;
    int recordSize;        // for the record count and generated records
    int maxBlockLength;    // the longest block the bridge reads for this model
    bool finalAcknowledge; // the upload ends with one more acknowledge frame
};

const RecorderProfile& ProfileFor(int model);

// Fault names accepted by ApplyFault: "silent", "late", "corrupt",
// "wrongcmd", "drop", "sleepy" (the first wake-up does not take), and for
// record blocks "failblock=N", "badblock=N" (bad once, fine on repeat),
// "corruptblock=N" (wrong checksum), "lateblock=N" (later than a read
// window the first time), counting blocks from 0. Late once, 1100 ms later
// than it would come: "lateopen" (the reply to the first open command),
// "latecount" (to the first record-count request, the profile's count
// command), "latepage=N" (to the first request for page N), "latereply=K"
// (the K-th frame reply of any kind, counting from 0). "needspause": a
// request that arrives less than 50 ms after the last reply byte gets no
// reply. "noackfrom=K": the recorder stops answering at list or table
// frame K (counting from 0 every frame the lists take: uploads, clears,
// erases) and answers nothing after it. Model 2050 also takes "nowzws" (no handshake reply) and "badecho"
// (every echo wrong), and applies "corrupt" and "corruptblock=N" to its
// check bytes and records; the late-once faults and "needspause" are the
// frame models' only.
bool ApplyFault(RecorderFaults& faults, const std::string& name);
// Those names as one line of text, for usage messages.
const char* FaultNames();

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
    // Time `count` bytes take on the line, rounded up to whole microseconds.
    uint64_t LineMicros(size_t count) const;

    // Line-paced mode, off by default, for serving the simulator on a
    // real-time link that delivers the host's bytes at once (a pty): a
    // request counts as arriving one line time of its own length after it
    // came in, its reply follows with no reply delay, and reply byte k is
    // due k + 1 exact byte times after the reply starts (no rounding of the
    // byte time adds up over a long reply). Switching it on sets
    // Faults().replyDelayMs to 0, so a fault applied afterwards ("late")
    // still delays replies. Wake-up bytes keep their arrival times.
    void SetLinePaced(bool paced);
    bool LinePaced() const { return linePaced_; }

    int Model() const { return model_; }
    bool Awake() const { return awake_; }
    bool Opened() const { return opened_; }
    RecorderFaults& Faults() { return faults_; }
    // Every well-formed frame received, in order, and how many wake-up bytes came.
    const std::vector<std::vector<uint8_t>>& ReceivedFrames() const { return frames_; }
    long WakeBytesSeen() const { return wakeBytes_; }

    // True when the model only answers after a wake-up sequence.
    static bool NeedsWakeUp(int model);

    // Record blocks: each entry is the record area of one block (the
    // simulator frames it). Backup blocks are served on the backup requests;
    // page records (20 bytes each) on page requests.
    void SetBlocks(std::vector<std::vector<uint8_t>> blocks) { blocks_ = std::move(blocks); }
    void SetBackupBlocks(std::vector<std::vector<uint8_t>> blocks) { backupBlocks_ = std::move(blocks); }
    void SetPageRecords(std::vector<std::vector<uint8_t>> records) { pageRecords_ = std::move(records); }
    const std::vector<std::vector<uint8_t>>& Blocks() const { return blocks_; }
    const std::vector<std::vector<uint8_t>>& BackupBlocks() const { return backupBlocks_; }
    // Count of each received command byte.
    int CommandsReceived(uint8_t command) const;

    // What the recorder holds besides its records (terminal number, clock,
    // modes, communication parameters, lists) and the settings frames it
    // answers per model: see recorder_settings.h. Tests and tools read and
    // preset it here, e.g. Settings().State().terminalNumber,
    // Settings().Clock(), Settings().FixClock({2024, 3, 15, 9, 5, 7}).
    RecorderSettings& Settings() { return settings_; }
    const RecorderSettings& Settings() const { return settings_; }
    // Model 2050's byte protocol (recorder_2050.h), which takes over Receive
    // for that model; nullptr for the frame models.
    Recorder2050* Model2050() { return model2050_.get(); }

    // The lists and tables uploaded to the recorder (sites, events, telephone
    // numbers, defects, guards, font) and the sites it collected, which it
    // serves on its site request: see recorder_lists.h. E.g.
    // Lists().State().events, Lists().SetCollectedSites({...}).
    RecorderLists& Lists() { return lists_; }
    const RecorderLists& Lists() const { return lists_; }

    // What the recorder holds (records, settings, lists), one item a line,
    // for people (tgate --dump).
    std::string Describe() const;

private:
    void TakeWakeByte(uint8_t byte, uint64_t nowMicros);
    void ScanFrames(uint64_t nowMicros);
    void Handle(const std::vector<uint8_t>& frame, uint64_t nowMicros);
    void Reply(uint8_t command, const std::vector<uint8_t>& payload, uint64_t nowMicros);
    // Answers the request `requestCommand` with `replyCommand`.
    void ReplyAs(uint8_t replyCommand, uint8_t requestCommand, const std::vector<uint8_t>& payload,
                 uint64_t nowMicros);
    // Queues a reply frame: its first byte follows `nowMicros` by the reply
    // delay (and 1100 ms more when a late-once fault picks it), and never
    // comes before the previous reply's last byte.
    void SendFrame(std::vector<uint8_t> frame, uint64_t nowMicros);
    // Whether a late-once fault picks the reply to this request (and spends it).
    bool PicksLateOnce(uint8_t command, const std::vector<uint8_t>& frame, size_t length);
    // A request for one page of records (model 1107: 0x05 with the page number).
    bool IsPageRequest(uint8_t command, size_t length) const;
    // `finalAcknowledge`: the upload ends with one more acknowledge frame
    // whatever the model's record download does.
    void StartUpload(const std::vector<std::vector<uint8_t>>* blocks, uint8_t countCommand,
                     uint8_t blockCommand, uint64_t nowMicros, bool finalAcknowledge = false);
    void SendBlock(size_t index, uint64_t nowMicros);
    void Acknowledge(uint64_t nowMicros);

    int model_;
    uint32_t baud_;
    uint64_t byteMicros_;
    bool linePaced_ = false;
    RecorderFaults faults_;
    bool awake_;
    bool opened_ = false;
    std::vector<uint8_t> input_;
    // Current run of wake-up bytes.
    long runLength_ = 0;
    uint64_t runStartMicros_ = 0;
    long wakeBytes_ = 0;

    using PendingByte = TimedByte;  // shared with the model 2050 engine
    std::deque<PendingByte> pending_;
    std::vector<std::vector<uint8_t>> frames_;

    const RecorderProfile& profile_;
    std::vector<std::vector<uint8_t>> blocks_;
    std::vector<std::vector<uint8_t>> backupBlocks_;
    std::vector<std::vector<uint8_t>> pageRecords_;
    // The upload in progress: which list, its block command, the next block.
    const std::vector<std::vector<uint8_t>>* upload_ = nullptr;
    uint8_t uploadCommand_ = 0;
    size_t nextBlock_ = 0;
    bool uploadNeedsFinalAck_ = false;
    std::vector<bool> blockSentBefore_;
    // Late-once faults: which requests have been answered before, how many
    // frame replies went out, and whether the reply now being made is late.
    bool openAnswered_ = false;
    bool countAnswered_ = false;
    std::vector<bool> pageAnswered_ = std::vector<bool>(256, false);
    long repliesSent_ = 0;
    // "noackfrom": list and table frames seen, and whether answering stopped.
    int listFrames_ = 0;
    bool stoppedAnswering_ = false;
    bool replyLateOnce_ = false;
    // When the last reply byte is due (for "needspause"), once there was one.
    bool replied_ = false;
    uint64_t lastReplyEndMicros_ = 0;
    RecorderSettings settings_;
    RecorderLists lists_;
    std::unique_ptr<Recorder2050> model2050_;  // set for model 2050 only
};

}  // namespace sim
