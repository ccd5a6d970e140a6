// The serial link's read loop (with the recorder frame's framing and with
// another) and the opening of serial recorders with their wake-up sequences
// (port discovery: port_discovery_test.cpp).
#include <gtest/gtest.h>

#include <cstdio>

#include "bridge/link/frame_link.h"
#include "bridge/tgate.h"
#include "bridge/transport/serial_transport.h"
#include "platform/fake_clock.h"
#include "platform/serial_trace.h"
#include "sim/recorder/recorder_sim.h"
#include "sim/recorder/sim_serial.h"
#include "tests/bridge/scripted_serial.h"
#include "tests/support/sim_bench.h"

namespace {

using testing_support::Bytes;

// The serial link's read loop on a scripted port, told where a reply ends by
// the frame link's framing.
class SerialReadTest : public ::testing::Test {
protected:
    SerialReadTest() : serial(script, clock), transport(serial, clock) {
        EXPECT_TRUE(transport.OpenSerialPort("\\\\.\\COM5", 57600, platform::Parity::None, 8,
                                             platform::StopBits::One));
    }
    int Read(int window, int capacity) {
        return transport.SerialRead(buffer, window, capacity, bridge::RecorderFraming());
    }

    platform::FakeClock clock;
    testing_support::PortScript script;
    testing_support::ScriptedSerialSystem serial;
    bridge::SerialTransport transport;
    uint8_t buffer[32] = {};
};

TEST_F(SerialReadTest, LeadingZeroAnswersAtOnceWithTheCapacity) {
    script.reads = {Bytes({0x00, 0x55})};
    EXPECT_EQ(Read(1000, 9), 9);
    EXPECT_EQ(script.readCalls, 1);
}

TEST_F(SerialReadTest, ShortReadWhoseLengthFieldMatchesIsTaken) {
    script.reads = {Bytes({0xD5, 0xD5, 0x05, 0x00, 0x11})};
    EXPECT_EQ(Read(1000, 32), 5);
    EXPECT_EQ(script.readCalls, 2);  // the header, then the rest it announces (cut short)
}

// A frame shorter than the read's capacity ends the read the moment its
// last byte is in, not one inter-byte timeout later.
TEST_F(SerialReadTest, AWholeFrameEndsTheReadAtOnce) {
    const std::vector<uint8_t> frame = Bytes({0xD5, 0xD5, 0x02, 0x00, 0x81, 0x01, 0x82, 0x00, 0x0D, 0x0A});
    script.reads = {frame};
    const uint64_t start = clock.Micros();
    EXPECT_EQ(Read(1000, 32), 10);
    EXPECT_LT(clock.Micros() - start, 1000u);  // a few polls of the tick counter, no 50 ms wait
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 10), frame);
    EXPECT_EQ(script.readCalls, 2);  // the header, then exactly the rest

    // Without CR LF where the length field says the frame ends, the read
    // goes on as one read of the whole capacity would.
    const std::vector<uint8_t> noEnd = Bytes({0xD5, 0xD5, 0x02, 0x00, 0x81, 0x01, 0x82, 0x00, 0x0D, 0x0D, 0x0A});
    script.reads = {noEnd};
    EXPECT_EQ(Read(1000, 32), 11);
}

// What the loop does with bytes that are no frame, or more frame than fits.
TEST_F(SerialReadTest, ReadsOnWhereNoFrameEnds) {
    struct Case {
        const char* what;
        std::vector<uint8_t> burst;
        int capacity;
        int result;
        int readCalls;
    };
    const Case cases[] = {
        // No marks: the header does not tell where to stop, so the read
        // takes the rest of the burst; 4 + 8 bytes >= 8 + N (N = 3).
        {"no marks, taken by the length rule", Bytes({0xAA, 0xBB, 0x03, 0x00, 1, 2, 3, 4, 5, 6, 7, 8}), 32, 12, 2},
        // A frame longer than the capacity is read to the capacity; its
        // length field (9) equals the 9 bytes read.
        {"longer than the capacity", Bytes({0xD5, 0xD5, 0x09, 0x00, 0x81, 1, 2, 3, 4, 5, 6, 7}), 9, 9, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        script.reads = {c.burst};
        script.readCalls = 0;
        EXPECT_EQ(Read(1000, c.capacity), c.result);
        EXPECT_EQ(script.readCalls, c.readCalls);
        EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + c.result),
                  std::vector<uint8_t>(c.burst.begin(), c.burst.begin() + c.result));
    }
}

TEST_F(SerialReadTest, WholeFrameEndsTheLoop) {
    script.reads = {Bytes({0xD5, 0xD5, 0x02, 0x00, 0x81, 0x01, 0x82, 0x00, 0x0D, 0x0A})};
    EXPECT_EQ(Read(1000, 32), 10);
}

TEST_F(SerialReadTest, PartialFrameWaitsOutTheWindowAndKeepsOnlyTheLastRead) {
    // Each read fills the buffer from its start, so a frame split over two
    // reads is lost; the loop returns the last count when the window ends.
    script.reads = {Bytes({0xD5, 0xD5, 0x02, 0x00, 0x81}), Bytes({0x01, 0x82, 0x00})};
    const uint32_t start = clock.Millis();
    EXPECT_EQ(Read(300, 32), 0);
    EXPECT_GE(clock.Millis() - start, 300u);
    EXPECT_EQ(buffer[0], 0x01);
}

TEST_F(SerialReadTest, NothingIsReadWithoutAPortOrCapacity) {
    script.reads = {Bytes({0xD5, 0xD5, 0x01, 0x00, 0x8A, 0x8A, 0x00, 0x0D, 0x0A})};
    EXPECT_EQ(Read(0, 0), 0);
    transport.ClosePort();
    EXPECT_EQ(Read(0, 32), 0);
    EXPECT_EQ(script.readCalls, 0);
}

// The loop knows no frame of its own: it asks for the header the framing
// names, then for the length the framing reads from it, and returns when
// the framing calls the bytes complete. Here: a 2-byte header "L n", a
// reply of n bytes in all, ending with 0xEE.
class TwoByteFraming : public bridge::ReplyFraming {
public:
    int HeaderLength() const override { return 2; }
    int LengthFromHeader(const uint8_t* header) const override { return header[0] == 'L' ? header[1] : 0; }
    bool EndsReply(const uint8_t* bytes, int length) const override { return bytes[length - 1] == 0xEE; }
    bool IsComplete(const uint8_t* bytes, int count) const override {
        return count >= 2 && bytes[0] == 'L' && count >= bytes[1];
    }
    bool IsAnswered(const uint8_t* bytes, int) const override { return bytes[0] == '!'; }
};

TEST_F(SerialReadTest, FollowsTheFramingItIsGiven) {
    const TwoByteFraming framing;
    const std::vector<uint8_t> reply = {'L', 5, 0xD5, 0xD5, 0xEE};
    script.reads = {reply};
    EXPECT_EQ(transport.SerialRead(buffer, 1000, 32, framing), 5);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 5), reply);
    EXPECT_EQ(script.readCalls, 2);  // 2 bytes, then 3

    script.reads = {Bytes({'!', 1, 2, 3})};
    EXPECT_EQ(transport.SerialRead(buffer, 1000, 32, framing), 32);  // answered: the capacity

    // A recorder frame means nothing to this framing: the read takes what
    // comes, and the loop reads again until its window ends.
    script.reads = {Bytes({0xD5, 0xD5, 0x01, 0x00, 0x8A, 0x8A, 0x00, 0x0D, 0x0A})};
    const uint32_t start = clock.Millis();
    EXPECT_EQ(transport.SerialRead(buffer, 200, 32, framing), 0);
    EXPECT_GE(clock.Millis() - start, 200u);
}

// The gap between the end of a read and the next request: only what is
// left of it is waited, and the first request after opening waits nothing.
TEST(RequestGap, WaitsOnlyWhatIsLeftOfTheGap) {
    platform::FakeClock clock;
    testing_support::PortScript script;
    testing_support::ScriptedSerialSystem serial(script, clock);
    bridge::SerialTransport transport(serial, clock);
    bridge::FrameLink link(transport, clock);
    transport.SetRequestGap(30);
    ASSERT_TRUE(transport.OpenRecorderPort());
    const std::vector<uint8_t> open = Bytes({0xD5, 0xD5, 0x01, 0x00, 0x0A, 0x0A, 0x00, 0x0D, 0x0A});
    const std::vector<uint8_t> reply = Bytes({0xD5, 0xD5, 0x01, 0x00, 0x8A, 0x8A, 0x00, 0x0D, 0x0A});
    uint8_t answer[16];
    script.reads = {reply};
    ASSERT_EQ(link.Exchange(open.data(), 9, answer, 9, 0x8A, 1000, 3), 9);  // follows no read: no gap
    EXPECT_TRUE(clock.Sleeps().empty());
    script.reads = {reply};
    EXPECT_EQ(link.Exchange(open.data(), 9, answer, 9, 0x8A, 1000, 3), 9);
    ASSERT_EQ(clock.Sleeps().size(), 1u);
    EXPECT_GE(clock.Sleeps()[0], 29u);
    EXPECT_LE(clock.Sleeps()[0], 30u);
}

// The bridge object gives its serial link the gap its environment names.
TEST(RequestGap, TheBridgeObjectPassesItsSettingOn) {
    platform::FakeClock clock;
    testing_support::PortScript script;
    testing_support::ScriptedSerialSystem serial(script, clock);
    platform::FixedLocale locale{0x0804};
    bridge::BridgeEnvironment environment;
    environment.clock = &clock;
    environment.serial = &serial;
    environment.locale = &locale;
    environment.requestGapMs = 30;
    bridge::Tgate gate(environment);
    script.reads = {Bytes({0xD5, 0xD5, 0x01, 0x00, 0x8A, 0x8A, 0x00, 0x0D, 0x0A})};
    ASSERT_EQ(gate.OpenUsb(1101), 9);
    EXPECT_TRUE(clock.Sleeps().empty());
    script.reads = {Bytes({0xD5, 0xD5, 0x03, 0x00, 0x86, 0x07, 0x00, 0x8D, 0x00, 0x0D, 0x0A})};
    EXPECT_EQ(gate.GetRecordCount(), 7);
    ASSERT_EQ(clock.Sleeps().size(), 1u);
    EXPECT_GE(clock.Sleeps()[0], 29u);
    EXPECT_LE(clock.Sleeps()[0], 30u);
    script.failWrites = true;
}

TEST(RequestGap, Setting) {
    const struct {
        const char* text;
        std::optional<uint32_t> value;
    } cases[] = {{"0", 0u}, {"25", 25u}, {"10000", 10000u}, {"10001", std::nullopt}, {"", std::nullopt},
                 {"-5", std::nullopt}, {"5ms", std::nullopt}, {" 5", std::nullopt}, {"999999", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(bridge::ParseRequestGap(c.text), c.value) << c.text;
}

// The trace splits what it reads by the rule it is given (tgate gives the
// recorder frame's): a reply prints as one line the moment it is whole, and
// bytes that never make a whole frame print when the next request goes out.
TEST(SerialTrace, PrintsEachReplyOnceItsFrameIsWhole) {
    platform::FakeClock clock(0);
    testing_support::PortScript script;
    testing_support::ScriptedSerialSystem serial(script, clock);
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    platform::TracingSerialSystem traced(serial, clock, out, bridge::HoldsWholeFrame);
    std::unique_ptr<platform::SerialPort> port = traced.Open("\\\\.\\COM5");
    ASSERT_NE(port, nullptr);
    port->SetTimeouts({50, 0, 0, 0, 0});
    auto printed = [out] {
        std::string text(4096, '\0');
        std::rewind(out);
        text.resize(std::fread(&text[0], 1, text.size(), out));
        std::fseek(out, 0, SEEK_END);
        return text;
    };
    const std::vector<uint8_t> open = Bytes({0xD5, 0xD5, 0x01, 0x00, 0x0A, 0x0A, 0x00, 0x0D, 0x0A});
    script.reads = {Bytes({0xD5, 0xD5, 0x01, 0x00, 0x8A, 0x8A, 0x00, 0x0D, 0x0A})};
    uint8_t buffer[16];
    port->Write(open.data(), 9);
    EXPECT_EQ(port->Read(buffer, 4), 4);
    const std::string beforeRest = printed();
    EXPECT_EQ(port->Read(buffer + 4, 5), 5);
    script.reads = {Bytes({0xAA, 0xBB, 0x01, 0x00, 0xEE})};  // after the gap that ends the reply
    EXPECT_EQ(port->Read(buffer, 16), 0);
    EXPECT_EQ(port->Read(buffer, 16), 5);
    const std::string beforeWrite = printed();
    port->Write(open.data(), 9);
    const std::string opened = "     0 ms    open \\\\.\\COM5\n";
    const std::string request = "     0 ms -> D5 D5 01 00 0A 0A 00 0D 0A\n";
    const std::string reply = "     0 ms <- D5 D5 01 00 8A 8A 00 0D 0A\n";
    EXPECT_EQ(beforeRest, opened + request);
    EXPECT_EQ(beforeWrite, opened + request + reply);
    EXPECT_EQ(printed(), opened + request + reply + "    50 ms <- AA BB 01 00 EE\n" +
                             "    50 ms -> D5 D5 01 00 0A 0A 00 0D 0A\n");
    port.reset();
    std::fclose(out);
}

// Bridge objects against the simulated recorder on a fake clock.
using testing_support::SimBench;

TEST(OpenSerialDevice, ConfiguresThePortAsRecordersNeed) {
    SimBench bench(1101);
    bridge::Tgate gate(bench.environment);
    EXPECT_EQ(gate.OpenUsb(1101), 9);
    const platform::LineSettings& line = bench.serial.LastLine();
    EXPECT_EQ(line.baud, 57600u);
    EXPECT_EQ(line.dataBits, 8);
    EXPECT_EQ(line.parity, platform::Parity::None);
    EXPECT_EQ(line.stopBits, platform::StopBits::One);
    const platform::Timeouts& t = bench.serial.LastTimeouts();
    EXPECT_EQ(t.readInterval, 50u);
    EXPECT_EQ(t.readTotalMultiplier, 1u);
    EXPECT_EQ(t.readTotalConstant, 50u);
    EXPECT_EQ(t.writeTotalMultiplier, 1u);
    EXPECT_EQ(t.writeTotalConstant, 1000u);
}

TEST(OpenSerialDevice, NoRecorderPortTriesTwiceThreeSecondsApart) {
    SimBench bench(1101);
    bench.serial.SetPlugged(false);
    bridge::Tgate gate(bench.environment);
    EXPECT_EQ(gate.OpenUsb(1101), -1001);
    EXPECT_EQ(bench.clock.Sleeps(), std::vector<uint32_t>{3000});
    EXPECT_FALSE(gate.PortOpen());
    EXPECT_EQ(gate.Transport(), bridge::TRANSPORT_SERIAL);
}

TEST(OpenSerialDevice, Model2002IsWokenByTwoSecondsOfFE) {
    SimBench bench(2002);
    bridge::Tgate gate(bench.environment);
    const uint32_t start = bench.clock.Millis();
    EXPECT_EQ(gate.OpenUsb(2002), 9);
    // At 57600 baud a byte takes ~174 us: about 11500 bytes in 2000 ms.
    EXPECT_GT(bench.recorder.WakeBytesSeen(), 10000);
    EXPECT_LT(bench.recorder.WakeBytesSeen(), 12000);
    EXPECT_GE(bench.clock.Millis() - start, 2000u);
    ASSERT_EQ(bench.recorder.ReceivedFrames().size(), 1u);  // the open frame, once
}

TEST(OpenSerialDevice, Model2001GetsNoWakeUpBytes) {
    SimBench bench(2002);  // a sleeping recorder never answers a plain open
    bridge::Tgate gate(bench.environment);
    EXPECT_EQ(gate.OpenUsb(2001), -1001);
    EXPECT_EQ(bench.recorder.WakeBytesSeen(), 0);
    EXPECT_EQ(bench.recorder.ReceivedFrames().size(), 3u);
    EXPECT_FALSE(gate.PortOpen());
}

TEST(OpenSerialDevice, Model3002SendsTenFFBeforeEachTry) {
    SimBench bench(3002);
    bench.recorder.Faults().ignoredWakeUps = 1;  // answers only in the second try
    bridge::Tgate gate(bench.environment);
    EXPECT_EQ(gate.OpenUsb(3002), 9);
    EXPECT_EQ(bench.recorder.WakeBytesSeen(), 20);
    EXPECT_EQ(bench.recorder.ReceivedFrames().size(), 4u);  // 3 unanswered + 1
    EXPECT_EQ(gate.CurrentModel(), 3001);
}

TEST(OpenSerialDevice, SilentModel3002GivesUpAfterThreeTries) {
    SimBench bench(3002);
    bench.recorder.Faults().silent = true;
    bridge::Tgate gate(bench.environment);
    EXPECT_EQ(gate.OpenUsb(3002), -1001);
    EXPECT_EQ(bench.recorder.WakeBytesSeen(), 30);
    EXPECT_EQ(bench.recorder.ReceivedFrames().size(), 9u);
    EXPECT_FALSE(gate.PortOpen());
}

}  // namespace

namespace {

// A line-paced recorder answers as a 57600 baud line would carry it: the
// reply starts once the request would have crossed the line (9 bytes,
// 1563 us at 10 bits a byte) and its bytes follow one byte time apart.
TEST(RecorderSimulator, LinePacedRepliesFollowTheLineTime) {
    sim::RecorderSimulator recorder(1101);
    recorder.SetLinePaced(true);
    const uint8_t open[] = {0xD5, 0xD5, 0x01, 0x00, 0x0A, 0x0A, 0x00, 0x0D, 0x0A};
    const uint64_t t = 1000000;
    recorder.Receive(open, sizeof open, t);
    std::vector<uint64_t> due;
    while (recorder.HasPending()) {
        due.push_back(recorder.NextDueMicros());
        recorder.TakeNext();
    }
    ASSERT_EQ(due.size(), 9u);
    const double byteMicros = 1000000.0 / 5760;  // 10 bits at 57600 baud: 173.6 us
    EXPECT_NEAR(static_cast<double>(due.front() - t), 10 * byteMicros, 2.0);  // request + first byte
    EXPECT_NEAR(static_cast<double>(due.back() - t), 18 * byteMicros, 2.0);  // request and reply
    // "late" still delays a paced recorder.
    sim::ApplyFault(recorder.Faults(), "late");
    recorder.Receive(open, sizeof open, t);
    EXPECT_GE(recorder.NextDueMicros() - t, 1500000u);
}

}  // namespace
