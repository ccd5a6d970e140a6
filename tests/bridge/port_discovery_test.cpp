// Which serial port is the recorder's: the Windows rule over the list of
// serial devices, the Linux rule over the ttys, a port a person named, and
// Windows port names on Linux.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/startup.h"
#include "bridge/transport/port_discovery.h"
#include "bridge/transport/serial_transport.h"
#include "platform/fake_clock.h"
#include "platform/posix/posix_platform.h"
#include "sim/recorder/recorder_sim.h"
#include "sim/recorder/sim_serial.h"
#include "tests/support/posix_fixtures.h"

namespace {

using platform::PortInfo;
using platform::SerialDeviceEntry;
using testing_support::FakeSysfs;
using testing_support::PtyAdapters;
using testing_support::PtyPair;
using testing_support::ScopedEnv;
using testing_support::TempDir;

// Each case gives a device list, or none when it cannot be read, and the expected COM number,
// where 0 means no recorder port was found.
TEST(FindSerialPort, Cases) {
    struct Case {
        const char* what;
        std::optional<std::vector<SerialDeviceEntry>> entries;
        int port;
    };
    const Case cases[] = {
        {"built-in port, then a recorder cable",
         std::vector<SerialDeviceEntry>{{"\\Device\\Serial0", "COM1"}, {"\\Device\\Silabser0", "COM7"}}, 7},
        {"first recognised driver wins",
         std::vector<SerialDeviceEntry>{{"\\Device\\slabser3", "COM12"}, {"\\Device\\cyg_ser0", "COM4"}}, 12},
        {"all three driver names", std::vector<SerialDeviceEntry>{{"\\Device\\cyg_ser1", "COM9"}}, 9},
        {"port beyond COM99 does not fit", std::vector<SerialDeviceEntry>{{"\\Device\\Silabser0", "COM123"}}, 0},
        {"COM99 fits", std::vector<SerialDeviceEntry>{{"\\Device\\Silabser0", "COM99"}}, 99},
        {"names are case-sensitive", std::vector<SerialDeviceEntry>{{"\\Device\\SILABSER0", "COM3"}}, 0},
        {"no recognised driver", std::vector<SerialDeviceEntry>{{"\\Device\\Serial0", "COM1"}}, 0},
        {"list cannot be read", std::nullopt, 0},
        {"listing fails before the recorder",
         std::vector<SerialDeviceEntry>{{"\\Device\\Serial0", "COM1"}, {"", "", true}, {"\\Device\\Silabser0", "COM7"}},
         0},
    };
    // Traced: COM1 on Serial0 is skipped and COM7 on Silabser0 gives 7; slabser3 on COM12 comes
    // before cyg_ser0 on COM4, so 12; COM123 gives 0 while COM99 gives 99; SILABSER0 is not
    // matched; an entry flagged as failed ends the search with 0 even though the recorder's entry
    // follows it.
    for (const Case& c : cases) EXPECT_EQ(bridge::FindSerialPortIn(c.entries), c.port) << c.what;
}

// A system of COM numbers with a fixed list of serial devices.
class ListedSystem : public platform::SerialSystem {
public:
    // Hands out a fixed device list and a fixed named port, and counts the calls made on it.
    explicit ListedSystem(std::optional<std::vector<SerialDeviceEntry>> entries, std::string named = "")
        : entries_(std::move(entries)), named_(std::move(named)) {}
    // Counted so the cases can show that a named port skips the listing altogether.
    std::optional<std::vector<SerialDeviceEntry>> ListSerialDevices() override {
        ++listings;
        return entries_;
    }
    // A non-empty name stands for a port a page named.
    std::string NamedPort() override { return named_; }
    // Records each name and then fails, so a test can see which names a transport tried, in order,
    // without any device being opened.
    std::unique_ptr<platform::SerialPort> Open(const std::string& name) override {
        opened.push_back(name);
        return nullptr;
    }
    int listings = 0;
    std::vector<std::string> opened;

private:
    std::optional<std::vector<SerialDeviceEntry>> entries_;
    std::string named_;
};

// Expected: a cable gives 7 and its device name after one listing; with no cable or no list the
// number is 0 and the name is still built as COM0; a named COM12 gives 12 without any listing.
TEST(FindRecorderPort, OnWindowsTheListGivesTheComPort) {
    const std::vector<SerialDeviceEntry> cable = {{"\\Device\\Serial0", "COM1"}, {"\\Device\\Silabser0", "COM7"}};
    const std::vector<SerialDeviceEntry> noCable = {{"\\Device\\Serial0", "COM1"}};
    const struct {
        const char* what;
        std::optional<std::vector<SerialDeviceEntry>> entries;
        std::string named;
        int number;
        std::string name;
        int listings;
    } cases[] = {
        {"a recorder cable", cable, "", 7, "\\\\.\\COM7", 1},
        {"no cable: COM0, which does not open", noCable, "", 0, "\\\\.\\COM0", 1},
        {"no list", std::nullopt, "", 0, "\\\\.\\COM0", 1},
        {"a port a page named wins, unlisted", cable, "\\\\.\\COM12", 12, "\\\\.\\COM12", 0},
    };
    for (const auto& c : cases) {
        ListedSystem system(c.entries, c.named);
        const bridge::RecorderPort found = bridge::FindRecorderPort(system);
        EXPECT_EQ(found.number, c.number) << c.what;
        EXPECT_EQ(found.name, c.name) << c.what;
        EXPECT_EQ(system.listings, c.listings) << c.what;
        // No case leaves a diagnostic on this path.
        EXPECT_EQ(system.TakeDiagnostics(), "") << c.what;
    }

    // Windows names are opened as they are.
    ListedSystem system(cable);
    platform::FakeClock clock;
    bridge::SerialTransport transport(system, clock);
    // Opening fails here because ListedSystem opens nothing, but the name is recorded exactly as
    // given, with no translation.
    EXPECT_FALSE(transport.OpenSerialPort("\\\\.\\COM9", 57600, platform::Parity::None, 8, platform::StopBits::One));
    // FindSerialPort takes 7 from the cable entry in the list.
    EXPECT_EQ(transport.FindSerialPort(), 7);
    // OpenRecorderPort opens the found COM7 name, so the recorded opens are COM9 and then COM7.
    EXPECT_FALSE(transport.OpenRecorderPort());
    EXPECT_EQ(system.opened, (std::vector<std::string>{"\\\\.\\COM9", "\\\\.\\COM7"}));
}

TEST(FindRecorderPort, TheSimulatedCableIsFoundByTheWindowsRule) {
    platform::FakeClock clock;
    // The simulator's serial system lists the simulated cable under a name the Windows rule
    // recognises.
    sim::RecorderSimulator recorder(1101, 57600);
    sim::SimSerialSystem system(recorder, clock);
    const bridge::RecorderPort found = bridge::FindRecorderPort(system);
    EXPECT_EQ(found.number, sim::SimSerialSystem::kRecorderPort);
    EXPECT_EQ(found.name, sim::SimSerialSystem::kRecorderPortName);  // the simulator names its ports
    EXPECT_NE(system.Open(found.name), nullptr);
    // Once unplugged, the cable's entry no longer yields a port, so the finder returns 0.
    system.SetPlugged(false);
    EXPECT_EQ(bridge::FindRecorderPort(system).number, 0);
}

// Only the cp210x entries are kept; ftdi_sio, the pty and serial8250 are dropped, and the result
// is sorted by path, so ttyUSB0 comes before ttyUSB2 although it was listed later.
TEST(RecorderTtys, KeepsRecorderDriversOnlySortedByPath) {
    const std::vector<PortInfo> listed = {{"/dev/ttyUSB2", "cp210x", ""},
                                          {"/dev/ttyUSB1", "ftdi_sio", ""},
                                          {"/dev/ttyUSB0", "cp210x", "10c4:ea60"},
                                          {"/dev/pts/3", "", ""},
                                          {"/dev/ttyS0", "serial8250", ""}};
    const std::vector<PortInfo> found = bridge::RecorderTtysIn(listed);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].name, "/dev/ttyUSB0");
    EXPECT_EQ(found[1].name, "/dev/ttyUSB2");

    // The same over a /sys/class/tty tree, as the platform lists it.
    TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    FakeSysfs sysfs(tmp.path());
    sysfs.AddTty("ttyUSB2", "cp210x");
    sysfs.AddTty("ttyUSB1", "ftdi_sio");
    sysfs.AddTty("ttyUSB0", "cp210x");
    sysfs.AddTty("tty0", "");
    sysfs.AddTty("ttyS0", "serial8250");
    // The platform builds each name from the device root given here and the tty's name, and
    // carries the driver over, so the same rule keeps /devroot/ttyUSB0 and /devroot/ttyUSB2.
    const std::vector<PortInfo> scanned =
        bridge::RecorderTtysIn(platform::PosixSerialSystem("", sysfs.dir(), "/devroot").ListPorts());
    ASSERT_EQ(scanned.size(), 2u);
    EXPECT_EQ(scanned[0].name, "/devroot/ttyUSB0");
    EXPECT_EQ(scanned[0].driver, "cp210x");
    EXPECT_EQ(scanned[1].name, "/devroot/ttyUSB2");
    EXPECT_EQ(scanned[1].driver, "cp210x");
    // A tty directory that does not exist lists no ports, so nothing is kept.
    EXPECT_TRUE(
        bridge::RecorderTtysIn(platform::PosixSerialSystem("", tmp.path() + "/missing", "/dev").ListPorts()).empty());
}

TEST(FindRecorderPort, OnLinuxTheFirstAdapterByPathAndWindowsNamesReachTheNthAdapter) {
    // The live pty stands in for the first recorder; "~gone" sorts after it
    // and has no device node.
    PtyAdapters adapters;
    ASSERT_TRUE(adapters.ok());
    PtyPair& pty = adapters.pty;
    const std::string& ptsDir = adapters.ptsDir;

    // The pty is the first adapter by path, so it is found as number 1 under its slave path.
    platform::PosixSerialSystem system("", adapters.sysfs->dir(), ptsDir);
    const bridge::RecorderPort found = bridge::FindRecorderPort(system);
    EXPECT_EQ(found.number, 1);
    EXPECT_EQ(found.name, pty.slavePath());
    EXPECT_EQ(system.TakeDiagnostics(), "");

    platform::FakeClock clock;
    bridge::SerialTransport transport(system, clock);
    EXPECT_EQ(transport.FindSerialPort(), 1);
    ASSERT_TRUE(transport.OpenRecorderPort());
    // The bytes written through the transport must come out at the pty's other end.
    const uint8_t ping[] = {'p', 'i', 'n', 'g'};
    EXPECT_EQ(transport.SerialWrite(ping, 4), 4);
    EXPECT_EQ(pty.Receive(4), "ping");
    transport.ClosePort();

    // Each try closes straight away, so the next name starts with no port held.
    auto open = [&transport](const std::string& name) {
        const bool opened =
            transport.OpenSerialPort(name, 57600, platform::Parity::None, 8, platform::StopBits::One);
        transport.ClosePort();
        return opened;
    };
    // COM1 maps to the first adapter, the live pty.
    EXPECT_TRUE(open("\\\\.\\COM1"));
    EXPECT_EQ(system.TakeDiagnostics(), "");
    // COM2 maps to the second adapter, ~gone; the diagnostic names the mapped path, not the COM
    // name.
    EXPECT_FALSE(open("\\\\.\\COM2"));  // its node does not exist
    EXPECT_EQ(system.TakeDiagnostics(), "cannot open " + ptsDir + "/~gone: No such file or directory");
    // COM9 has no ninth adapter to map to, and the diagnostic says so.
    EXPECT_FALSE(open("\\\\.\\COM9"));
    EXPECT_EQ(system.TakeDiagnostics(), "cannot open \\\\.\\COM9: there is no recorder adapter of that number");
    // A path that exists but is not a terminal is refused.
    EXPECT_FALSE(open("/dev/null"));
    EXPECT_EQ(system.TakeDiagnostics(), "cannot open /dev/null: not a terminal");
}

TEST(FindRecorderPort, NoAdapterIsSaidSo) {
    // With no tty directory the finder gives number 0 and an empty name, and opening that empty
    // name fails.
    platform::PosixSerialSystem system("", "/nonexistent/class/tty", "/dev");
    const bridge::RecorderPort found = bridge::FindRecorderPort(system);
    EXPECT_EQ(found.number, 0);
    EXPECT_EQ(found.name, "");
    EXPECT_EQ(system.Open(found.name), nullptr);
    const std::string said = system.TakeDiagnostics();
    // The diagnostic has to say that no adapter was found and point to --port PATH.
    EXPECT_NE(said.find("no recorder adapter found"), std::string::npos) << said;
    EXPECT_NE(said.find("--port PATH"), std::string::npos) << said;
    EXPECT_TRUE(system.ListPorts().empty());
}

TEST(FindRecorderPort, AnExplicitPortWinsOverTheScan) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    ScopedEnv env;
    // The port setting in the environment names the pty, which the world from BridgeStartup must
    // follow.
    env.Set(bridge::kPortSetting, pty.slavePath().c_str());

    // A scan directory that would find something must be ignored.
    TempDir tmp;
    FakeSysfs sysfs(tmp.path());
    sysfs.AddTty("ttyUSB0", "cp210x");
    // Here the pty comes in as the first constructor argument, while the fake tty tree holds a
    // cp210x adapter that the scan would otherwise find.
    platform::PosixSerialSystem direct(pty.slavePath(), sysfs.dir(), "/dev");
    bridge::BridgeStartup startup;
    const std::unique_ptr<bridge::BridgeWorld> world = startup.NewWorld();

    // Both systems must give the named pty as number 1, open it, and list it first.
    for (platform::SerialSystem* system : {static_cast<platform::SerialSystem*>(&direct), &world->Serial()}) {
        const bridge::RecorderPort found = bridge::FindRecorderPort(*system);
        EXPECT_EQ(found.number, 1);
        EXPECT_EQ(found.name, pty.slavePath());
        EXPECT_NE(system->Open(found.name), nullptr);
        EXPECT_EQ(system->ListPorts().front().name, pty.slavePath());
        // The first adapter is the named port, and there is no second.
        EXPECT_EQ(bridge::PortToOpen(*system, "\\\\.\\COM1"), pty.slavePath());
        EXPECT_EQ(bridge::PortToOpen(*system, "\\\\.\\COM2"), std::nullopt);
    }
    // A port the program names wins over the setting.
    EXPECT_EQ(bridge::FindRecorderPort(startup.NewWorld("/dev/ttyUSB4")->Serial()).name, "/dev/ttyUSB4");
}

}  // namespace
