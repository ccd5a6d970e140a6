// The whole road in real time: the bridge on a real tty at 57600 baud, the
// simulated recorder on the other side of a pseudo-terminal.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "bridge/tgate.h"
#include "platform/fake_clock.h"
#include "platform/posix/posix_platform.h"
#include "sim/recorder/pty_server.h"
#include "sim/recorder/recorder_sim.h"

namespace {

class PtyRecorder {
public:
    explicit PtyRecorder(int model) : recorder(model), server(recorder) {
        thread = std::thread([this] { server.Run(stop); });
    }
    ~PtyRecorder() {
        stop = true;
        thread.join();
    }
    sim::RecorderSimulator recorder;
    sim::PtyRecorderServer server;

private:
    std::atomic<bool> stop{false};
    std::thread thread;
};

TEST(PtyEndToEnd, OpensAndClosesASimulated1101) {
    PtyRecorder pty(1101);
    ASSERT_TRUE(pty.server.Ok());
    platform::PosixSerialSystem serial(pty.server.Path());
    platform::FixedLocale locale(0x0804);
    bridge::BridgeEnvironment environment;
    environment.clock = &platform::SystemClock();
    environment.serial = &serial;
    environment.locale = &locale;

    bridge::Tgate gate(environment);
    EXPECT_EQ(gate.OpenUsb(1101), 9);
    EXPECT_TRUE(gate.PortOpen());
    EXPECT_EQ(gate.CloseUsb(), 1);
    EXPECT_FALSE(gate.PortOpen());
}

TEST(PtyEndToEnd, MissingPortPathGivesNotOpened) {
    platform::PosixSerialSystem serial("/dev/nonexistent-recorder-port");
    platform::FixedLocale locale(0x0804);
    // On a fake clock the 3000 ms pause before the second try costs nothing.
    platform::FakeClock clock;
    bridge::BridgeEnvironment environment;
    environment.clock = &clock;
    environment.serial = &serial;
    environment.locale = &locale;
    bridge::Tgate gate(environment);
    EXPECT_EQ(gate.OpenUsb(1101), -1001);
}

}  // namespace
