// The frame-aware read loop and the opening of serial recorders with their
// wake-up sequences (port discovery: port_discovery_test.cpp).
#include <gtest/gtest.h>

#include "bridge/tgate.h"
#include "platform/fake_clock.h"
#include "sim/recorder/recorder_sim.h"
#include "sim/recorder/sim_serial.h"
#include "tests/scripted_serial.h"

namespace {

using testing_support::Bytes;

class SerialReadTest : public ::testing::Test {
protected:
    SerialReadTest() : serial(script, clock) {
        environment.clock = &clock;
        environment.serial = &serial;
        environment.locale = &locale;
        gate = std::make_unique<bridge::Tgate>(environment);
        EXPECT_TRUE(gate->OpenSerialPort("\\\\.\\COM5", 57600, platform::Parity::None, 8,
                                         platform::StopBits::One));
    }
    ~SerialReadTest() override { script.failWrites = true; }

    platform::FakeClock clock;
    testing_support::PortScript script;
    testing_support::ScriptedSerialSystem serial;
    platform::FixedLocale locale{0x0804};
    bridge::BridgeEnvironment environment;
    std::unique_ptr<bridge::Tgate> gate;
    uint8_t buffer[32] = {};
};

TEST_F(SerialReadTest, LeadingZeroAnswersAtOnceWithTheCapacity) {
    script.reads = {Bytes({0x00, 0x55})};
    EXPECT_EQ(gate->SerialRead(buffer, 1000, 8, 9), 9);
    EXPECT_EQ(script.readCalls, 1);
}

TEST_F(SerialReadTest, ShortReadWhoseLengthFieldMatchesIsTaken) {
    script.reads = {Bytes({0xD5, 0xD5, 0x05, 0x00, 0x11})};
    EXPECT_EQ(gate->SerialRead(buffer, 1000, 8, 32), 5);
    EXPECT_EQ(script.readCalls, 2);  // the header, then the rest it announces (cut short)
}

// A frame shorter than the read's capacity ends the read the moment its
// last byte is in, not one inter-byte timeout later.
TEST_F(SerialReadTest, AWholeFrameEndsTheReadAtOnce) {
    const std::vector<uint8_t> frame = Bytes({0xD5, 0xD5, 0x02, 0x00, 0x81, 0x01, 0x82, 0x00, 0x0D, 0x0A});
    script.reads = {frame};
    const uint64_t start = clock.Micros();
    EXPECT_EQ(gate->SerialRead(buffer, 1000, 8, 32), 10);
    EXPECT_LT(clock.Micros() - start, 1000u);  // a few polls of the tick counter, no 50 ms wait
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 10), frame);

    // Without CR LF where the length field says the frame ends, the read
    // goes on as one read of the whole capacity would.
    const std::vector<uint8_t> noEnd = Bytes({0xD5, 0xD5, 0x02, 0x00, 0x81, 0x01, 0x82, 0x00, 0x0D, 0x0D, 0x0A});
    script.reads = {noEnd};
    EXPECT_EQ(gate->SerialRead(buffer, 1000, 8, 32), 11);
}

TEST(RequestGap, WaitsOnlyWhatIsLeftOfTheGap) {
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
    const std::vector<uint8_t> reply = Bytes({0xD5, 0xD5, 0x01, 0x00, 0x8A, 0x8A, 0x00, 0x0D, 0x0A});
    script.reads = {reply};
    ASSERT_EQ(gate.OpenUsb(1101), 9);  // the first request follows no read: no gap
    EXPECT_TRUE(clock.Sleeps().empty());
    script.reads = {reply};
    uint8_t answer[16];
    const uint8_t open[] = {0xD5, 0xD5, 0x01, 0x00, 0x0A, 0x0A, 0x00, 0x0D, 0x0A};
    EXPECT_EQ(gate.Exchange(open, 9, answer, 9, 1000), 9);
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

TEST_F(SerialReadTest, WholeFrameEndsTheLoop) {
    script.reads = {Bytes({0xD5, 0xD5, 0x02, 0x00, 0x81, 0x01, 0x82, 0x00, 0x0D, 0x0A})};
    EXPECT_EQ(gate->SerialRead(buffer, 1000, 8, 32), 10);
}

TEST_F(SerialReadTest, PartialFrameWaitsOutTheWindowAndKeepsOnlyTheLastRead) {
    // Each read fills the buffer from its start, so a frame split over two
    // reads is lost; the loop returns the last count when the window ends.
    script.reads = {Bytes({0xD5, 0xD5, 0x02, 0x00, 0x81}), Bytes({0x01, 0x82, 0x00})};
    const uint32_t start = clock.Millis();
    EXPECT_EQ(gate->SerialRead(buffer, 300, 8, 32), 0);
    EXPECT_GE(clock.Millis() - start, 300u);
    EXPECT_EQ(buffer[0], 0x01);
}

// Bridge objects against the simulated recorder on a fake clock.
struct SimBench {
    explicit SimBench(int model) : recorder(model), serial(recorder, clock) {
        environment.clock = &clock;
        environment.serial = &serial;
        environment.locale = &locale;
    }
    platform::FakeClock clock;
    sim::RecorderSimulator recorder;
    sim::SimSerialSystem serial;
    platform::FixedLocale locale{0x0804};
    bridge::BridgeEnvironment environment;
};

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
