// Model 2050's recorder: no frames of the other models, but a short byte
// protocol of its own at 19200 baud. Like RecorderSimulator it is a pure
// state machine over (bytes in, time); RecorderSimulator(2050) hands every
// received byte to it and the reply bytes go to the simulator's own pending
// queue, so the in-process port (sim_serial.h) and the pty server
// (pty_server.h) carry it unchanged.
//
// Host to recorder (every byte is echoed as it arrives, before any reply):
//
//   55                       alone, then a quiet line: handshake  -> "WZWS"
//   E5                       confirms the handshake                -> echo only
//   C  FF-C  L  D1..D(L-1)  K       a command; L + D + K = FF - C (mod 256)
//
//   15 EA 01 E9                    read terminal number -> b0 b1 b2 b3
//                                  (packed BCD, high pair first; b0..b3 add up to FF)
//   45 BA 04 d0 d1 d2 K            set terminal number (packed BCD, low pair first) -> 00
//   55 AA 01 A9                    erase the records -> 00
//   35 CA 07 YY MM DD hh mm ss K   set the clock (packed BCD, year mod 100) -> 00
//   25 DA 01 D9                    read records -> lo hi k (lo + hi + k = FF), count hi*256+lo;
//                                  then each 00 from the host is echoed and answered
//                                  with the next record, the 00 after the last one
//                                  with its echo alone
//   A5 5A L text K                 set parameter text -> 00, kParameterStoreMicros later
//   B5 4A 01 49                    read parameter text -> the text, then zero bytes,
//                                  kParameterReplyLength bytes in all
//
// A record on the line is 13 bytes: date and time (6 packed BCD bytes: year
// mod 100, month, day, hour, minute, second), the 6-byte tag id, and a check
// byte making all 13 add up to FF.
//
// Odd cases, as this recorder takes them:
//   - 55 is both the handshake and the erase command's first byte. A 55 that
//     arrives while idle is echoed and answered with "WZWS" once the line has
//     stayed quiet for kHandshakeQuietMicros; an AA arriving before that makes
//     it the erase command and takes the queued "WZWS" back.
//   - A command whose check byte is wrong is echoed and otherwise ignored; so
//     is one whose bytes stop for longer than kCommandGapMicros (the next
//     byte starts afresh).
//   - A second byte that is not FF - C drops the command begun and starts
//     over with that byte.
//   - A command with the right check byte but contents it cannot take (a
//     terminal number or time that is not BCD, no date, a wrong data length)
//     is answered with status 01 and changes nothing.
//   - During a record download any byte other than 00 ends the download and
//     is taken as the start of something new.
//   - Commands it does not know are echoed and left unanswered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace sim {

struct RecorderFaults;
class RecorderSettings;

// One byte the recorder sends and the time it is due at the host.
struct TimedByte {
    uint64_t dueMicros;
    uint8_t byte;
};

class Recorder2050 {
public:
    static constexpr int kModel = 2050;
    static constexpr uint32_t kBaud = 19200;
    // How long a lone 55 waits for an AA before it counts as the handshake.
    static constexpr uint64_t kHandshakeQuietMicros = 10000;
    // A command whose next byte is longer in coming than this is dropped.
    static constexpr uint64_t kCommandGapMicros = 100000;
    // How long storing a parameter text takes before the status byte.
    static constexpr uint64_t kParameterStoreMicros = 100000;
    // The parameter text reply: the text, then zero bytes up to this length.
    static constexpr size_t kParameterReplyLength = 64;
    static constexpr size_t kRecordSize = 13;

    // Nothing is copied: the terminal number and the clock are the ones in
    // `settings`' state, the records are `records` (record file entries, see
    // WireRecord; erasing clears it), `faults` is read at every byte, and
    // reply bytes are appended to `out` in due order. All must outlive the
    // engine. Faults it honours: silent (sends nothing at all, echo
    // included, but still takes commands), replyDelayMs (before each reply;
    // echoes are never delayed), noHandshakeReply, badEcho, corruptChecksum
    // (every check byte it sends is one less, so the sum comes to FE) and
    // corruptBlock (record N only, counted from 0).
    Recorder2050(RecorderSettings& settings, std::vector<std::vector<uint8_t>>& records,
                 const RecorderFaults& faults, std::deque<TimedByte>& out, uint32_t baud = kBaud);

    // Bytes the host sent. Not `linePaced`: the last of them arrived at
    // `nowMicros`, those before it one byte time apart before it. Paced (a
    // link that delivers a whole write at once): byte i counts as arriving
    // i + 1 byte times after `nowMicros`, as it would on the line.
    void Receive(const uint8_t* bytes, size_t count, uint64_t nowMicros, bool linePaced);

    // The parameter text the A5 command stores and B5 reads ("SIM2050" at first).
    const std::string& ParameterText() const { return parameterText_; }
    void SetParameterText(std::string text) { parameterText_ = std::move(text); }

    // Every complete command frame received, in order, its check byte right
    // or not; how many of them had a wrong check byte; how many lone 55s were
    // taken as a handshake.
    const std::vector<std::vector<uint8_t>>& Frames() const { return frames_; }
    int RejectedFrames() const { return rejectedFrames_; }
    int Handshakes() const { return handshakes_; }

    // The 13 bytes a record file entry is sent as: an entry of exactly 13
    // bytes as it stands (so a file can hold a wrong check byte); any other
    // entry's first 12 bytes (padded with 00 when shorter) and the check byte
    // that makes the 13 add up to FF.
    static std::vector<uint8_t> WireRecord(const std::vector<uint8_t>& entry);

    // Time `count` bytes take on the line, rounded up to whole microseconds.
    uint64_t LineMicros(size_t count) const;

private:
    enum class Stage {
        kIdle,     // between commands
        kCommand,  // collecting a command frame in `frame_`
        kUpload,   // a download: each 00 asks for the next record
    };

    void Take(uint8_t byte, uint64_t atMicros);
    void Process(uint8_t byte, uint64_t atMicros);
    void Handle(const std::vector<uint8_t>& frame, uint64_t atMicros);
    void StartHandshake(uint64_t atMicros);
    void SendHandshakeReply(uint64_t atMicros);
    void TakeBackHandshake();
    void Echo(uint8_t byte, uint64_t atMicros);
    // A reply, starting the reply delay after `atMicros`.
    void Reply(std::vector<uint8_t> bytes, uint64_t atMicros);
    // Queues `bytes`, the first starting at `startMicros` or once the line is free.
    void Send(const std::vector<uint8_t>& bytes, uint64_t startMicros);
    std::vector<uint8_t> TerminalNumberReply() const;
    std::vector<uint8_t> CountReply(size_t count) const;
    uint8_t StatusOfTerminalNumber(const std::vector<uint8_t>& data);
    uint8_t StatusOfClock(const std::vector<uint8_t>& data, uint64_t atMicros);
    uint8_t CheckFault() const;

    RecorderSettings& settings_;
    std::vector<std::vector<uint8_t>>& records_;
    const RecorderFaults& faults_;
    std::deque<TimedByte>& out_;
    uint32_t baud_;

    Stage stage_ = Stage::kIdle;
    std::vector<uint8_t> frame_;
    // A lone 55 waiting to see whether AA follows.
    bool handshakeOpen_ = false;
    uint64_t handshakeAtMicros_ = 0;
    // The queued "WZWS" that an AA takes back: how many bytes, from which due time.
    size_t tentativeBytes_ = 0;
    uint64_t tentativeFromMicros_ = 0;
    uint64_t lineFreeBeforeTentative_ = 0;
    uint64_t lastByteAtMicros_ = 0;
    // When the recorder's own line is free again (the last queued byte's due time).
    uint64_t lineFreeMicros_ = 0;
    // The download: how many records it announced and the next to send.
    size_t uploadCount_ = 0;
    size_t nextRecord_ = 0;

    std::string parameterText_ = "SIM2050";
    std::vector<std::vector<uint8_t>> frames_;
    int rejectedFrames_ = 0;
    int handshakes_ = 0;
};

}  // namespace sim
