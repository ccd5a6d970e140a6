// The simulated model-2050 recorder: its byte protocol, byte for byte, with
// the echo first and the reply after it, and the times the bytes are due.
// Requests are built here from the protocol's own rule (L + data + K add up
// to FF - C), not by the bridge, so both sides are checked on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/fake_clock.h"
#include "sim/recorder/record_file.h"
#include "sim/recorder/recorder_sim.h"
#include "sim/recorder/sim_serial.h"

namespace {

using Bytes = std::vector<uint8_t>;
using sim::Recorder2050;

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }
std::vector<Bytes> Then(std::vector<Bytes> first, const std::vector<Bytes>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// C, FF - C, L, data (L - 1 bytes), K with L + data + K = FF - C (mod 256).
Bytes Frame(uint8_t command, const Bytes& data = {}) {
    const uint8_t length = static_cast<uint8_t>(data.size() + 1);
    Bytes f = {command, static_cast<uint8_t>(0xFF - command), length};
    unsigned sum = length;
    for (uint8_t b : data) sum += b;
    f.insert(f.end(), data.begin(), data.end());
    f.push_back(static_cast<uint8_t>(0xFF - command - sum));
    return f;
}

const Bytes kReadNumber = {0x15, 0xEA, 0x01, 0xE9};
const Bytes kErase = {0x55, 0xAA, 0x01, 0xA9};
const Bytes kReadRecords = {0x25, 0xDA, 0x01, 0xD9};
const Bytes kReadText = {0xB5, 0x4A, 0x01, 0x49};
const Bytes kSet876503 = {0x45, 0xBA, 0x04, 0x03, 0x65, 0x87, 0xC7};
const Bytes kSet20080301 = {0x35, 0xCA, 0x07, 0x08, 0x03, 0x01, 0x09, 0x05, 0x07, 0xA2};
const Bytes kWzws = Text("WZWS");

// Two records as a record file holds them: one of 12 bytes (the check byte
// is added), one of 13 bytes (sent as it stands), and how they go out.
const char kTwoRecords[] =
    "# 2008-03-01 09:05:07, tag 112233445566\n"
    "08 03 01 09 05 07 11 22 33 44 55 66\n"
    "260612080000 000000ABCDEF 52\n";
const Bytes kRecord0 = {0x08, 0x03, 0x01, 0x09, 0x05, 0x07, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x79};
const Bytes kRecord1 = {0x26, 0x06, 0x12, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0xAB, 0xCD, 0xEF, 0x52};

Bytes Bad(Bytes record) {  // the same record with its bytes adding up to FE
    --record.back();
    return record;
}

void LoadTwoRecords(sim::RecorderSimulator& recorder) {
    std::string error;
    auto file = sim::ParseRecordText(kTwoRecords, &error);
    ASSERT_TRUE(file) << error;
    recorder.SetBlocks(file->blocks);
}

// One write of the host, arriving (its last byte) at `atMicros`.
struct Write {
    uint64_t atMicros;
    Bytes bytes;
};

// Feeds the writes in order, each after the recorder's bytes due by then
// were taken (as a port delivers them), and returns everything it sent.
Bytes Converse(sim::RecorderSimulator& recorder, const std::vector<Write>& writes) {
    Bytes got;
    for (const Write& w : writes) {
        while (recorder.HasPending() && recorder.NextDueMicros() <= w.atMicros) got.push_back(recorder.TakeNext());
        recorder.Receive(w.bytes.data(), w.bytes.size(), w.atMicros);
    }
    while (recorder.HasPending()) got.push_back(recorder.TakeNext());
    return got;
}

// Writes a second apart: every reply is out before the next write.
std::vector<Write> Spaced(const std::vector<Bytes>& writes) {
    std::vector<Write> out;
    uint64_t at = 1000000;
    for (const Bytes& w : writes) {
        out.push_back({at, w});
        at += 1000000;
    }
    return out;
}

// What a recorder with the echo intact sends back for `writes` and `replies`
// (one reply per write, empty for none).
Bytes EchoedWith(const std::vector<Bytes>& writes, const std::vector<Bytes>& replies) {
    Bytes out;
    for (size_t i = 0; i < writes.size(); ++i) out = Cat({out, writes[i], i < replies.size() ? replies[i] : Bytes{}});
    return out;
}

Bytes ParameterReply(const std::string& text) {
    Bytes reply = Text(text);
    reply.resize(Recorder2050::kParameterReplyLength, 0);
    return reply;
}

TEST(Recorder2050Test, FramesBuiltByTheRuleAreTheProtocolsOwn) {
    EXPECT_EQ(Frame(0x15), kReadNumber);
    EXPECT_EQ(Frame(0x55), kErase);
    EXPECT_EQ(Frame(0x25), kReadRecords);
    EXPECT_EQ(Frame(0xB5), kReadText);
    EXPECT_EQ(Frame(0x45, {0x03, 0x65, 0x87}), kSet876503);
    EXPECT_EQ(Frame(0x35, {0x08, 0x03, 0x01, 0x09, 0x05, 0x07}), kSet20080301);
}

// Each request on its own to a fresh recorder (terminal number 1234, two
// records): the echo of every byte, then the reply.
TEST(Recorder2050Test, EchoesEveryByteThenAnswers) {
    struct Case {
        const char* what;
        std::vector<Bytes> writes;
        std::vector<Bytes> replies;  // after the echo of each write
    };
    const Case cases[] = {
        {"a lone 55 is the handshake", {{0x55}}, {kWzws}},
        {"E5 confirms it: echo only", {{0x55}, {0xE5}}, {kWzws, {}}},
        {"read terminal number 1234: BCD high pair first, sum FF", {kReadNumber}, {{0x00, 0x12, 0x34, 0xB9}}},
        {"set terminal number", {kSet876503}, {{0x00}}},
        {"set terminal number, a digit above 9", {Frame(0x45, {0x0A, 0x00, 0x00})}, {{0x01}}},
        {"set terminal number, two bytes only", {Frame(0x45, {0x03, 0x65})}, {{0x01}}},
        {"erase", {kErase}, {{0x00}}},
        {"set the clock", {kSet20080301}, {{0x00}}},
        {"set the clock to 2009-02-29", {Frame(0x35, {0x09, 0x02, 0x29, 0x00, 0x00, 0x00})}, {{0x01}}},
        {"set the clock, an hour of 24", {Frame(0x35, {0x09, 0x02, 0x28, 0x24, 0x00, 0x00})}, {{0x01}}},
        {"read records: lo hi k", {kReadRecords}, {{0x02, 0x00, 0xFD}}},
        {"set parameter text", {Frame(0xA5, Text("ABC"))}, {{0x00}}},
        {"read parameter text: text, zero bytes, 64 in all", {kReadText}, {ParameterReply("SIM2050")}},
        {"a wrong check byte: echo only", {{0x15, 0xEA, 0x01, 0xE8}}, {{}}},
        {"a command it does not know: echo only", {Frame(0x65)}, {{}}},
        {"a length of 0 is no command", {{0x15, 0xEA, 0x00, 0x15, 0xEA, 0x01, 0xE9}}, {{0x00, 0x12, 0x34, 0xB9}}},
        {"a wrong second byte starts over", {{0x15, 0xEB, 0x15, 0xEA, 0x01, 0xE9}}, {{0x00, 0x12, 0x34, 0xB9}}},
        {"55 inside a command is data", {Frame(0x45, {0x55, 0x55, 0x55}), kReadNumber},
         {{0x00}, {0x55, 0x55, 0x55, 0x00}}},
        {"a command cut off is dropped after 100 ms", {{0x15, 0xEA}, kReadNumber}, {{}, {0x00, 0x12, 0x34, 0xB9}}},
        {"the handshake before a command", {{0x55}, {0xE5}, kReadNumber}, {kWzws, {}, {0x00, 0x12, 0x34, 0xB9}}},
    };
    for (const Case& c : cases) {
        sim::RecorderSimulator recorder(Recorder2050::kModel, Recorder2050::kBaud);
        LoadTwoRecords(recorder);
        EXPECT_EQ(Converse(recorder, Spaced(c.writes)), EchoedWith(c.writes, c.replies)) << c.what;
    }
}

// The 55 that begins the erase command against the lone 55 of the handshake:
// an AA within the quiet time after it makes the erase, and takes back the
// "WZWS" already queued; later, the handshake stands.
TEST(Recorder2050Test, TellsTheEraseFromTheHandshake) {
    const uint64_t t = 1000000;
    const uint64_t byte = 521;  // 10 bits at 19200 baud, rounded up
    struct Case {
        const char* what;
        std::vector<Write> writes;
        Bytes sent;
        size_t recordsLeft;
        int handshakes;
    };
    const Case cases[] = {
        {"in one write", {{t, kErase}}, Cat({kErase, {0x00}}), 0, 0},
        {"55, then AA 01 A9 a byte time later", {{t, {0x55}}, {t + 3 * byte, {0xAA, 0x01, 0xA9}}},
         Cat({kErase, {0x00}}), 0, 0},
        {"55, then AA 01 A9 just inside the quiet time",
         {{t, {0x55}}, {t + Recorder2050::kHandshakeQuietMicros - 1 + 2 * byte, {0xAA, 0x01, 0xA9}}},
         Cat({kErase, {0x00}}), 0, 0},
        {"55, then AA at the end of the quiet time: the handshake, its reply after the AA's echo",
         {{t, {0x55}}, {t + Recorder2050::kHandshakeQuietMicros + 2 * byte, {0xAA, 0x01, 0xA9}}},
         Cat({{0x55, 0xAA}, kWzws, {0x01, 0xA9}}), 2, 1},
        {"55, then AA 01 A9 after the reply: a handshake and noise",
         {{t, {0x55}}, {t + 50000, {0xAA, 0x01, 0xA9}}}, Cat({{0x55}, kWzws, {0xAA, 0x01, 0xA9}}), 2, 1},
        {"55 then E5 at once: the handshake, confirmed", {{t, {0x55, 0xE5}}}, {0x55, 0xE5, 'W', 'Z', 'W', 'S'}, 2, 1},
        {"the host's handshake, then its erase", {{t, {0x55}}, {t + 100000, {0xE5}}, {t + 200000, kErase}},
         Cat({{0x55}, kWzws, {0xE5}, kErase, {0x00}}), 0, 1},
    };
    for (const Case& c : cases) {
        sim::RecorderSimulator recorder(Recorder2050::kModel, Recorder2050::kBaud);
        LoadTwoRecords(recorder);
        EXPECT_EQ(Converse(recorder, c.writes), c.sent) << c.what;
        EXPECT_EQ(recorder.Blocks().size(), c.recordsLeft) << c.what;
        EXPECT_EQ(recorder.Model2050()->Handshakes(), c.handshakes) << c.what;
    }
}

TEST(Recorder2050Test, KeepsWhatIsWrittenAndReadsItBack) {
    sim::RecorderSimulator recorder(Recorder2050::kModel, Recorder2050::kBaud);
    LoadTwoRecords(recorder);
    const std::vector<Bytes> writes = {kSet876503,   kReadNumber,          kSet20080301, Frame(0xA5, Text("GATE 7")),
                                       kReadText,    Frame(0xA5, Text("")), kReadText,    kErase,
                                       kReadRecords, {0x00}};
    const std::vector<Bytes> replies = {{0x00},
                                        {0x87, 0x65, 0x03, 0x10},
                                        {0x00},
                                        {0x00},
                                        ParameterReply("GATE 7"),
                                        {0x00},
                                        ParameterReply(""),
                                        {0x00},
                                        {0x00, 0x00, 0xFF},
                                        {}};  // no download after a count of 0: a 00 is just echoed
    const std::vector<Write> timed = Spaced(writes);
    EXPECT_EQ(Converse(recorder, timed), EchoedWith(writes, replies));
    EXPECT_EQ(recorder.Settings().State().terminalNumber, 876503);
    // The clock was set at the arrival of its frame's last byte and runs on.
    const uint64_t setAt = timed[2].atMicros;
    EXPECT_EQ(recorder.Settings().ClockAt(setAt), (sim::ClockFields{2008, 3, 1, 9, 5, 7}));
    EXPECT_EQ(recorder.Settings().ClockAt(setAt + 61000000), (sim::ClockFields{2008, 3, 1, 9, 6, 8}));
    EXPECT_EQ(recorder.Model2050()->ParameterText(), "");
    EXPECT_TRUE(recorder.Blocks().empty());
    EXPECT_EQ(recorder.Model2050()->Frames().size(), 9u);
    EXPECT_EQ(recorder.Model2050()->RejectedFrames(), 0);
}

TEST(Recorder2050Test, TerminalNumbersAsBcd) {
    struct Case {
        int64_t number;
        Bytes reply;  // to the read
    };
    const Case cases[] = {
        {0, {0x00, 0x00, 0x00, 0xFF}},
        {5, {0x00, 0x00, 0x05, 0xFA}},
        {999999, {0x99, 0x99, 0x99, 0x34}},
        {1234567, {0x23, 0x45, 0x67, 0x30}},  // only six digits fit
    };
    for (const Case& c : cases) {
        sim::RecorderSimulator recorder(Recorder2050::kModel, Recorder2050::kBaud);
        recorder.Settings().State().terminalNumber = c.number;
        EXPECT_EQ(Converse(recorder, Spaced({kReadNumber})), Cat({kReadNumber, c.reply})) << c.number;
    }
}

// The download as the host runs it: the count, a 00 (echoed) that brings the
// first record, and after each record a 00 (echoed) that brings the next;
// the 00 after the last record gets its echo alone.
TEST(Recorder2050Test, ServesTheRecordsOneAcknowledgeAtATime) {
    struct Case {
        const char* what;
        std::vector<std::string> faults;
        std::vector<Bytes> writes;
        std::vector<Bytes> replies;
    };
    const std::vector<Bytes> download = {kReadRecords, {0x00}, {0x00}, {0x00}};
    const Case cases[] = {
        {"two records", {}, download, {{0x02, 0x00, 0xFD}, kRecord0, kRecord1, {}}},
        {"idle again after it", {}, Then(download, {kReadNumber}),
         {{0x02, 0x00, 0xFD}, kRecord0, kRecord1, {}, {0x00, 0x12, 0x34, 0xB9}}},
        {"a second download serves them again", {}, Then(download, download),
         {{0x02, 0x00, 0xFD}, kRecord0, kRecord1, {}, {0x02, 0x00, 0xFD}, kRecord0, kRecord1, {}}},
        {"the host gives up after the count and shakes hands", {}, {kReadRecords, {0x55}},
         {{0x02, 0x00, 0xFD}, kWzws}},
        {"the host gives up after a record and reads the number", {}, {kReadRecords, {0x00}, kReadNumber},
         {{0x02, 0x00, 0xFD}, kRecord0, {0x00, 0x12, 0x34, 0xB9}}},
        {"corrupt: every check byte one less", {"corrupt"}, download,
         {{0x02, 0x00, 0xFC}, Bad(kRecord0), Bad(kRecord1), {}}},
        {"corruptblock=1: the second record only", {"corruptblock=1"}, download,
         {{0x02, 0x00, 0xFD}, kRecord0, Bad(kRecord1), {}}},
    };
    for (const Case& c : cases) {
        sim::RecorderSimulator recorder(Recorder2050::kModel, Recorder2050::kBaud);
        LoadTwoRecords(recorder);
        for (const std::string& f : c.faults) ASSERT_TRUE(sim::ApplyFault(recorder.Faults(), f)) << f;
        EXPECT_EQ(Converse(recorder, Spaced(c.writes)), EchoedWith(c.writes, c.replies)) << c.what;
        EXPECT_EQ(recorder.Blocks().size(), 2u) << c.what;  // reading does not erase
    }
}

TEST(Recorder2050Test, FaultsChangeWhatItSends) {
    struct Case {
        const char* what;
        std::vector<std::string> faults;
        std::vector<Bytes> writes;
        Bytes sent;
    };
    const Case cases[] = {
        {"nowzws: the handshake is echoed, never answered", {"nowzws"}, {{0x55}, {0xE5}}, {0x55, 0xE5}},
        {"nowzws: the commands still work", {"nowzws"}, {kReadNumber}, Cat({kReadNumber, {0x00, 0x12, 0x34, 0xB9}})},
        {"badecho: every echo is the byte's complement", {"badecho"}, {{0x55}, kReadNumber},
         Cat({{0xAA}, kWzws, {0xEA, 0x15, 0xFE, 0x16}, {0x00, 0x12, 0x34, 0xB9}})},
        {"badecho: the erase still goes through", {"badecho"}, {kErase}, {0xAA, 0x55, 0xFE, 0x56, 0x00}},
        {"corrupt: the terminal number's check byte", {"corrupt"}, {kReadNumber},
         Cat({kReadNumber, {0x00, 0x12, 0x34, 0xB8}})},
        {"corrupt: status bytes have no check byte", {"corrupt"}, {kSet876503}, Cat({kSet876503, {0x00}})},
        {"silent: nothing at all", {"silent"}, {{0x55}, {0xE5}, kReadNumber, kReadRecords, {0x00}}, {}},
        {"drop: nothing at all", {"drop"}, {{0x55}, kReadNumber}, {}},
    };
    for (const Case& c : cases) {
        sim::RecorderSimulator recorder(Recorder2050::kModel, Recorder2050::kBaud);
        LoadTwoRecords(recorder);
        for (const std::string& f : c.faults) ASSERT_TRUE(sim::ApplyFault(recorder.Faults(), f)) << f;
        EXPECT_EQ(Converse(recorder, Spaced(c.writes)), c.sent) << c.what;
    }
}

TEST(Recorder2050Test, SilentStillTakesCommands) {
    sim::RecorderSimulator recorder(Recorder2050::kModel, Recorder2050::kBaud);
    LoadTwoRecords(recorder);
    ASSERT_TRUE(sim::ApplyFault(recorder.Faults(), "silent"));
    EXPECT_EQ(Converse(recorder, Spaced({kSet876503, kErase})), Bytes{});
    EXPECT_EQ(recorder.Settings().State().terminalNumber, 876503);
    EXPECT_TRUE(recorder.Blocks().empty());
}

TEST(Recorder2050Test, RecordFileEntriesOnTheLine) {
    struct Case {
        const char* what;
        Bytes entry;
        Bytes sent;
    };
    const Case cases[] = {
        {"12 bytes: the check byte added", Bytes(kRecord0.begin(), kRecord0.end() - 1), kRecord0},
        {"13 bytes: as they stand", kRecord1, kRecord1},
        {"13 bytes with a wrong check byte: kept", Bad(kRecord1), Bad(kRecord1)},
        {"fewer: padded with 00", {0x08, 0x03}, {0x08, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF4}},
        {"none", {}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF}},
        {"more than 13: the first 12 and a check byte", Cat({kRecord0, {0x99}}), kRecord0},
    };
    for (const Case& c : cases) EXPECT_EQ(Recorder2050::WireRecord(c.entry), c.sent) << c.what;
}

// When each byte is due: an echo one byte time after its byte arrived, a
// reply the reply delay after the request's last byte, a byte time apart.
TEST(Recorder2050Test, TimesEchoesAndReplies) {
    const uint64_t t = 1000000;
    struct Timed {
        uint64_t dueMicros;
        uint8_t byte;
        bool operator==(const Timed& o) const { return dueMicros == o.dueMicros && byte == o.byte; }
    };
    struct Case {
        const char* what;
        std::vector<std::string> faults;
        bool paced;
        Bytes write;  // arriving at t
        std::vector<Timed> sent;
    };
    // 19200 baud: k bytes take ceil(k * 10 / 19200 s).
    const uint64_t b1 = 521, b2 = 1042, b3 = 1563, b4 = 2084;
    const uint64_t reply = 5000;  // the default reply delay
    const Case cases[] = {
        {"a lone 55: WZWS after the quiet time", {}, false, {0x55},
         {{t + b1, 0x55}, {t + 15000 + b1, 'W'}, {t + 15000 + b2, 'Z'}, {t + 15000 + b3, 'W'}, {t + 15000 + b4, 'S'}}},
        {"read terminal number: the echo spread over the request", {}, false, kReadNumber,
         {{t - b3 + b1, 0x15}, {t - b2 + b1, 0xEA}, {t - b1 + b1, 0x01}, {t + b1, 0xE9},
          {t + reply + b1, 0x00}, {t + reply + b2, 0x12}, {t + reply + b3, 0x34}, {t + reply + b4, 0xB9}}},
        {"late: the reply 1500 ms on, the echo as ever", {"late"}, false, {0x15, 0xEA, 0x01, 0xE9},
         {{t - b3 + b1, 0x15}, {t - b2 + b1, 0xEA}, {t, 0x01}, {t + b1, 0xE9}, {t + 1500000 + b1, 0x00},
          {t + 1500000 + b2, 0x12}, {t + 1500000 + b3, 0x34}, {t + 1500000 + b4, 0xB9}}},
        {"the parameter text's status 100 ms after the request", {}, false, Frame(0xA5, {}),
         {{t - b3 + b1, 0xA5}, {t - b2 + b1, 0x5A}, {t - b1 + b1, 0x01}, {t + b1, 0x59},
          {t + 100000 + reply + b1, 0x00}}},
        {"paced: the request arrives over the line, the reply at once", {}, true, kReadNumber,
         {{t + b2, 0x15}, {t + b3, 0xEA}, {t + b4, 0x01}, {t + 2605, 0xE9},
          {t + 2605 + b1, 0x00}, {t + 2605 + b2, 0x12}, {t + 2605 + b3, 0x34}, {t + 2605 + b4, 0xB9}}},
    };
    for (const Case& c : cases) {
        sim::RecorderSimulator recorder(Recorder2050::kModel, Recorder2050::kBaud);
        if (c.paced) recorder.SetLinePaced(true);
        for (const std::string& f : c.faults) ASSERT_TRUE(sim::ApplyFault(recorder.Faults(), f)) << f;
        recorder.Receive(c.write.data(), c.write.size(), t);
        std::vector<Timed> sent;
        while (recorder.HasPending()) {
            const uint64_t due = recorder.NextDueMicros();
            sent.push_back({due, recorder.TakeNext()});
        }
        ASSERT_EQ(sent.size(), c.sent.size()) << c.what;
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].dueMicros, c.sent[i].dueMicros) << c.what << ", byte " << i;
            EXPECT_EQ(sent[i].byte, c.sent[i].byte) << c.what << ", byte " << i;
        }
    }
}

// The whole conversation over the in-process port on virtual time, with the
// host's port timeouts (10 ms between bytes, 1 ms a byte plus 500 ms) and its
// read windows: every read the host makes is met in time.
class Recorder2050PortTest : public ::testing::Test {
protected:
    Recorder2050PortTest() : recorder(Recorder2050::kModel, Recorder2050::kBaud), port(recorder, clock) {
        port.SetTimeouts({10, 1, 500, 1, 100});
        LoadTwoRecords(recorder);
    }

    void Send(const Bytes& bytes) {
        const int count = static_cast<int>(bytes.size());
        ASSERT_EQ(port.Write(bytes.data(), count), count);
    }
    // Reads until `count` bytes came or `windowMs` passed.
    Bytes ReadWithin(size_t count, uint64_t windowMs) {
        const uint64_t end = clock.Micros() + windowMs * 1000;
        Bytes got;
        while (got.size() < count && clock.Micros() <= end) {
            uint8_t buffer[64];
            const int n = port.Read(buffer, static_cast<int>(std::min<size_t>(count - got.size(), sizeof buffer)));
            got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }
    // Write, then the echo within 2 s.
    void SendEchoed(const Bytes& bytes) {
        Send(bytes);
        EXPECT_EQ(ReadWithin(bytes.size(), 2000), bytes);
    }
    void Handshake() {
        Send({0x55});
        Bytes seen;
        const uint64_t end = clock.Micros() + 6000000;
        while (clock.Micros() <= end && std::string(seen.begin(), seen.end()).find("WZWS") == std::string::npos) {
            seen = Cat({seen, ReadWithin(1, 6000)});
        }
        EXPECT_EQ(seen, Cat({{0x55}, kWzws}));
        SendEchoed({0xE5});
    }

    platform::FakeClock clock;
    sim::RecorderSimulator recorder;
    sim::SimSerialPort port;
};

TEST_F(Recorder2050PortTest, DownloadsWithinTheHostsWindows) {
    Handshake();
    SendEchoed(kReadNumber);
    EXPECT_EQ(ReadWithin(4, 100), (Bytes{0x00, 0x12, 0x34, 0xB9}));
    Handshake();
    Send(kReadRecords);
    EXPECT_EQ(ReadWithin(4, 2000), kReadRecords);
    EXPECT_EQ(ReadWithin(3, 100), (Bytes{0x02, 0x00, 0xFD}));
    Send({0x00});
    EXPECT_EQ(ReadWithin(1, 100), Bytes{0x00});
    for (const Bytes& record : {kRecord0, kRecord1}) {
        EXPECT_EQ(ReadWithin(13, 100), record);
        Send({0x00});
        EXPECT_EQ(ReadWithin(1, 2000), Bytes{0x00});
    }
    EXPECT_FALSE(recorder.HasPending());
    EXPECT_LT(clock.Micros(), 200000u);
}

TEST_F(Recorder2050PortTest, SetsAndErasesWithinTheHostsWindows) {
    Handshake();
    SendEchoed(kSet876503);
    EXPECT_EQ(ReadWithin(1, 100), Bytes{0x00});
    Handshake();
    SendEchoed(kSet20080301);
    EXPECT_EQ(ReadWithin(1, 100), Bytes{0x00});
    Handshake();
    Send(kErase);
    EXPECT_EQ(ReadWithin(4, 2000), kErase);
    EXPECT_EQ(ReadWithin(1, 100), Bytes{0x00});
    Handshake();
    SendEchoed(Frame(0xA5, Text("NORTH GATE")));
    clock.Advance(500000);  // the host waits 500 ms, then reads one byte
    EXPECT_EQ(ReadWithin(1, 501), Bytes{0x00});
    Handshake();
    SendEchoed(kReadText);
    EXPECT_EQ(ReadWithin(64, 100), ParameterReply("NORTH GATE"));
    EXPECT_EQ(recorder.Settings().State().terminalNumber, 876503);
    EXPECT_TRUE(recorder.Blocks().empty());
    EXPECT_EQ(recorder.Model2050()->Handshakes(), 5);
}

}  // namespace
