/*
 * Exercises the POSIX platform layer against real kernel objects and against fake sysfs and
 * mountinfo trees. It covers a serial port opened on a pseudo-terminal slave, port listing, USB
 * and block-device discovery through symlinked directories, drive roots, case-insensitive file
 * lookup, locale and code page handling, shared-library naming and loading, and the clock. Most
 * serial tests follow one pattern: set the five timeout fields, play the device on the pty master
 * from the test or a helper thread, then time one Read or Write with steady_clock and check both
 * the byte count and the elapsed time. Each fake tree is built in a TempDir, and its root path is
 * passed into the constructor of the class under test, so a test reads only the files it wrote.
 */
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/posix/posix_platform.h"
#include "tests/support/posix_fixtures.h"

namespace platform {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using testing_support::FakeSysfs;
using testing_support::PtyAdapters;
using testing_support::PtyPair;
using testing_support::ScopedEnv;
using testing_support::TempDir;

// Whole milliseconds elapsed on the monotonic clock since start, truncated by duration_cast. The
// timing tests use it for lower bounds that prove a timeout was waited out and loose upper bounds
// that prove it was not waited for again.
int64_t MillisSince(steady_clock::time_point start) {
    return std::chrono::duration_cast<milliseconds>(steady_clock::now() - start).count();
}

// Gives each test a fresh pseudo-terminal pair and a SerialPort on its slave side. The test plays
// the device through the master: bytes passed to pty_.Send reach port_->Read, and bytes written by
// port_ come out of pty_.Receive.
class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An ASSERT in SetUp stops the test before its body runs, so no test body ever touches a
        // null port_.
        ASSERT_TRUE(pty_.ok()) << "no pseudo-terminal available";
        port_ = OpenPosixSerialPort(pty_.slavePath());
        ASSERT_NE(port_, nullptr);
    }

    // Makes one Read call for at most capacity bytes and copies only the n bytes returned into
    // out. On zero or a negative result out is left as it was, so a caller must check the count
    // before the string.
    int ReadString(int capacity, std::string* out) {
        std::vector<uint8_t> buf(static_cast<size_t>(capacity));
        const int n = port_->Read(buf.data(), capacity);
        if (n > 0) out->assign(buf.begin(), buf.begin() + n);
        return n;
    }

    // Declared before port_, so members are destroyed in reverse order: the port is closed first,
    // while the pty pair still exists.
    PtyPair pty_;
    std::unique_ptr<SerialPort> port_;
};

TEST_F(SerialPortTest, OpensInRawModeWithoutFlowControl) {
    // On a pty the master reports the slave's settings.
    termios tio{};
    ASSERT_EQ(tcgetattr(pty_.master(), &tio), 0);
    // Canonical mode, echo and signal characters are all off, so bytes reach Read unedited and no
    // control byte raises a signal.
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    // No software flow control and no CR-to-NL mapping, so those bytes pass through as data.
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    // CRTSCTS clear means no hardware flow control.
    EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u);
    // CLOCAL ignores modem control lines and CREAD enables the receiver; both bits must be set.
    EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    // CSIZE is a multi-bit field, so it is masked and compared with CS8 rather than tested as a
    // single flag.
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
}

TEST_F(SerialPortTest, SetLineMapsSettingsAndRejectsUnknownOnes) {
    // A pty forces CS8 and clears PARENB whatever is asked, so only the speed,
    // the stop bits and the parity flavour bits (PARODD, CMSPAR) can be seen here.
    struct Case {
        LineSettings line;
        bool accepted;
        speed_t speed;
        tcflag_t parityFlavour;
        // The OnePointFive row expects CSTOPB as well, since termios has only one and two stop
        // bits.
        bool twoStop;
    };
    // Rows are read in order on one port. The three rejected rows ask for 12345, which is not a
    // standard speed, and for 9 and 4 data bits, outside the 5 to 8 that CSIZE can hold.
    const Case cases[] = {
        {{115200, 8, Parity::None, StopBits::One}, true, B115200, 0, false},
        {{57600, 7, Parity::Even, StopBits::Two}, true, B57600, 0, true},
        {{9600, 6, Parity::Odd, StopBits::One}, true, B9600, PARODD, false},
        {{1200, 5, Parity::Mark, StopBits::OnePointFive}, true, B1200, PARODD | CMSPAR, true},
        {{19200, 8, Parity::Space, StopBits::One}, true, B19200, CMSPAR, false},
        {{12345, 8, Parity::None, StopBits::One}, false, 0, 0, false},
        {{9600, 9, Parity::None, StopBits::One}, false, 0, 0, false},
        {{9600, 4, Parity::None, StopBits::One}, false, 0, 0, false},
    };
    for (const Case& c : cases) {
        // int{} makes dataBits print as a number even if its type is a character type.
        SCOPED_TRACE(testing::Message() << c.line.baud << " baud, " << int{c.line.dataBits} << " bits");
        // ASSERT rather than EXPECT, because the checks of later rows assume every earlier row was
        // handled as expected.
        ASSERT_EQ(port_->SetLine(c.line), c.accepted);
        // A rejected row checks only the return value.
        if (!c.accepted) continue;
        termios tio{};
        ASSERT_EQ(tcgetattr(pty_.master(), &tio), 0);
        // The requested rate must be set as both the output and the input speed.
        EXPECT_EQ(cfgetospeed(&tio), c.speed);
        EXPECT_EQ(cfgetispeed(&tio), c.speed);
        EXPECT_EQ(tio.c_cflag & (PARODD | CMSPAR), c.parityFlavour);
        EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.twoStop);
        EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    }
}

TEST_F(SerialPortTest, ReadReturnsAtOnceWhenCapacityIsQueued) {
    // From the total-timeout cases: per-byte 10 × capacity 9 + constant 1000 gives a 1090 ms
    // total, and the interval is 200 ms. With 12 bytes already queued and only 9 asked for, Read
    // must return as soon as it has 9.
    port_->SetTimeouts({200, 10, 1000, 0, 0});
    pty_.Send("0123456789AB");
    std::string got;
    const auto start = steady_clock::now();
    ASSERT_EQ(ReadString(9, &got), 9);
    EXPECT_LT(MillisSince(start), 150);  // neither the interval nor the total was waited for
    EXPECT_EQ(got, "012345678");
}

TEST_F(SerialPortTest, ReadOfNothingEndsAfterTheTotalTimeout) {
    struct Case {
        Timeouts timeouts;
        int capacity;
        // Expected total read timeout, per-byte multiplier × capacity + constant: 0 × 8 + 40 = 40,
        // 5 × 6 + 10 = 40, 2 × 10 + 30 = 50. The third row also shows that the 10 ms interval
        // never ends a read that has seen no byte.
        int64_t totalMs;
    };
    const Case cases[] = {
        {{0, 0, 40, 0, 0}, 8, 40},   // constant only
        {{0, 5, 10, 0, 0}, 6, 40},   // per-byte part scales with the request
        {{10, 2, 30, 0, 0}, 10, 50}, // the interval does not run before a first byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.totalMs);
        port_->SetTimeouts(c.timeouts);
        std::string got;
        const auto start = steady_clock::now();
        // Nothing is ever sent, so each read must return 0, and only when its total has run out.
        EXPECT_EQ(ReadString(c.capacity, &got), 0);
        const int64_t elapsed = MillisSince(start);
        EXPECT_GE(elapsed, c.totalMs);
        // The lower bound catches an early return; the 400 ms of slack absorbs scheduler delay.
        EXPECT_LT(elapsed, c.totalMs + 400);
    }
}

TEST_F(SerialPortTest, QuietGapLongerThanTheIntervalEndsTheRead) {
    // Interval 30 ms, total 800. "abc" is queued before the read, and "def" follows 200 ms later,
    // a gap far longer than the interval, so the read ends with 3 bytes long before the total.
    port_->SetTimeouts({30, 0, 800, 0, 0});
    pty_.Send("abc");
    // A second thread plays the device, because Read blocks the test thread.
    std::thread late([this] {
        std::this_thread::sleep_for(milliseconds(200));
        pty_.Send("def");
    });
    std::string got;
    const auto start = steady_clock::now();
    const int n = ReadString(10, &got);
    const int64_t elapsed = MillisSince(start);
    // Joined before any check, because destroying a std::thread that is still joinable calls
    // std::terminate.
    late.join();
    EXPECT_EQ(n, 3);
    EXPECT_EQ(got, "abc");
    // At least 30 ms shows the read waited out one interval after "abc" rather than returning at
    // once with what was queued.
    EXPECT_GE(elapsed, 30);

    // The second chunk waits for the next read.
    EXPECT_EQ(ReadString(10, &got), 3);
    // join has returned, so "def" was sent before this second read and is waiting for it.
    EXPECT_EQ(got, "def");
}

TEST_F(SerialPortTest, ChunksWithinTheIntervalJoinIntoOneRead) {
    // Interval 300, total 900. "def" follows "abc" after 20 ms, well inside the interval, and 6 is
    // exactly the capacity, so one Read returns all six on the count alone.
    port_->SetTimeouts({300, 0, 900, 0, 0});
    pty_.Send("abc");
    std::thread device([this] {
        std::this_thread::sleep_for(milliseconds(20));
        pty_.Send("def");
    });
    std::string got;
    const auto start = steady_clock::now();
    const int n = ReadString(6, &got);
    const int64_t elapsed = MillisSince(start);
    device.join();
    EXPECT_EQ(n, 6);
    EXPECT_EQ(got, "abcdef");
    EXPECT_LT(elapsed, 280);  // returned on the full count, not on a timeout
}

TEST_F(SerialPortTest, IntervalStartsWithTheFirstByte) {
    // Nothing is queued when the read starts. The 100 ms of silence is longer than the 30 ms
    // interval, yet the read keeps waiting, because the interval only starts counting after a
    // first byte; it then ends on the full count of 3.
    port_->SetTimeouts({30, 0, 900, 0, 0});
    std::thread device([this] {
        std::this_thread::sleep_for(milliseconds(100));
        pty_.Send("abc");
    });
    std::string got;
    const int n = ReadString(3, &got);
    device.join();
    EXPECT_EQ(n, 3);
    EXPECT_EQ(got, "abc");
}

TEST_F(SerialPortTest, TotalTimeoutCutsATrickleShort) {
    // Bytes keep arriving within the interval, but the total still applies.
    port_->SetTimeouts({200, 0, 60, 0, 0});
    // Ten single bytes 15 ms apart take about 150 ms, far beyond the 60 ms total, while each gap
    // stays inside the 200 ms interval.
    std::thread device([this] {
        for (int i = 0; i < 10; ++i) {
            pty_.Send("x");
            std::this_thread::sleep_for(milliseconds(15));
        }
    });
    std::string got;
    const auto start = steady_clock::now();
    const int n = ReadString(20, &got);
    const int64_t elapsed = MillisSince(start);
    device.join();
    // At 15 ms per byte, a 60 ms total lets in only about five bytes, short of the 10 sent and the
    // 20 asked for; the bounds stay loose for the scheduler.
    EXPECT_GT(n, 0);
    EXPECT_LT(n, 10);
    EXPECT_GE(elapsed, 60);
    EXPECT_LT(elapsed, 400);
}

TEST_F(SerialPortTest, EachByteRestartsTheInterval) {
    // The trickle lasts longer than the interval, but no single gap does.
    port_->SetTimeouts({80, 0, 0, 0, 0});
    std::thread device([this] {
        for (int i = 0; i < 8; ++i) {
            pty_.Send(std::string(1, static_cast<char>('a' + i)));
            std::this_thread::sleep_for(milliseconds(15));
        }
    });
    std::string got;
    // Interval 80 ms and no total. Eight bytes 15 ms apart take about 105 ms, longer than the
    // interval, but no single 15 ms gap is, so only the count of 8 ends the read.
    const int n = ReadString(8, &got);
    device.join();
    EXPECT_EQ(n, 8);
    EXPECT_EQ(got, "abcdefgh");
}

TEST_F(SerialPortTest, MaximalIntervalWithoutTotalsReturnsWhatIsQueued) {
    // An all-ones interval with both read totals zero is the combination whose reads return at
    // once with whatever is queued.
    port_->SetTimeouts({0xFFFFFFFFu, 0, 0, 0, 0});
    std::string got;
    const auto start = steady_clock::now();
    // Nothing is queued, so 0 comes back at once instead of blocking.
    EXPECT_EQ(ReadString(8, &got), 0);
    pty_.Send("xyz");
    // Give the pty a moment to move the bytes across.
    std::this_thread::sleep_for(milliseconds(20));
    EXPECT_EQ(ReadString(8, &got), 3);
    EXPECT_EQ(got, "xyz");
    // Both reads together, including the 20 ms pause, finish well under 300 ms, so neither
    // blocked.
    EXPECT_LT(MillisSince(start), 300);
}

TEST_F(SerialPortTest, ClosedDeviceSideEndsTheReadWithoutWaiting) {
    // No timeouts at all: only the hangup can end this read.
    port_->SetTimeouts({0, 0, 0, 0, 0});
    // Closing the master hangs up the slave side the port reads from.
    pty_.CloseMaster();
    uint8_t buf[16];
    const auto start = steady_clock::now();
    // The hangup gives 0, the same count as a timeout, and promptly, although with all timeouts
    // zero no timer could end the read.
    EXPECT_EQ(port_->Read(buf, sizeof(buf)), 0);
    EXPECT_LT(MillisSince(start), 300);
}

TEST_F(SerialPortTest, HangupDuringAReadReturnsWhatArrived) {
    port_->SetTimeouts({0, 0, 0, 0, 0});
    // All timeouts are zero, so nothing but the hangup can end the read. "ab" arrives and the
    // master closes 40 ms later; Read must hand back the 2 bytes it already has.
    std::thread device([this] {
        pty_.Send("ab");
        std::this_thread::sleep_for(milliseconds(40));
        pty_.CloseMaster();
    });
    std::string got;
    const auto start = steady_clock::now();
    const int n = ReadString(16, &got);
    device.join();
    EXPECT_EQ(n, 2);
    EXPECT_EQ(got, "ab");
    EXPECT_LT(MillisSince(start), 500);
}

TEST_F(SerialPortTest, WriteDeliversAllBytes) {
    port_->SetTimeouts({0, 0, 0, 10, 100});
    // The frame holds 0x00, 0xFF and control bytes, so it shows that output passes every byte
    // unchanged and that Write counts by the length given, not up to a zero byte.
    const uint8_t frame[] = {0x02, 0x00, 0x41, 0xFF, 0x03};
    EXPECT_EQ(port_->Write(frame, 5), 5);
    // An explicit length, because the literal's embedded zero would otherwise end the string
    // early.
    EXPECT_EQ(pty_.Receive(5), std::string("\x02\x00\x41\xFF\x03", 5));
    // Zero bytes asked for, zero written.
    EXPECT_EQ(port_->Write(frame, 0), 0);
}

TEST_F(SerialPortTest, WriteGivesUpWhenTheDeviceStopsTakingBytes) {
    // Nobody reads the master, so the pty fills up and the write must stop at its deadline.
    port_->SetTimeouts({0, 0, 0, 0, 40});
    // 1 MiB is far more than the pty buffer holds, so the write stalls once the buffer is full and
    // nothing drains it.
    const std::vector<uint8_t> big(1 << 20, 0x55);
    const auto start = steady_clock::now();
    const int n = port_->Write(big.data(), static_cast<int>(big.size()));
    const int64_t elapsed = MillisSince(start);
    // A partial count rather than 0 or an error: the bytes delivered before the 40 ms write
    // deadline are reported.
    EXPECT_GT(n, 0);
    EXPECT_LT(n, static_cast<int>(big.size()));
    EXPECT_GE(elapsed, 40);
    EXPECT_LT(elapsed, 500);
}

TEST_F(SerialPortTest, PurgeDropsQueuedInput) {
    port_->SetTimeouts({0, 0, 30, 0, 0});
    pty_.Send("stale");
    // The pause lets "stale" cross to the slave before Purge; otherwise the bytes could arrive
    // after the purge and be read.
    std::this_thread::sleep_for(milliseconds(20));
    EXPECT_TRUE(port_->Purge());
    std::string got;
    // With the input dropped and a 30 ms total, the read times out with 0.
    EXPECT_EQ(ReadString(8, &got), 0);
}

// A missing node fails to open; /dev/null opens but is not a terminal, so it is refused as well.
TEST(OpenPosixSerialPort, RefusesMissingPathsAndNonTerminals) {
    EXPECT_EQ(OpenPosixSerialPort("/nonexistent/ttyUSB0"), nullptr);
    EXPECT_EQ(OpenPosixSerialPort("/dev/null"), nullptr);
}

// Which of these ports is the recorder's is the bridge's to decide
// (tests/bridge/port_discovery_test.cpp); the platform lists them and opens them.
TEST(PosixSerialSystem, ListsThePortsWithADeviceAndSaysWhyAPortDoesNotOpen) {
    // The live pty is a port with a device; "~gone" has no device node.
    PtyAdapters adapters;
    ASSERT_TRUE(adapters.ok());
    PtyPair& pty = adapters.pty;
    const std::string& ptsDir = adapters.ptsDir;

    // The first argument is the named port, empty here, so NamedPort is empty; the second is the
    // sysfs directory to scan, and the third is the directory that listed port names are built
    // under.
    PosixSerialSystem system("", adapters.sysfs->dir(), ptsDir);
    // DevicePaths: ports are named by full device path, as the names listed below show.
    EXPECT_EQ(system.Naming(), PortNaming::DevicePaths);
    EXPECT_EQ(system.NamedPort(), "");
    auto port = system.Open(pty.slavePath());
    ASSERT_NE(port, nullptr);
    port->SetTimeouts({0, 0, 200, 0, 100});
    const uint8_t ping[] = {'p', 'i', 'n', 'g'};
    EXPECT_EQ(port->Write(ping, 4), 4);
    EXPECT_EQ(pty.Receive(4), "ping");
    // The port is released first; a successful open, write and close leave no diagnostic behind.
    port.reset();
    EXPECT_EQ(system.TakeDiagnostics(), "");

    // The ports with a device behind them, with driver and USB ids.
    const std::vector<PortInfo> ports = system.ListPorts();
    // Three ports: the live pty, a second tty with its own driver, and "~gone", listed although it
    // has no device node, so the listing follows the sysfs tree rather than the nodes that exist.
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0].name, pty.slavePath());
    EXPECT_EQ(ports[0].driver, "cp210x");
    EXPECT_EQ(ports[0].usbId, "10c4:ea60");
    EXPECT_EQ(ports[1].name, ptsDir + "/ttyUSB5");
    EXPECT_EQ(ports[1].driver, "ftdi_sio");
    EXPECT_EQ(ports[2].name, ptsDir + "/~gone");

    // TakeDiagnostics gives the reason for the last failed Open: the system error text for a
    // missing node, a fixed phrase for a non-terminal. Reading it clears it, as the single message
    // after the /dev/null failure and the empty result after the quiet open show.
    EXPECT_EQ(system.Open(ptsDir + "/~gone"), nullptr);
    EXPECT_EQ(system.TakeDiagnostics(), "cannot open " + ptsDir + "/~gone: No such file or directory");
    EXPECT_EQ(system.Open("/dev/null"), nullptr);
    EXPECT_EQ(system.TakeDiagnostics(), "cannot open /dev/null: not a terminal");
    // An empty name (a search found nothing, and said so) opens nothing quietly.
    EXPECT_EQ(system.Open(""), nullptr);
    EXPECT_EQ(system.TakeDiagnostics(), "");
    // A sysfs directory that does not exist gives an empty list rather than a failure.
    EXPECT_TRUE(PosixSerialSystem("", adapters.tmp.path() + "/missing", "/dev").ListPorts().empty());
}

TEST(PosixSerialSystem, ANamedPortIsListedFirstWhenTheScanDoesNotFindIt) {
    TempDir tmp;
    FakeSysfs sysfs(tmp.path());
    sysfs.AddTty("ttyUSB0", "cp210x");
    sysfs.AddTty("ttyUSB1", "cp210x");
    // The named port is not among the scanned ttys, so it is put first, with an empty driver,
    // ahead of the two scanned ports.
    PosixSerialSystem elsewhere("/dev/pts/9", sysfs.dir(), "/dev");
    EXPECT_EQ(elsewhere.NamedPort(), "/dev/pts/9");
    const std::vector<PortInfo> ports = elsewhere.ListPorts();
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0].name, "/dev/pts/9");
    EXPECT_EQ(ports[0].driver, "");
    // A named port that the scan does find is not added again: the list stays at 2, and the port
    // keeps its second place from the scan.
    PosixSerialSystem among("/dev/ttyUSB1", sysfs.dir(), "/dev");
    ASSERT_EQ(among.ListPorts().size(), 2u);
    EXPECT_EQ(among.ListPorts()[1].name, "/dev/ttyUSB1");
}

// Builds a /sys/bus/usb/devices-like tree as the kernel lays it out: the
// devices live elsewhere (here under devices/) and the listing holds symlinks
// to them and to their interfaces; an interface is a subdirectory of its
// device with a driver link to .../drivers/<driver> when one is bound.
class FakeUsbDevices {
public:
    // devices_ holds the real directories and listing_ only symlinks, so whatever reads listing_
    // must follow links and must tell devices from interface entries by what they contain.
    explicit FakeUsbDevices(const std::string& root)
        : devices_(root + "/devices"), listing_(root + "/bus/usb/devices") {
        std::filesystem::create_directories(devices_);
        std::filesystem::create_directories(listing_);
    }
    // A device directory with the given attribute files (name, contents).
    void AddDevice(const std::string& name, const std::vector<std::pair<std::string, std::string>>& attributes) {
        const std::string dir = devices_ + "/" + name;
        // mkdir rather than create_directories, so reusing a name fails the ASSERT instead of
        // merging two devices.
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        for (const auto& [file, text] : attributes) WriteFile(dir + "/" + file, text);
        // The listing entry is an absolute link to the device directory.
        ASSERT_EQ(symlink(dir.c_str(), (listing_ + "/" + name).c_str()), 0);
    }
    // An interface of `device`; `driver` empty leaves it unbound.
    void AddInterface(const std::string& device, const std::string& name, const std::string& driver) {
        // The interface directory nests inside its device, which must already exist, because mkdir
        // creates only one level.
        const std::string dir = devices_ + "/" + device + "/" + name;
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        WriteFile(dir + "/bInterfaceClass", "ff\n");
        if (!driver.empty()) {
            // Three levels up from devices/<device>/<interface> is the root, so the link points at
            // bus/usb/drivers/<driver>, which is never created. The link dangles, and only its
            // text carries the driver name.
            const std::string target = "../../../bus/usb/drivers/" + driver;
            ASSERT_EQ(symlink(target.c_str(), (dir + "/driver").c_str()), 0);
        }
        ASSERT_EQ(symlink(dir.c_str(), (listing_ + "/" + name).c_str()), 0);
    }
    const std::string& dir() const { return listing_; }

private:
    // A failed ASSERT in this void helper returns only from the helper, so that one file goes
    // unwritten while the test carries on.
    static void WriteFile(const std::string& path, const std::string& text) {
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr) << path;
        EXPECT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
        std::fclose(file);
    }

    // Where device and interface directories really live.
    std::string devices_;
    // The directory handed to PosixDeviceList; it holds only symlinks.
    std::string listing_;
};

// Checks the four text fields of one PresentDevice in one call, keeping each expectation to one
// line.
void ExpectDevice(const PresentDevice& device, const char* friendlyName, const char* description,
                  const char* className, const char* classId) {
    EXPECT_EQ(device.friendlyName, friendlyName);
    EXPECT_EQ(device.description, description);
    EXPECT_EQ(device.className, className);
    EXPECT_EQ(device.classId, classId);
}

TEST(PosixDeviceList, ListsUsbDevicesWithTheDriverOfTheirFirstBoundInterface) {
    TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    FakeUsbDevices usb(tmp.path());
    // Devices are added as usb1, 2-1, 1-1 and come back as 1-1, 2-1, usb1, matching the byte order
    // of their names.
    usb.AddDevice("usb1", {{"idVendor", "1d6b\n"}, {"idProduct", "0002\n"},
                           {"product", "xHCI Host Controller\n"}, {"manufacturer", "Linux xhci-hcd\n"}});
    usb.AddInterface("usb1", "1-0:1.0", "hub");
    usb.AddDevice("2-1", {{"idVendor", "10c4\n"}, {"idProduct", "ea60\n"},
                          {"product", "Patrol Recorder  \n"}, {"manufacturer", "Maker Co.\t\n"}});
    usb.AddInterface("2-1", "2-1:1.0", "cp210x");
    // Interface 1.0 is unbound; 1.2 comes before 1.10 although it sorts after it as text.
    usb.AddDevice("1-1", {{"idVendor", "04b4\n"}, {"idProduct", "5678\n"},
                          {"product", "USB Reader\n"}, {"manufacturer", "Cable Maker\n"}});
    // Interfaces are added out of order. 1.0 is unbound, so the first bound interface in numeric
    // order is 1.2, which gives "usbfs", not the "usbhid" of 1.10.
    usb.AddInterface("1-1", "1-1:1.10", "usbhid");
    usb.AddInterface("1-1", "1-1:1.0", "");
    usb.AddInterface("1-1", "1-1:1.2", "usbfs");

    const auto devices = PosixDeviceList(usb.dir()).PresentDevices();
    ASSERT_TRUE(devices.has_value());
    ASSERT_EQ(devices->size(), 3u);  // the interface entries are not devices
    ExpectDevice((*devices)[0], "USB Reader", "Cable Maker", "usbfs", "04b4:5678");
    // The trailing spaces, tab and newline in product and manufacturer are stripped.
    ExpectDevice((*devices)[1], "Patrol Recorder", "Maker Co.", "cp210x", "10c4:ea60");
    // classId is idVendor and idProduct joined by a colon.
    ExpectDevice((*devices)[2], "xHCI Host Controller", "Linux xhci-hcd", "hub", "1d6b:0002");
}

TEST(PosixDeviceList, MissingAttributesAndDriversLeaveFieldsEmpty) {
    TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    FakeUsbDevices usb(tmp.path());
    // Only the ids: no strings, no interfaces.
    usb.AddDevice("3-1", {{"idVendor", "abcd\n"}, {"idProduct", "0001\n"}});
    // Interfaces, none of them bound; ids without a line end.
    usb.AddDevice("3-2", {{"idVendor", "abcd"}, {"idProduct", "0002"}, {"manufacturer", "Only Maker\n"}});
    // 3-2's ids have no trailing newline and still parse. Both of its interfaces are unbound, so
    // className stays empty.
    usb.AddInterface("3-2", "3-2:1.0", "");
    usb.AddInterface("3-2", "3-2:1.1", "");
    // A name longer than any sysfs attribute is cut like a 256-byte buffer.
    usb.AddDevice("3-3", {{"idVendor", "abcd\n"}, {"idProduct", "0003\n"}, {"product", std::string(300, 'p')}});
    // Not devices: an id missing, or nothing at all.
    usb.AddDevice("3-4", {{"idVendor", "abcd\n"}, {"product", "Half a device\n"}});
    // A device needs both ids: 3-4 lacks idProduct, 3-5 lacks idVendor and 3-6 has no files, so
    // none of the three is listed.
    usb.AddDevice("3-5", {{"idProduct", "0005\n"}});
    usb.AddDevice("3-6", {});

    const auto devices = PosixDeviceList(usb.dir()).PresentDevices();
    ASSERT_TRUE(devices.has_value());
    ASSERT_EQ(devices->size(), 3u);
    ExpectDevice((*devices)[0], "", "", "", "abcd:0001");
    // With no product and no manufacturer, DisplayName gives the id pair.
    EXPECT_EQ(DisplayName((*devices)[0]), "abcd:0001");
    ExpectDevice((*devices)[1], "", "Only Maker", "", "abcd:0002");
    // 300 characters come back as 255, what a 256-byte buffer holds with one byte left for the
    // terminator.
    ExpectDevice((*devices)[2], std::string(255, 'p').c_str(), "", "", "abcd:0003");
}

TEST(PosixDeviceList, NoListWhenTheRootCannotBeOpened) {
    TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    const std::string file = tmp.path() + "/not-a-directory";
    std::FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);

    // nullopt means the root could not be opened, which a caller can tell apart from an empty
    // list.
    EXPECT_FALSE(PosixDeviceList(tmp.path() + "/missing").PresentDevices().has_value());
    // A path naming a plain file, not a directory, also gives no list.
    EXPECT_FALSE(PosixDeviceList(file).PresentDevices().has_value());
    // A directory without devices gives an empty list, not none.
    const auto none = PosixDeviceList(tmp.path()).PresentDevices();
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());
}

// Builds the parts of /sys that tell whether a block device is removable:
// devices/.../block/<disk>[/<partition>] with `removable` on the disk and
// `partition` on each partition, reached through the links dev/block/<M:m>
// and class/block/<name>, as the kernel lays them out.
class FakeBlockDevices {
public:
    // Creates the fixed directories under <root>/sys that AddDisk and Link write into; every disk
    // sits below one fake USB controller path.
    explicit FakeBlockDevices(const std::string& root) : sys_(root + "/sys") {
        std::filesystem::create_directories(sys_ + "/dev/block");
        std::filesystem::create_directories(sys_ + "/class/block");
        std::filesystem::create_directories(sys_ + "/devices/pci0000:00/usb1/block");
    }
    // A partition's directory name and its major:minor, which becomes its link name under
    // dev/block.
    struct Partition {
        std::string name;
        std::string majorMinor;
    };
    // Writes removable only on the disk and partition=1 in each partition directory nested inside
    // it, then links both by number and by name. Going from a partition's numbers to the removable
    // flag therefore means climbing to the parent disk.
    void AddDisk(const std::string& name, const std::string& majorMinor, bool removable,
                 const std::vector<Partition>& partitions = {}) {
        const std::string disk = "devices/pci0000:00/usb1/block/" + name;
        std::filesystem::create_directories(sys_ + "/" + disk);
        // The temporary ofstream is flushed and closed at the end of the statement.
        std::ofstream(sys_ + "/" + disk + "/removable") << (removable ? "1\n" : "0\n");
        Link(disk, name, majorMinor);
        for (const Partition& partition : partitions) {
            const std::string part = disk + "/" + partition.name;
            std::filesystem::create_directories(sys_ + "/" + part);
            std::ofstream(sys_ + "/" + part + "/partition") << "1\n";
            Link(part, partition.name, partition.majorMinor);
        }
    }
    const std::string& dir() const { return sys_; }

private:
    void Link(const std::string& target, const std::string& name, const std::string& majorMinor) {
        // Both link directories sit two levels below sys_, so "../../" plus the path relative to
        // sys_ resolves to the device directory.
        ASSERT_EQ(symlink(("../../" + target).c_str(), (sys_ + "/dev/block/" + majorMinor).c_str()), 0);
        ASSERT_EQ(symlink(("../../" + target).c_str(), (sys_ + "/class/block/" + name).c_str()), 0);
    }
    std::string sys_;
};

void WriteText(const std::string& path, const std::string& text) {
    // Binary mode writes the text exactly as given, with no newline translation.
    std::ofstream file(path, std::ios::binary);
    file << text;
    ASSERT_TRUE(file.good()) << path;
}

TEST(PosixDrives, MountPointsAreRemovableByTheirDiskOrBelowMedia) {
    TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    FakeBlockDevices sys(tmp.path());
    sys.AddDisk("sda", "8:0", false, {{"sda1", "8:1"}});
    sys.AddDisk("sdb", "8:16", true, {{"sdb1", "8:17"}});
    sys.AddDisk("sdc", "8:32", true);  // a stick formatted without partitions
    sys.AddDisk("sdd", "8:48", true, {{"sdd1", "8:49"}});
    sys.AddDisk("mmcblk0", "179:0", false, {{"mmcblk0p1", "179:1"}});
    const std::string mountInfo = tmp.path() + "/mountinfo";
    // Each line has mount id, parent id, major:minor, root, mount point with octal escapes,
    // options, optional fields, a "-" separator, then type, source and super options. The rows add
    // a broken line, an empty line, a line cut after "-", a mount over another, and a second mount
    // of one partition.
    WriteText(mountInfo,
              "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
              "23 22 0:21 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw\n"
              "90 22 8:17 / /mnt/usb\\040stick rw,nosuid,nodev,relatime shared:40 - vfat /dev/sdb1 rw,fmask=0022\n"
              "91 22 8:32 / /mnt/whole rw,relatime - vfat /dev/sdc rw\n"
              // No optional fields; a reader disk that says it is fixed, mounted by the desktop.
              "92 22 179:1 / /media/user/CARD rw,relatime - exfat /dev/mmcblk0p1 rw\n"
              "93 22 0:50 / /run/media/user/NET rw - fuse.sshfs host: rw\n"
              // A file system with its own device numbers: the source names the partition.
              "94 22 0:55 /@ /mnt/btrfs rw - btrfs /dev/sdd1 rw\n"
              "95 22 0:30 / /media rw - tmpfs tmpfs rw\n"
              "96 22 0:31 / /mnt/tab\\011and\\134back rw - tmpfs tmpfs rw\n"
              "broken line without separator\n"
              "\n"
              "97 22 0:32 / /mnt/short rw -\n"
              // Mounted over: the later mount hides the stick.
              "98 90 0:60 / /mnt/usb\\040stick rw - tmpfs tmpfs rw\n"
              "99 22 8:17 / /mnt/again rw - vfat /dev/sdb1 rw");

    struct Expected {
        const char* root;
        bool removable;
    };
    // Worked through: 8:1 is sda, which is fixed, and 8:32 is sdc, which is removable. 0:55 has no
    // block entry, so its source /dev/sdd1 leads to sdd. CARD is on a fixed disk but lies below
    // /media, and NET has no disk but lies below /run/media. /media itself is not below /media, so
    // it stays false.
    const Expected expected[] = {
        {"/", false},
        {"/proc/", false},
        {"/mnt/usb stick/", false},
        {"/mnt/whole/", true},
        {"/media/user/CARD/", true},
        {"/run/media/user/NET/", true},
        {"/mnt/btrfs/", true},
        {"/media/", false},
        {"/mnt/tab\tand\\back/", false},
        {"/mnt/short/", false},
        {"/mnt/again/", true},
    };
    // An empty application drive makes the object read the mount table at mountInfo and the flags
    // under sys.dir().
    const std::vector<DriveRoot> drives = PosixDrives("", mountInfo, sys.dir()).LogicalDrives();
    // Eleven roots from twelve well-formed lines: the two mounts on "/mnt/usb stick" give one
    // entry, in the first one's place but with the later tmpfs's false. Each root ends in '/', and
    // \040, \011 and \134 come back as space, tab and backslash.
    ASSERT_EQ(drives.size(), std::size(expected));
    for (size_t i = 0; i < drives.size(); ++i) {
        EXPECT_EQ(drives[i].root, expected[i].root) << i;
        EXPECT_EQ(drives[i].removable, expected[i].removable) << drives[i].root;
    }

    // Without the removable flags only /media and /run/media count.
    const std::vector<DriveRoot> bare = PosixDrives("", mountInfo, tmp.path() + "/nosys").LogicalDrives();
    std::vector<std::string> removable;
    for (const DriveRoot& drive : bare) {
        if (drive.removable) removable.push_back(drive.root);
    }
    EXPECT_EQ(removable, (std::vector<std::string>{"/media/user/CARD/", "/run/media/user/NET/"}));

    // A missing mountinfo file gives no drives rather than an error.
    EXPECT_TRUE(PosixDrives("", tmp.path() + "/missing", sys.dir()).LogicalDrives().empty());
}

TEST(PosixDrives, AnApplicationDriveIsTheOnlyDrive) {
    TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    const std::string mountInfo = tmp.path() + "/mountinfo";
    WriteText(mountInfo, "92 22 179:1 / /media/user/CARD rw - exfat /dev/mmcblk0p1 rw\n");

    auto only = [](const std::vector<DriveRoot>& drives, const std::string& root) {
        ASSERT_EQ(drives.size(), 1u);
        EXPECT_EQ(drives[0].root, root);
        EXPECT_TRUE(drives[0].removable);
    };
    // An application drive replaces the mount table: exactly one root, marked removable, with a
    // trailing '/' added once, even if the given path already has one.
    only(PosixDrives("/srv/terminal", mountInfo).LogicalDrives(), "/srv/terminal/");
    only(PosixDrives("/srv/terminal/", mountInfo).LogicalDrives(), "/srv/terminal/");
    // A relative directory is taken from the working directory, so no root
    // starts with 'A' (the floppy drive the search skips).
    const std::string cwd = std::filesystem::current_path().string();
    only(PosixDrives("Apps/terminal", mountInfo).LogicalDrives(),
         cwd + (cwd.back() == '/' ? "" : "/") + "Apps/terminal/");
    // An empty application drive falls back to the mount table, whose only line is CARD.
    EXPECT_EQ(PosixDrives("", mountInfo).LogicalDrives().front().root, "/media/user/CARD/");

    ScopedEnv env;
    // FromEnvironment takes the application drive from this variable.
    env.Set(kAppDriveEnvironmentVariable, tmp.path().c_str());
    only(PosixDrives::FromEnvironment().LogicalDrives(), tmp.path() + "/");
    // Set but empty: the mount table of this process, where "/" is always mounted.
    env.Set(kAppDriveEnvironmentVariable, "");
    bool rootListed = false;
    for (const DriveRoot& drive : PosixDrives::FromEnvironment().LogicalDrives()) {
        rootListed = rootListed || drive.root == "/";
    }
    EXPECT_TRUE(rootListed);
}

TEST(PosixDrives, FindFileLooksUpEachNameIgnoringAsciiCase) {
    TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    const std::string root = tmp.path() + "/drive/";
    // The last directory name is non-ASCII; it checks that folding touches ASCII letters only.
    for (const char* dir : {"Beatdesk", "Beatlog/Data", "Mixed", "CLASH", "\xC3\x9C" "ber"}) {
        std::filesystem::create_directories(root + dir);
    }
    // Mixed holds two files whose names differ only in case, and the top level holds a file
    // "clash" beside a directory "CLASH".
    for (const char* file : {"Beatdesk/Beatdesk.exe", "Beatlog/log.s3db", "file.txt", "Mixed/READ.ME",
                             "Mixed/read.me", "clash", "CLASH/inner.txt"}) {
        WriteText(root + file, "x");
    }
    // A file outside the drive root, reachable only through "..", which must stay out of reach.
    WriteText(tmp.path() + "/outside", "x");

    struct Case {
        const char* relative;
        const char* found;  // below root; nullptr: not found
    };
    // Rules read from the rows: backslash and slash both separate; leading, doubled and trailing
    // separators and "." parts are dropped; ".." is refused even where it would stay inside the
    // root; an empty path or a lone separator names the root itself.
    const Case cases[] = {
        {"beatdesk\\Beatdesk.exe", "Beatdesk/Beatdesk.exe"},
        {"BEATLOG\\LOG.S3DB", "Beatlog/log.s3db"},
        {"Beatlog/log.s3db", "Beatlog/log.s3db"},
        {"\\Beatlog\\\\log.s3db", "Beatlog/log.s3db"},
        {".\\Beatlog\\.\\log.s3db", "Beatlog/log.s3db"},
        {"beatlog\\data", "Beatlog/Data"},  // a directory
        {"beatlog\\data\\", "Beatlog/Data"},
        {"beatlog", "Beatlog"},
        {"", ""},
        {"\\", ""},
        // The name as written wins; otherwise the first spelling in byte order.
        {"mixed\\read.me", "Mixed/read.me"},
        {"mixed\\READ.ME", "Mixed/READ.ME"},
        {"mixed\\Read.Me", "Mixed/READ.ME"},
        // Only a directory leads on: the file "clash" is passed over for "CLASH".
        {"clash\\inner.txt", "CLASH/inner.txt"},
        {"clash", "clash"},
        {"file.txt\\x", nullptr},
        {"Beatlog\\missing.s3db", nullptr},
        {"Beatlo\\log.s3db", nullptr},
        {"..\\outside", nullptr},
        {"Beatlog\\..\\file.txt", nullptr},
        // ASCII case only: U+00DC is not folded to U+00FC.
        {"\xC3\x9C" "BER", "\xC3\x9C" "ber"},
        {"\xC3\xBC" "ber", nullptr},
    };
    // FindFile takes its root as an argument, so the drive list and its missing mountinfo play no
    // part here.
    PosixDrives drives("", tmp.path() + "/missing");
    for (const Case& c : cases) {
        const std::optional<std::string> found = drives.FindFile(root, c.relative);
        if (c.found == nullptr) {
            EXPECT_EQ(found, std::nullopt) << '"' << c.relative << '"';
        } else {
            // The result is the root plus the names as spelled on disk, joined with '/'.
            EXPECT_EQ(found, root + c.found) << '"' << c.relative << '"';
        }
    }

    // A root without its trailing '/' gets one; a missing root has nothing.
    EXPECT_EQ(drives.FindFile(tmp.path() + "/drive", "FILE.TXT"), root + "file.txt");
    // A root that does not exist gives nullopt, even for the empty path that would otherwise name
    // the root itself.
    EXPECT_EQ(drives.FindFile(tmp.path() + "/nodrive/", "file.txt"), std::nullopt);
    EXPECT_EQ(drives.FindFile(tmp.path() + "/nodrive/", ""), std::nullopt);
    // An empty root finds nothing.
    EXPECT_EQ(drives.FindFile("", "file.txt"), std::nullopt);
}

TEST(FixedDrives, FindsFilesAndTheirDirectoriesIgnoringCase) {
    FixedDrives drives;
    // FixedDrives answers from the lists assigned here, not from the file system.
    drives.drives = {{"C:\\", false}, {"E:\\", true}};
    drives.files = {"E:\\Beatlog\\Beatlog.exe", "E:\\Beatlog\\log.s3db"};
    ASSERT_EQ(drives.LogicalDrives().size(), 2u);
    EXPECT_EQ(drives.LogicalDrives()[1].root, "E:\\");

    struct Case {
        const char* root;
        const char* relative;
        bool found;
    };
    // Matching ignores case in the root as well. Slash and backslash are interchangeable, doubled
    // separators collapse, and a directory counts as found when it is a whole leading part of a
    // listed file; a partial name such as "Beat" does not.
    const Case cases[] = {
        {"E:\\", "Beatlog\\Beatlog.exe", true},
        {"e:\\", "BEATLOG\\beatlog.EXE", true},
        {"E:\\", "Beatlog/log.s3db", true},
        {"E:\\", "\\Beatlog\\\\log.s3db", true},
        {"E:\\", "Beatlog", true},
        {"E:\\", "Beatlog\\", true},
        {"E:\\", "Beat", false},
        {"E:\\", "Beatlog\\Beatlog.ex", false},
        {"E:\\", "Beatlog\\Beatlog.exe\\x", false},
        {"C:\\", "Beatlog\\Beatlog.exe", false},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> found = drives.FindFile(c.root, c.relative);
        EXPECT_EQ(found.has_value(), c.found) << c.root << c.relative;
        if (found) {
            // The result is the caller's root and relative text unchanged, not the spelling stored
            // in files, as the lower-case and slash rows show.
            EXPECT_EQ(*found, std::string(c.root) + c.relative);
        }
    }
}

TEST(LanguageIdFromLocaleName, MapsChineseTerritoriesAndDefaultsToEnglish) {
    struct Case {
        const char* locale;
        uint16_t id;
    };
    // Only the language "zh" with an exact territory TW, HK, SG or MO picks that territory's own
    // id. Any other zh locale, including an unknown or lower-case territory, gets the zh_CN id,
    // and every other name, C, POSIX and empty included, gets 0x0409. The territory ends at '.',
    // '@' or the end of the name.
    const Case cases[] = {
        {"zh_TW.UTF-8", 0x0404}, {"zh_TW", 0x0404},     {"zh_TW.Big5@stroke", 0x0404}, {"zh_TW.BIG5", 0x0404},
        {"zh_HK.UTF-8", 0x0C04}, {"zh_HK.Big5-HKSCS", 0x0C04}, {"zh_SG.GBK", 0x1004}, {"zh_SG", 0x1004},
        {"zh_MO.UTF-8", 0x1404}, {"zh_CN.UTF-8", 0x0804}, {"zh_CN.GB18030", 0x0804}, {"zh_CN", 0x0804},
        {"zh", 0x0804},          {"zh_CN@pinyin", 0x0804}, {"zh_XX.UTF-8", 0x0804},
        {"en_US.UTF-8", 0x0409}, {"de_DE@euro", 0x0409}, {"C", 0x0409},  {"C.UTF-8", 0x0409},
        {"POSIX", 0x0409},       {"", 0x0409},          {"ja_JP.eucJP", 0x0409},
        // Only a whole territory counts; case matters as in locale names.
        {"zh_TWX", 0x0804},      {"zh_tw.UTF-8", 0x0804}, {"ZH_TW", 0x0409}, {"en_TW.UTF-8", 0x0409},
        {"zha_CN", 0x0409},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LanguageIdFromLocaleName(c.locale), c.id) << '"' << c.locale << '"';
    }
}

TEST(PosixLocale, UsesTheFirstSetOfLcAllLcCtypeLang) {
    struct Case {
        const char* lcAll;
        const char* lcCtype;
        const char* lang;
        uint16_t id;
    };
    // The first of LC_ALL, LC_CTYPE and LANG that is set and not empty decides, even when it maps
    // to the default: in the fourth row en_US in LC_CTYPE wins over zh_TW in LANG.
    const Case cases[] = {
        {"zh_TW.UTF-8", "zh_CN.UTF-8", "en_US.UTF-8", 0x0404},
        {"", "zh_HK.UTF-8", "zh_CN.UTF-8", 0x0C04},
        {nullptr, "zh_TW.Big5", nullptr, 0x0404},
        {nullptr, "en_US.UTF-8", "zh_TW.UTF-8", 0x0409},
        {nullptr, nullptr, "zh_CN.UTF-8", 0x0804},
        {"", "", "zh_MO.UTF-8", 0x1404},
        {"", "", "", 0x0409},
        {nullptr, nullptr, nullptr, 0x0409},
    };
    for (const Case& c : cases) {
        // A fresh ScopedEnv for each row; a nullptr value stands for an unset variable, as the
        // rows and their results show.
        ScopedEnv env;
        env.Set("LC_ALL", c.lcAll);
        env.Set("LC_CTYPE", c.lcCtype);
        env.Set("LANG", c.lang);
        // The message language says nothing about the character set.
        env.Set("LC_MESSAGES", "zh_SG.UTF-8");
        // PosixLocale is built inside the loop, so it reads this row's variables.
        EXPECT_EQ(PosixLocale().SystemDefaultLanguageId(), c.id)
            << (c.lcAll ? c.lcAll : "-") << " / " << (c.lcCtype ? c.lcCtype : "-") << " / "
            << (c.lang ? c.lang : "-");
    }
}

TEST(PosixTextCodePages, ConvertsThroughUtf16) {
    // Narrow bytes in one code page -> UTF-16 -> narrow bytes in another.
    struct Case {
        const char* what;
        unsigned fromCodePage;
        std::string bytes;
        std::u16string utf16;
        unsigned toCodePage;
        std::string converted;
    };
    const Case cases[] = {
        {"GBK round trip", kCodePageGbk, "\xD6\xD0\xCE\xC4", u"\u4E2D\u6587", kCodePageGbk,
         "\xD6\xD0\xCE\xC4"},
        {"Traditional Big5 to GBK", kCodePageBig5, "\xB8\xEA\xAE\xC6", u"\u8CC7\u6599", kCodePageGbk,
         "\xD9\x59\xC1\xCF"},
        // The replacement character itself is missing from GBK, so it comes back as '?'.
        {"invalid GBK byte", kCodePageGbk, "A\xFF" "B", u"A\uFFFDB", kCodePageGbk, "A?B"},
        {"Big5 lead byte cut off at the end", kCodePageBig5, "x\xB8", u"x\uFFFD", kCodePageBig5, "x?"},
        // No setlocale in this program: code page 0 is the C locale's ASCII.
        {"ANSI code page", kAnsiCodePage, "ok", u"ok", kAnsiCodePage, "ok"},
        {"empty", kCodePageGbk, "", u"", kCodePageBig5, ""},
    };
    // One converter serves every row. Bytes that cannot be decoded become U+FFFD in ToUtf16 rather
    // than failing, as the invalid-byte and cut-off rows show.
    PosixTextCodePages codePages;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::u16string utf16 = codePages.ToUtf16(c.fromCodePage, c.bytes);
        EXPECT_EQ(utf16, c.utf16);
        // Every row passes '?' as the default char, which is where the '?' in the expected output
        // comes from.
        EXPECT_EQ(codePages.FromUtf16(c.toCodePage, utf16, '?'), c.converted);
    }
}

TEST(PosixTextCodePages, CharactersMissingFromTheTargetBecomeTheDefaultChar) {
    struct Case {
        unsigned codePage;
        std::u16string text;
        char defaultChar;
        std::string expected;
    };
    // A character outside the BMP is one surrogate pair yet yields a single default char, and a
    // lone high surrogate yields one too. The ANSI row shows that code page 0 drops anything
    // outside ASCII.
    const Case cases[] = {
        {kCodePageGbk, u"A\uAC00B", '?', "A?B"},           // Hangul is not in GBK
        {kCodePageGbk, u"\u4E2D\uAC00", '*', "\xD6\xD0*"},
        {kCodePageGbk, u"x\U0001F600y", '?', "x?y"},          // one default char per surrogate pair
        {kCodePageGbk, std::u16string{u'x', char16_t{0xD800}, u'y'}, '?', "x?y"},  // lone surrogate
        {kCodePageBig5, u"\uAC00", '#', "#"},
        {kAnsiCodePage, u"a\u4E2D", '?', "a?"},
    };
    PosixTextCodePages codePages;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(codePages.FromUtf16(c.codePage, c.text, c.defaultChar), c.expected);
    }
}

TEST(PosixLibraryFileName, MapsWindowsLibraryNames) {
    struct Case {
        const char* windowsName;
        const char* sharedObject;
    };
    // A bare name ending in ".dll", in any case, with a non-empty stem becomes "lib" + stem +
    // ".so", while names in the table get a fixed spelling and suffix whatever their case. A name
    // with '/', another ending, or just ".dll" passes through unchanged.
    const Case cases[] = {
        // The table, in any case.
        {"EasyUSB.DLL", "libEasyUSB.so"},
        {"easyusb.dll", "libEasyUSB.so"},
        {"CH375DLL.DLL", "libCH375DLL.so"},
        {"ch375dll.Dll", "libCH375DLL.so"},
        {"sqlite3.dll", "libsqlite3.so.0"},
        {"SQLITE3.DLL", "libsqlite3.so.0"},
        // The rule: the stem keeps its case.
        {"Pacerlib.dll", "libPacerlib.so"},
        {"dcrf32.DLL", "libdcrf32.so"},
        {"my.easyusb.dll", "libmy.easyusb.so"},
        {"ykt_loader_probe.dll", "libykt_loader_probe.so"},
        // Paths and other names stay as they are.
        {"/opt/usb/EasyUSB.DLL", "/opt/usb/EasyUSB.DLL"},
        {"./Foo.dll", "./Foo.dll"},
        {"libc.so.6", "libc.so.6"},
        {"EasyUSB", "EasyUSB"},
        {"Foo.dll.bak", "Foo.dll.bak"},
        {"Foo.dl", "Foo.dl"},
        {".dll", ".dll"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PosixLibraryFileName(c.windowsName), c.sharedObject) << '"' << c.windowsName << '"';
    }
}

TEST(PosixLibraryLoader, FindsALibraryBesideTheProgramByItsWindowsName) {
    // bin/ is on no search path: only the look beside the program finds it.
    const std::filesystem::path expected =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / "libykt_loader_probe.so";
    // /proc/self/exe links to this test binary, so the probe library is expected in that same
    // directory.
    ASSERT_TRUE(std::filesystem::exists(expected)) << expected;

    PosixLibraryLoader loader;
    // Both the Windows-style name and the absolute path of the .so must load that same file.
    for (const std::string& name : {std::string("ykt_loader_probe.dll"), expected.string()}) {
        SCOPED_TRACE(name);
        auto probe = loader.Load(name);
        ASSERT_NE(probe, nullptr);
        using AnswerFn = int (*)();
        // Symbol returns an untyped pointer, which must be cast to the function's exact type
        // before it is called.
        auto answer = reinterpret_cast<AnswerFn>(probe->Symbol("ykt_loader_probe_answer"));
        ASSERT_NE(answer, nullptr);
        // 4711 is what the probe's only function returns, so the call reached it.
        EXPECT_EQ(answer(), 4711);
        Dl_info info{};
        ASSERT_NE(dladdr(reinterpret_cast<void*>(answer), &info), 0);
        // dladdr names the file that holds the function; equivalent compares file identity, so a
        // different spelling of the same path still matches.
        EXPECT_TRUE(std::filesystem::equivalent(info.dli_fname, expected)) << info.dli_fname;
    }
}

TEST(PosixLibraryLoader, LoadsLibrariesAndResolvesSymbols) {
    PosixLibraryLoader loader;
    EXPECT_EQ(loader.Load("libnonexistent.so"), nullptr);
    EXPECT_EQ(loader.Load("nonexistent.dll"), nullptr);
    EXPECT_EQ(loader.Load(""), nullptr);  // not the program itself

    // "libc.so.6" does not end in ".dll", so it reaches the loader unchanged.
    auto libc = loader.Load("libc.so.6");
    ASSERT_NE(libc, nullptr);
    using StrlenFn = size_t (*)(const char*);
    auto strlenFn = reinterpret_cast<StrlenFn>(libc->Symbol("strlen"));
    ASSERT_NE(strlenFn, nullptr);
    EXPECT_EQ(strlenFn("recorder"), 8u);
    // An unknown symbol gives nullptr rather than an error.
    EXPECT_EQ(libc->Symbol("no_such_symbol_in_libc"), nullptr);
}

TEST(SystemClock, TicksFollowSleeps) {
    Clock& clock = SystemClock();
    // SystemClock returns the same object on every call.
    EXPECT_EQ(&clock, &SystemClock());
    const uint32_t before = clock.TickCount();
    clock.Sleep(20);
    const uint32_t elapsed = clock.TickCount() - before;  // unsigned difference survives a wrap
    EXPECT_GE(elapsed, 20u);
    EXPECT_LT(elapsed, 400u);

    const LocalTime now = clock.Now();
    // Only plausibility ranges are checked, since the current time is not known in advance.
    EXPECT_GE(now.year, 2024);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
    EXPECT_GE(now.day, 1);
    EXPECT_LE(now.day, 31);
    EXPECT_GE(now.weekday, 0);
    EXPECT_LE(now.weekday, 6);
    // Only a lower bound is checked for the wall-clock seconds.
    EXPECT_GT(clock.WallSeconds(), int64_t{1700000000});
}

}  // namespace
}  // namespace platform
