// The frame codec, Exchange and BlockRead, against a scripted serial port on
// a fake clock: exact bytes, attempts and waits.
#include <gtest/gtest.h>

#include <deque>

#include "bridge/link/frame.h"
#include "bridge/link/frame_link.h"
#include "bridge/transport/serial_transport.h"
#include "platform/fake_clock.h"
#include "tests/bridge/scripted_serial.h"

namespace {

using testing_support::Bytes;
using testing_support::PortScript;
using testing_support::ScriptedSerialSystem;

const std::vector<uint8_t> kOpen = Bytes({0xD5, 0xD5, 0x01, 0x00, 0x0A, 0x0A, 0x00, 0x0D, 0x0A});
const std::vector<uint8_t> kOpenReply = Bytes({0xD5, 0xD5, 0x01, 0x00, 0x8A, 0x8A, 0x00, 0x0D, 0x0A});
const std::vector<uint8_t> kAck = Bytes({0xD5, 0xD5, 0x01, 0x00, 0x00, 0x00, 0x00, 0x0D, 0x0A});
const std::vector<uint8_t> kRepeat = Bytes({0xD5, 0xD5, 0x01, 0x00, 0xFF, 0xFF, 0x00, 0x0D, 0x0A});

TEST(FinishFrame, AppendsSumAndCrLf) {
    uint8_t frame[16] = {0xD5, 0xD5, 0x01, 0x00, 0x0A};
    EXPECT_EQ(bridge::FinishFrame(frame, 5), 9);
    EXPECT_EQ(std::vector<uint8_t>(frame, frame + 9), kOpen);

    // The sum is 16 bits, little-endian, carries dropped.
    uint8_t big[16] = {0xD5, 0xD5, 0x04, 0x00, 0x81, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(bridge::FinishFrame(big, 8), 12);
    EXPECT_EQ(big[8], 0x7E);  // 0x81 + 3 * 0xFF = 0x37E
    EXPECT_EQ(big[9], 0x03);
}

TEST(BuildFrame, CommandPayloadSumAndCrLf) {
    EXPECT_EQ(bridge::BuildFrame(0x0A, {}), kOpen);
    // N = 4 (command and three bytes); sum 0x81 + 3 * 0xFF = 0x037E.
    EXPECT_EQ(bridge::BuildFrame(0x81, {0xFF, 0xFF, 0xFF}),
              Bytes({0xD5, 0xD5, 0x04, 0x00, 0x81, 0xFF, 0xFF, 0xFF, 0x7E, 0x03, 0x0D, 0x0A}));
    // A length past one byte: 300 payload bytes of 1, N = 301 = 0x012D; sum 0x93 + 300 = 0x01BF.
    const std::vector<uint8_t> big = bridge::BuildFrame(0x93, std::vector<uint8_t>(300, 1));
    ASSERT_EQ(big.size(), 309u);
    EXPECT_EQ(Bytes({big[0], big[1], big[2], big[3], big[4]}), Bytes({0xD5, 0xD5, 0x2D, 0x01, 0x93}));
    EXPECT_EQ(Bytes({big[305], big[306], big[307], big[308]}), Bytes({0xBF, 0x01, 0x0D, 0x0A}));
    EXPECT_EQ(bridge::CommandFrame(0xFF), (bridge::ShortFrame{0xD5, 0xD5, 0x01, 0x00, 0xFF, 0xFF, 0x00, 0x0D, 0x0A}));
}

// What the header tells a reader of a byte stream.
TEST(FrameHeader, LengthAndWholeness) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int field;       // FrameLengthField
        int length;      // FrameLengthFromHeader
        bool whole;      // HoldsWholeFrame of all the bytes
        bool mayBegin;   // MayBeginFrame of all the bytes
    };
    const Case cases[] = {
        {"open reply", kOpenReply, 1, 9, true, true},
        {"header alone", Bytes({0xD5, 0xD5, 0x01, 0x00}), 1, 9, false, true},
        {"one byte short", Bytes({0xD5, 0xD5, 0x02, 0x00, 0x81, 0x01, 0x82, 0x00, 0x0D}), 2, 10, false, true},
        {"more than announced", Bytes({0xD5, 0xD5, 0x00, 0x00, 1, 2, 3, 4, 5}), 0, 8, true, true},
        {"length field high byte", Bytes({0xD5, 0xD5, 0x00, 0x01}), 256, 264, false, true},
        {"largest length field", Bytes({0xD5, 0xD5, 0xFF, 0xFF}), 65535, 65543, false, true},
        {"no marks", Bytes({0xD4, 0xD5, 0x01, 0x00, 0x8A, 0x8A, 0x00, 0x0D, 0x0A}), 1, 0, false, false},
        {"second mark wrong", Bytes({0xD5, 0x00, 0x01, 0x00, 0x8A, 0x8A, 0x00, 0x0D, 0x0A}), 1, 0, false, false},
        {"zero", Bytes({0x00, 0x00, 0x09, 0x00, 0, 0, 0, 0, 0}), 9, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(bridge::FrameLengthField(c.bytes.data()), c.field);
        EXPECT_EQ(bridge::FrameLengthFromHeader(c.bytes.data()), c.length);
        EXPECT_EQ(bridge::HoldsWholeFrame(c.bytes.data(), c.bytes.size()), c.whole);
        EXPECT_EQ(bridge::MayBeginFrame(c.bytes.data(), c.bytes.size()), c.mayBegin);
    }
    // Fewer than 4 bytes never hold a frame; one or two marks may begin one.
    const uint8_t marks[] = {0xD5, 0xD5, 0x00};
    EXPECT_FALSE(bridge::HoldsWholeFrame(marks, 3));
    EXPECT_TRUE(bridge::MayBeginFrame(marks, 1));
    EXPECT_TRUE(bridge::MayBeginFrame(marks, 2));
    EXPECT_FALSE(bridge::MayBeginFrame(marks + 2, 1));
    EXPECT_FALSE(bridge::MayBeginFrame(marks, 0));
}

// The serial read loop's questions, answered for the recorder frame.
TEST(RecorderFraming, Answers) {
    const bridge::ReplyFraming& framing = bridge::RecorderFraming();
    EXPECT_EQ(framing.HeaderLength(), 4);
    EXPECT_EQ(framing.LengthFromHeader(kOpenReply.data()), 9);
    EXPECT_EQ(framing.LengthFromHeader(Bytes({0xAA, 0xD5, 0x01, 0x00}).data()), 0);
    EXPECT_TRUE(framing.EndsReply(kOpenReply.data(), 9));
    EXPECT_FALSE(framing.EndsReply(kOpenReply.data(), 8));
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool complete;
        bool answered;
    };
    const Case cases[] = {
        {"a whole frame", kOpenReply, true, false},
        {"a frame without its last byte", Bytes({0xD5, 0xD5, 0x01, 0x00, 0x8A, 0x8A, 0x00, 0x0D}), false, false},
        {"as many bytes as the length field", Bytes({0xD5, 0xD5, 0x05, 0x00, 0x11}), true, false},
        {"no marks, 8 + N bytes", Bytes({0x11, 0x22, 0x01, 0x00, 1, 2, 3, 4, 5}), true, false},
        {"three bytes", Bytes({0xD5, 0xD5, 0x00}), false, false},
        {"a leading zero", Bytes({0x00, 0x55}), false, true},
        {"a leading zero and a length that fits", Bytes({0x00, 0x55, 0x01, 0x00, 1, 2, 3, 4, 5}), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int count = static_cast<int>(c.bytes.size());
        EXPECT_EQ(framing.IsComplete(c.bytes.data(), count), c.complete);
        EXPECT_EQ(framing.IsAnswered(c.bytes.data(), count), c.answered);
    }
}

TEST(CheckFrame, Cases) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
    };
    const Case cases[] = {
        {"open reply", kOpenReply, true},
        // 0x81 + 0xFF = 0x0180: low byte 80, then high byte 01.
        {"checksum in order", Bytes({0xD5, 0xD5, 0x02, 0x00, 0x81, 0xFF, 0x80, 0x01, 0x0D, 0x0A}), true},
        {"checksum bytes swapped", Bytes({0xD5, 0xD5, 0x02, 0x00, 0x81, 0xFF, 0x01, 0x80, 0x0D, 0x0A}), false},
        {"length field disagrees", Bytes({0xD5, 0xD5, 0x07, 0x00, 0x8A, 0x8A, 0x00, 0x0D, 0x0A}), true},
        {"first mark wrong", Bytes({0xD4, 0xD5, 0x01, 0x00, 0x8A, 0x8A, 0x00, 0x0D, 0x0A}), false},
        {"no CR", Bytes({0xD5, 0xD5, 0x01, 0x00, 0x8A, 0x8A, 0x00, 0x0A, 0x0A}), false},
        {"no LF", Bytes({0xD5, 0xD5, 0x01, 0x00, 0x8A, 0x8A, 0x00, 0x0D, 0x0D}), false},
        {"sum low byte wrong", Bytes({0xD5, 0xD5, 0x01, 0x00, 0x8A, 0x8B, 0x00, 0x0D, 0x0A}), false},
        {"shorter than any frame", Bytes({0xD5, 0xD5, 0x0D, 0x0A}), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bridge::CheckFrame(c.bytes.data(), static_cast<int>(c.bytes.size())), c.ok) << c.what;
    }
}

// The frame link over the serial link, open on a scripted port.
class ExchangeTest : public ::testing::Test {
protected:
    ExchangeTest() : serial(script, clock), transport(serial, clock), link(transport, clock) {
        EXPECT_TRUE(transport.OpenRecorderPort());
    }
    ~ExchangeTest() override { script.failWrites = true; }

    // The bridge's usual exchange: three attempts, the reply to frame[4]
    // unless another command is expected.
    int Exchange(const uint8_t* frame, int length, uint8_t* answer, int capacity, int timeout) {
        return Exchange(frame, length, answer, capacity, bridge::ReplyCommand(frame[4]), timeout);
    }
    int Exchange(const uint8_t* frame, int length, uint8_t* answer, int capacity, int expected, int timeout) {
        return link.Exchange(frame, length, answer, capacity, expected, timeout, 3);
    }

    platform::FakeClock clock;
    PortScript script;
    ScriptedSerialSystem serial;
    bridge::SerialTransport transport;
    bridge::FrameLink link;
    uint8_t reply[64] = {};
};

TEST_F(ExchangeTest, SilentRecorderWithTimeoutZeroSleeps100msThreeTimes) {
    EXPECT_EQ(Exchange(kOpen.data(), 9, reply, 9, 0), -3001);
    EXPECT_EQ(clock.Sleeps(), (std::vector<uint32_t>{100, 100, 100}));
    EXPECT_EQ(script.writes, (std::vector<std::vector<uint8_t>>{kOpen, kOpen, kOpen}));
}

TEST_F(ExchangeTest, WaitsAndReadWindowsFollowTheTimeout) {
    // The read loop may start one more read call (59 ms for 9 bytes) just
    // before its window closes, and that call runs to its end.
    const uint32_t readCall = 9 + 50;

    // Negative: a pause of |timeout| before each read, then a 30 x |timeout| window.
    const uint32_t start = clock.Millis();
    EXPECT_EQ(link.Exchange(kOpen.data(), 9, reply, 9, 0x8A, -200, 2), -3001);
    EXPECT_EQ(clock.Sleeps(), (std::vector<uint32_t>{200, 200}));
    const uint32_t perAttempt = (clock.Millis() - start) / 2;
    EXPECT_GE(perAttempt, 200u + 6000u);
    EXPECT_LE(perAttempt, 200u + 6000u + 2 * readCall);

    // Positive: no sleep; the read window is the timeout itself.
    clock.ClearSleeps();
    const uint32_t start2 = clock.Millis();
    EXPECT_EQ(link.Exchange(kOpen.data(), 9, reply, 9, 0x8A, 300, 1), -3001);
    EXPECT_TRUE(clock.Sleeps().empty());
    EXPECT_GE(clock.Millis() - start2, 300u);
    EXPECT_LE(clock.Millis() - start2, 300u + 2 * readCall);
}

TEST_F(ExchangeTest, AnswerOnSecondAttemptReturnsItsLength) {
    // A silent read asks for the 4-byte header first and lasts 4 x 1 + 50 ms;
    // the read loop starts one whenever the previous one began inside the
    // 1000 ms window, so the first attempt takes 20 of them and the answer
    // arrives in the second attempt.
    script.reads.assign(20, {});
    script.reads.push_back(kOpenReply);
    EXPECT_EQ(Exchange(kOpen.data(), 9, reply, 9, 1000), 9);
    EXPECT_EQ(script.writes.size(), 2u);
    EXPECT_EQ(std::vector<uint8_t>(reply, reply + 9), kOpenReply);
}

TEST_F(ExchangeTest, RefusesForeignOrDamagedReplies) {
    const std::vector<uint8_t> echoed = Bytes({0xD5, 0xD5, 0x01, 0x00, 0x0A, 0x0A, 0x00, 0x0D, 0x0A});
    const std::vector<uint8_t> badSum = Bytes({0xD5, 0xD5, 0x01, 0x00, 0x8A, 0x8B, 0x00, 0x0D, 0x0A});
    for (const auto& answer : {echoed, badSum}) {
        script.writes.clear();
        script.reads.clear();
        for (int i = 0; i < 3; ++i) script.reads.push_back(answer);
        EXPECT_EQ(Exchange(kOpen.data(), 9, reply, 9, 1000), -3001);
        EXPECT_EQ(script.writes.size(), 3u);
    }
}

TEST_F(ExchangeTest, ExplicitExpectedCommand) {
    const std::vector<uint8_t> answer = Bytes({0xD5, 0xD5, 0x01, 0x00, 0x99, 0x99, 0x00, 0x0D, 0x0A});
    script.reads = {answer};
    EXPECT_EQ(Exchange(kOpen.data(), 9, reply, 9, 0x99, 1000), 9);
    script.reads = {answer, answer, answer};
    EXPECT_EQ(Exchange(kOpen.data(), 9, reply, 9, 1000), -3001);  // expects 0x8A
}

TEST_F(ExchangeTest, NineBytesStartingWithZeroCountAsAnswered) {
    script.reads = {Bytes({0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88})};
    EXPECT_EQ(Exchange(kOpen.data(), 9, reply, 9, 1000), 9);
    EXPECT_EQ(script.writes.size(), 1u);
}

TEST_F(ExchangeTest, FailedWritesMoveOnWithoutWaiting) {
    script.failWrites = true;
    EXPECT_EQ(Exchange(kOpen.data(), 9, reply, 9, 0), -3001);
    EXPECT_TRUE(clock.Sleeps().empty());
    EXPECT_EQ(script.readCalls, 0);
}

TEST_F(ExchangeTest, BlockReadWithCapacityZeroOnlyAcknowledges) {
    EXPECT_EQ(link.BlockRead(reply, 0, 0x81), 0);
    EXPECT_EQ(script.writes, (std::vector<std::vector<uint8_t>>{kAck}));
    EXPECT_EQ(script.readCalls, 0);
}

TEST_F(ExchangeTest, BlockReadTakesAWholeBlockAtOnce) {
    const std::vector<uint8_t> block = Bytes({0xD5, 0xD5, 0x03, 0x00, 0x81, 0x01, 0x02, 0x84, 0x00, 0x0D, 0x0A});
    script.reads = {block};
    EXPECT_EQ(link.BlockRead(reply, 64, 0x81), 11);
    EXPECT_EQ(script.writes, (std::vector<std::vector<uint8_t>>{kAck}));
}

// A block that does not check is asked for again; a copy that checks is
// taken, a copy that repeats it exactly is taken (the recorder's own sum
// rule), and when no copy does, the last one with the right command is.
TEST_F(ExchangeTest, BlockReadAsksAgainForABlockThatDoesNotCheck) {
    const std::vector<uint8_t> good = Bytes({0xD5, 0xD5, 0x03, 0x00, 0x81, 0x01, 0x02, 0x84, 0x00, 0x0D, 0x0A});
    const std::vector<uint8_t> badSum = Bytes({0xD5, 0xD5, 0x03, 0x00, 0x81, 0x01, 0x02, 0xEE, 0xEE, 0x0D, 0x0A});
    const std::vector<uint8_t> noise = Bytes({0xD5, 0xD5, 0x03, 0x00, 0x81, 0x01, 0x03, 0x84, 0x00, 0x0D, 0x0A});
    // Cut short so that the bytes received equal the length field (the read's own rule takes it).
    const std::vector<uint8_t> truncated = Bytes({0xD5, 0xD5, 0x05, 0x00, 0x81});
    const std::vector<uint8_t> noEnd = Bytes({0xD5, 0xD5, 0x03, 0x00, 0x81, 0x01, 0x02, 0x84, 0x00, 0x0D, 0x0D});
    struct Case {
        const char* what;
        std::vector<std::vector<uint8_t>> copies;
        int result;
        std::vector<uint8_t> taken;
        int repeats;
    };
    const Case cases[] = {
        {"a truncated block, then a whole one", {truncated, good}, 11, good, 1},
        {"no CR LF at the end, then a whole one", {noEnd, good}, 11, good, 1},
        {"a bad sum, then a whole one", {badSum, good}, 11, good, 1},
        {"the same bad sum twice", {badSum, badSum}, 11, badSum, 1},
        {"three different copies, none checks", {badSum, noise, truncated}, 5, truncated, 2},
        {"a bad sum, then nothing", {badSum, {}, {}}, 11, badSum, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        script.writes.clear();
        script.reads.assign(c.copies.begin(), c.copies.end());
        EXPECT_EQ(link.BlockRead(reply, 64, 0x81), c.result);
        EXPECT_EQ(std::vector<uint8_t>(reply, reply + c.taken.size()), c.taken);
        EXPECT_EQ(std::count(script.writes.begin(), script.writes.end(), kRepeat), c.repeats);
        script.reads.clear();
    }
}

// Every request goes out on a port whose unread input has been dropped.
TEST_F(ExchangeTest, StaleInputIsDroppedBeforeEachRequest) {
    const std::vector<uint8_t> wrong = Bytes({0xD5, 0xD5, 0x01, 0x00, 0x82, 0x82, 0x00, 0x0D, 0x0A});
    const std::vector<uint8_t> good = Bytes({0xD5, 0xD5, 0x01, 0x00, 0x81, 0x81, 0x00, 0x0D, 0x0A});
    script.reads = {wrong, good};
    EXPECT_EQ(link.BlockRead(reply, 64, 0x81), 9);
    EXPECT_EQ(script.discards, 2);  // before the acknowledgement and before the repeat
    script.reads = {kOpenReply};
    EXPECT_EQ(Exchange(kOpen.data(), 9, reply, 9, 1000), 9);
    EXPECT_EQ(script.discards, 3);
}

TEST_F(ExchangeTest, BlockReadAsksForARepeatAfterABadBlock) {
    const std::vector<uint8_t> wrong = Bytes({0xD5, 0xD5, 0x01, 0x00, 0x82, 0x82, 0x00, 0x0D, 0x0A});
    const std::vector<uint8_t> good = Bytes({0xD5, 0xD5, 0x01, 0x00, 0x81, 0x81, 0x00, 0x0D, 0x0A});
    script.reads = {wrong, good};
    EXPECT_EQ(link.BlockRead(reply, 64, 0x81), 9);
    EXPECT_EQ(script.writes, (std::vector<std::vector<uint8_t>>{kAck, kRepeat}));
}

TEST_F(ExchangeTest, BlockReadGivesUpAfterThreeReads) {
    const std::vector<uint8_t> wrong = Bytes({0xD5, 0xD5, 0x01, 0x00, 0x82, 0x82, 0x00, 0x0D, 0x0A});
    script.reads = {wrong, wrong, wrong, wrong};
    EXPECT_EQ(link.BlockRead(reply, 64, 0x81), -3001);
    // One acknowledgement, never sent again; a repeat request between two
    // reads, none after the last.
    EXPECT_EQ(script.writes, (std::vector<std::vector<uint8_t>>{kAck, kRepeat, kRepeat}));
}

// A transport whose block reads return what a test scripts, one entry per
// read (an empty entry: nothing came).
class ScriptedTransport : public bridge::Transport {
public:
    int Write(const uint8_t* bytes, int count) override {
        writes.emplace_back(bytes, bytes + count);
        return count;
    }
    int ReadReply(uint8_t* buffer, int capacity, int, const bridge::ReplyFraming& framing) override {
        return ReadBlock(buffer, capacity, framing);
    }
    int ReadBlock(uint8_t* buffer, int capacity, const bridge::ReplyFraming&) override {
        if (reads.empty()) return 0;
        const std::vector<uint8_t> next = reads.front();
        reads.pop_front();
        const int n = std::min(capacity, static_cast<int>(next.size()));
        std::copy(next.begin(), next.begin() + n, buffer);
        return n;
    }
    std::deque<std::vector<uint8_t>> reads;
    std::vector<std::vector<uint8_t>> writes;
};

// A recorder that answers later than the read window: the block comes after
// the repeat frame, and the copy it owes for that repeat follows. The copy is
// read and dropped, so the next block is the next one, not block 0 again.
TEST(FrameLink, ALateBlockIsNeverTakenTwice) {
    const std::vector<uint8_t> block0 = Bytes({0xD5, 0xD5, 0x02, 0x00, 0x95, 0x00, 0x95, 0x00, 0x0D, 0x0A});
    const std::vector<uint8_t> block1 = Bytes({0xD5, 0xD5, 0x02, 0x00, 0x95, 0x01, 0x96, 0x00, 0x0D, 0x0A});
    platform::FakeClock clock;
    ScriptedTransport transport;
    bridge::FrameLink link(transport, clock);
    transport.reads = {{}, block0, block0, block1};
    uint8_t block[64];
    ASSERT_EQ(link.BlockRead(block, 64, 0x95), 10);
    EXPECT_EQ(block[5], 0x00);
    ASSERT_EQ(link.BlockRead(block, 64, 0x95), 10);
    EXPECT_EQ(block[5], 0x01);
    EXPECT_EQ(transport.writes, (std::vector<std::vector<uint8_t>>{kAck, kRepeat, kAck}));

    // A copy that never comes costs one read, no more.
    transport.reads = {{}, block0, {}, block1};
    ASSERT_EQ(link.BlockRead(block, 64, 0x95), 10);
    EXPECT_EQ(transport.reads.size(), 1u);

    // A bad block answered the acknowledgement: once the repeat is answered
    // nothing more is owed, and the next block is read next.
    const std::vector<uint8_t> foreign = Bytes({0xD5, 0xD5, 0x02, 0x00, 0x94, 0x00, 0x94, 0x00, 0x0D, 0x0A});
    transport.reads = {foreign, block0, block1};
    ASSERT_EQ(link.BlockRead(block, 64, 0x95), 10);
    ASSERT_EQ(link.BlockRead(block, 64, 0x95), 10);
    EXPECT_EQ(block[5], 0x01);
}

// Replies are matched to the requests they answer, in the order asked: a
// reply owed to an earlier request is dropped, never taken for the current
// one; the tries of one request share their replies; an owed reply that
// never comes is forgotten once its bound has passed.
TEST(FrameLink, RepliesOwedToEarlierRequestsAreDropped) {
    // Two list frames with the same reply command (0x96), items 0 and 1.
    const std::vector<uint8_t> item0 = Bytes({0xD5, 0xD5, 0x03, 0x00, 0x16, 0x00, 0x00, 0x16, 0x00, 0x0D, 0x0A});
    const std::vector<uint8_t> item1 = Bytes({0xD5, 0xD5, 0x03, 0x00, 0x16, 0x01, 0x00, 0x17, 0x00, 0x0D, 0x0A});
    const std::vector<uint8_t> done = Bytes({0xD5, 0xD5, 0x01, 0x00, 0x96, 0x96, 0x00, 0x0D, 0x0A});
    const std::vector<uint8_t> closeReply = Bytes({0xD5, 0xD5, 0x01, 0x00, 0x8B, 0x8B, 0x00, 0x0D, 0x0A});
    const std::vector<uint8_t> close = Bytes({0xD5, 0xD5, 0x01, 0x00, 0x0B, 0x0B, 0x00, 0x0D, 0x0A});
    struct Case {
        const char* what;
        std::vector<uint8_t> second;           // the request after item 0 went unanswered three times
        uint32_t waitMs;                       // virtual time between the two requests
        std::deque<std::vector<uint8_t>> reads;  // what the second request's reads bring
        int result;
        size_t readsLeft;
    };
    const Case cases[] = {
        {"item 0's three late replies come before item 1's", item1, 0, {done, done, done, done}, 9, 0},
        // Item 0's other tries are still owed: the next reply is taken for
        // theirs. A failure, never item 0's reply taken for item 1.
        {"one late reply, then one more", item1, 0, {done, {}, done}, -3001, 0},
        {"the same frame again shares its tries' replies", item0, 0, {done}, 9, 0},
        {"another command: the unanswered tries asked for other replies", close, 0, {closeReply}, 9, 0},
        {"past the bound the owed replies are lost", item1, 1000 + 3000, {done}, 9, 0},
        {"before the bound an owed reply is dropped", item1, 1000 + 2999, {done}, -3001, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::FakeClock clock;
        ScriptedTransport transport;
        bridge::FrameLink link(transport, clock);
        uint8_t answer[16];
        ASSERT_EQ(link.Exchange(item0.data(), 11, answer, 11, 0x96, 1000, 3), -3001);
        EXPECT_EQ(link.Owed(), 3u);
        clock.Sleep(c.waitMs);
        transport.reads = c.reads;
        EXPECT_EQ(link.Exchange(c.second.data(), static_cast<int>(c.second.size()), answer, 9,
                                bridge::ReplyCommand(c.second[4]), 1000, 3),
                  c.result);
        EXPECT_EQ(transport.reads.size(), c.readsLeft);
    }
}

// Notes of what the link decides on its own, as a trace shows them.
class NoteLog : public bridge::LinkNotes {
public:
    void Note(const std::string& text) override { notes.push_back(text); }
    std::vector<std::string> notes;
};

// A recorder that ignores a request sent right after its last reply: the
// link asks again after a 50 ms pause and keeps that pause from then on.
TEST_F(ExchangeTest, ARecorderThatNeedsAPauseGetsItFromThenOn) {
    NoteLog log;
    link.SetNotes(&log);
    script.reads = {kOpenReply};
    ASSERT_EQ(Exchange(kOpen.data(), 9, reply, 9, 1000), 9);
    EXPECT_TRUE(log.notes.empty());
    // The next request follows at once and is ignored; its retry is answered.
    script.reads.assign(20, {});
    script.reads.push_back(kOpenReply);
    clock.ClearSleeps();
    ASSERT_EQ(Exchange(kOpen.data(), 9, reply, 9, 1000), 9);
    ASSERT_EQ(log.notes.size(), 1u);
    EXPECT_NE(log.notes[0].find("50 ms between a reply and the next request"), std::string::npos) << log.notes[0];
    ASSERT_EQ(clock.Sleeps().size(), 1u);
    EXPECT_LE(clock.Sleeps()[0], 50u);
    EXPECT_EQ(transport.RequestGap(), 50u);
    // From then on every request waits for its pause, and nothing more is noted.
    clock.ClearSleeps();
    script.reads = {kOpenReply};
    ASSERT_EQ(Exchange(kOpen.data(), 9, reply, 9, 1000), 9);
    EXPECT_EQ(clock.Sleeps().size(), 1u);
    EXPECT_EQ(log.notes.size(), 1u);
}

TEST_F(ExchangeTest, BlockReadWithoutAWritableLinkFails) {
    script.failWrites = true;
    EXPECT_EQ(link.BlockRead(reply, 64, 0x81), -3001);
    EXPECT_EQ(link.BlockRead(reply, 0, 0x81), -3001);
    EXPECT_EQ(script.readCalls, 0);
}

}  // namespace
