// The USB library stand-ins as the bridge sees them: loaded with dlopen by
// path, settings from the environment, driven through the driver functions,
// watched through their log and their virtual timeline.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "bridge/transport/usb_libraries.h"
#include "platform/fake_clock.h"
#include "sim/usb/usbsim_control.h"
#include "tests/sim/stand_in.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/recorder_frame.h"
#include "tests/support/scoped_env.h"

namespace {

using Bytes = std::vector<uint8_t>;

using testing_support::Frame;
using testing_support::ReadLines;
using testing_support::SetOrUnsetEnv;
using testing_support::SpacedHex;

const Bytes kOpenFrame = {0xD5, 0xD5, 0x01, 0x00, 0x0A, 0x0A, 0x00, 0x0D, 0x0A};
const Bytes kOpenReply = {0xD5, 0xD5, 0x01, 0x00, 0x8A, 0x8A, 0x00, 0x0D, 0x0A};
const Bytes kAcknowledge = Frame(0x00);
// Model 1001's record commands.
const Bytes kCountRequest = Frame(0x05);
const Bytes kEraseRequest = Frame(0x04);
constexpr uint8_t kBlockCommand = 0x95;

// Timeline of an open exchange: 9 bytes at 100 us, the recorder's 5 ms
// before answering, 9 bytes back.
constexpr uint64_t kOpenWritten = 900;
constexpr uint64_t kOpenAnswered = kOpenWritten + 5000 + 900;

std::string TempPath(const std::string& name) { return testing_support::TestTempPath("usbsim_", name); }

// The settings of one load; an empty value leaves the variable unset.
struct Settings {
    std::string model;
    std::string records;
    std::string faults;
    std::string log;

    void Apply() const {
        SetOrUnsetEnv("YKT_USB_SIM_MODEL", model);
        SetOrUnsetEnv("YKT_USB_SIM_RECORDS", records);
        SetOrUnsetEnv("YKT_USB_SIM_FAULTS", faults);
        SetOrUnsetEnv("YKT_USB_SIM_LOG", log);
    }
};

class Loaded : public testing_support::LoadedStandIn {
public:
    Loaded(const char* path, const Settings& settings) : LoadedStandIn(path, settings) {}

    uint64_t Now() { return Get<UsbSimNowMicrosFn>("usbsim_now_micros")(); }
    void SetClock(const UsbSimClock* clock) { Get<UsbSimSetClockFn>("usbsim_set_clock")(clock); }
};

struct EasyUsb : Loaded {
    explicit EasyUsb(const Settings& settings = {}) : Loaded(USB_SIM_EASYUSB_PATH, settings) {}
    EasyUsbWriteDataFn write = Get<EasyUsbWriteDataFn>("WriteData");
    EasyUsbReadDataFn read = Get<EasyUsbReadDataFn>("ReadData");
};

struct Ch375 : Loaded {
    explicit Ch375(const Settings& settings = {}) : Loaded(USB_SIM_CH375_PATH, settings) {}
    Ch375OpenDeviceFn open = Get<Ch375OpenDeviceFn>("CH375OpenDevice");
    Ch375CloseDeviceFn close = Get<Ch375CloseDeviceFn>("CH375CloseDevice");
    Ch375WriteDataFn write = Get<Ch375WriteDataFn>("CH375WriteData");
    Ch375ReadDataFn read = Get<Ch375ReadDataFn>("CH375ReadData");
    Ch375SetTimeoutFn setTimeout = Get<Ch375SetTimeoutFn>("CH375SetTimeout");
};

// Either library, used the way the bridge uses it: frames out, frames back.
class Pipes {
public:
    virtual ~Pipes() = default;
    virtual int Write(const Bytes& frame) = 0;
    virtual Bytes Read(int capacity, int32_t timeoutMs = 1000) = 0;
    virtual uint64_t Now() = 0;
    virtual void SetClock(const UsbSimClock* clock) = 0;
};

class EasyUsbPipes : public Pipes {
public:
    explicit EasyUsbPipes(const Settings& settings) : lib_(settings) {}
    int Write(const Bytes& frame) override {
        return lib_.write(3, frame.data(), static_cast<int32_t>(frame.size()), 1000);
    }
    Bytes Read(int capacity, int32_t timeoutMs) override {
        Bytes buffer(static_cast<size_t>(capacity));
        buffer.resize(static_cast<size_t>(lib_.read(2, buffer.data(), capacity, timeoutMs)));
        return buffer;
    }
    uint64_t Now() override { return lib_.Now(); }
    void SetClock(const UsbSimClock* clock) override { lib_.SetClock(clock); }

private:
    EasyUsb lib_;
};

class Ch375Pipes : public Pipes {
public:
    explicit Ch375Pipes(const Settings& settings) : lib_(settings) { EXPECT_EQ(lib_.open(0), 1); }
    int Write(const Bytes& frame) override {
        uint32_t length = static_cast<uint32_t>(frame.size());
        const int32_t result = lib_.write(0, frame.data(), &length);
        EXPECT_EQ(result, length != 0 ? 1 : 0);
        return static_cast<int>(length);
    }
    Bytes Read(int capacity, int32_t timeoutMs) override {
        if (timeoutMs != readTimeout_) {
            EXPECT_EQ(lib_.setTimeout(0, 1000, static_cast<uint32_t>(timeoutMs)), 1);
            readTimeout_ = timeoutMs;
        }
        Bytes buffer(static_cast<size_t>(capacity));
        uint32_t length = static_cast<uint32_t>(capacity);
        const int32_t result = lib_.read(0, buffer.data(), &length);
        EXPECT_EQ(result, length != 0 ? 1 : 0);
        buffer.resize(length);
        return buffer;
    }
    uint64_t Now() override { return lib_.Now(); }
    void SetClock(const UsbSimClock* clock) override { lib_.SetClock(clock); }

private:
    Ch375 lib_;
    int32_t readTimeout_ = 1000;
};

enum class Kind { EasyUsb, Ch375 };

const char* Name(Kind kind) { return kind == Kind::EasyUsb ? "EasyUSB" : "CH375DLL"; }
void PrintTo(Kind kind, std::ostream* out) { *out << Name(kind); }

std::unique_ptr<Pipes> Open(Kind kind, const Settings& settings = {}) {
    if (kind == Kind::EasyUsb) return std::make_unique<EasyUsbPipes>(settings);
    return std::make_unique<Ch375Pipes>(settings);
}

// ---------------------------------------------------------------------------
// What both libraries do alike.

class UsbSimPipes : public ::testing::TestWithParam<Kind> {};

TEST_P(UsbSimPipes, OpenExchangeReturnsTheWholeReplyWhenItIsDue) {
    auto pipes = Open(GetParam());
    EXPECT_EQ(pipes->Now(), 0u);
    EXPECT_EQ(pipes->Write(kOpenFrame), 9);
    EXPECT_EQ(pipes->Now(), kOpenWritten);
    EXPECT_EQ(SpacedHex(pipes->Read(9)), SpacedHex(kOpenReply));
    EXPECT_EQ(pipes->Now(), kOpenAnswered);
    // Nothing more comes: the read waits out its timeout.
    EXPECT_TRUE(pipes->Read(9, 250).empty());
    EXPECT_EQ(pipes->Now(), kOpenAnswered + 250 * 1000);
}

TEST_P(UsbSimPipes, RecordDownloadBlockByBlock) {
    const std::string records = TempPath("records.hex");
    std::ofstream(records) << "# two blocks\n"
                              "34 12 1E 08 14 05 56 78 01 00 00 00  35 12 2D 08 14 05 56 78 00 00 00 00\n"
                              "36120009140556790601 0000\n";
    auto pipes = Open(GetParam(), {"", records, "", ""});
    const Bytes block0 = {0x34, 0x12, 0x1E, 0x08, 0x14, 0x05, 0x56, 0x78, 0x01, 0x00, 0x00, 0x00,
                          0x35, 0x12, 0x2D, 0x08, 0x14, 0x05, 0x56, 0x78, 0x00, 0x00, 0x00, 0x00};
    const Bytes block1 = {0x36, 0x12, 0x00, 0x09, 0x14, 0x05, 0x56, 0x79, 0x06, 0x01, 0x00, 0x00};

    ASSERT_EQ(pipes->Write(kOpenFrame), 9);
    ASSERT_EQ(SpacedHex(pipes->Read(9)), SpacedHex(kOpenReply));
    ASSERT_EQ(pipes->Write(kCountRequest), 9);
    EXPECT_EQ(SpacedHex(pipes->Read(11)), SpacedHex(Frame(0x85, {0x02, 0x00})));

    Bytes expected0 = {0x00, 0x00};
    expected0.insert(expected0.end(), block0.begin(), block0.end());
    Bytes expected1 = {0x01, 0x00};
    expected1.insert(expected1.end(), block1.begin(), block1.end());
    ASSERT_EQ(pipes->Write(kAcknowledge), 9);
    EXPECT_EQ(SpacedHex(pipes->Read(59, 2000)), SpacedHex(Frame(kBlockCommand, expected0)));
    ASSERT_EQ(pipes->Write(kAcknowledge), 9);
    EXPECT_EQ(SpacedHex(pipes->Read(59, 2000)), SpacedHex(Frame(kBlockCommand, expected1)));
    // The final acknowledgement ends the upload; nothing answers it.
    ASSERT_EQ(pipes->Write(kAcknowledge), 9);
    EXPECT_TRUE(pipes->Read(59, 2000).empty());
    std::remove(records.c_str());
}

TEST_P(UsbSimPipes, ReadTakesOneFrameAndCutsItToTheCapacity) {
    auto pipes = Open(GetParam());
    // Three replies queued: open, record count (no records), open.
    ASSERT_EQ(pipes->Write(kOpenFrame), 9);
    ASSERT_EQ(pipes->Write(kCountRequest), 9);
    ASSERT_EQ(pipes->Write(kOpenFrame), 9);
    EXPECT_EQ(SpacedHex(pipes->Read(64)), SpacedHex(kOpenReply));
    const Bytes countReply = Frame(0x85, {0x00, 0x00});
    EXPECT_EQ(SpacedHex(pipes->Read(5)), SpacedHex(Bytes(countReply.begin(), countReply.begin() + 5)));
    EXPECT_EQ(SpacedHex(pipes->Read(64)), SpacedHex(kOpenReply));
    EXPECT_TRUE(pipes->Read(64).empty());
}

// The open exchange with the recorder's faults.
struct FaultCase {
    const char* faults;
    int written;
    Bytes reply;  // empty: nothing comes within the read
};

TEST_P(UsbSimPipes, RecorderFaultsShowInTheOpenExchange) {
    const FaultCase cases[] = {
        {"", 9, kOpenReply},
        {"silent", 9, {}},
        {"late", 9, {}},
        {"drop", 0, {}},
        {"corrupt", 9, {0xD5, 0xD5, 0x01, 0x00, 0x8A, 0x8A ^ 0x5A, 0x00, 0x0D, 0x0A}},
        {"wrongcmd", 9, kOpenFrame},
        {"bogus, silent", 9, {}},  // unknown names do not stop the others
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.faults);
        auto pipes = Open(GetParam(), {"", "", c.faults, ""});
        EXPECT_EQ(pipes->Write(kOpenFrame), c.written);
        EXPECT_EQ(SpacedHex(pipes->Read(9)), SpacedHex(c.reply));
    }
}

TEST_P(UsbSimPipes, LateReplyComesWithTheNextRead) {
    auto pipes = Open(GetParam(), {"", "", "late", ""});
    ASSERT_EQ(pipes->Write(kOpenFrame), 9);
    EXPECT_TRUE(pipes->Read(9).empty());
    EXPECT_EQ(pipes->Now(), kOpenWritten + 1000 * 1000);
    EXPECT_EQ(SpacedHex(pipes->Read(9)), SpacedHex(kOpenReply));
    EXPECT_EQ(pipes->Now(), kOpenWritten + 1500 * 1000 + 900);
}

TEST_P(UsbSimPipes, UnreadableRecordFileServesNoRecords) {
    auto pipes = Open(GetParam(), {"", "/nonexistent/usbsim/records.hex", "", ""});
    ASSERT_EQ(pipes->Write(kCountRequest), 9);
    EXPECT_EQ(SpacedHex(pipes->Read(11)), SpacedHex(Frame(0x85, {0x00, 0x00})));
}

// A host's virtual clock lent to the library, as tgate --sim --usb lends its own.
UsbSimClock Lend(platform::FakeClock& clock) {
    return {&clock, [](void* c) { return static_cast<platform::FakeClock*>(c)->Micros(); },
            [](void* c, uint64_t micros) { static_cast<platform::FakeClock*>(c)->Advance(micros); }};
}

TEST_P(UsbSimPipes, HostClockIsTheTimeline) {
    constexpr uint64_t kStart = 7000000;  // the host's clock is not at zero
    platform::FakeClock host;
    host.Advance(kStart);
    auto pipes = Open(GetParam());
    const UsbSimClock lent = Lend(host);
    pipes->SetClock(&lent);
    EXPECT_EQ(pipes->Now(), kStart);
    ASSERT_EQ(pipes->Write(kOpenFrame), 9);
    EXPECT_EQ(host.Micros(), kStart + kOpenWritten);  // the line time passed on the host's clock
    // The host waits 100 ms on its own; meanwhile the reply came, and a read
    // that does not wait at all takes it.
    host.Sleep(100);
    EXPECT_EQ(SpacedHex(pipes->Read(9, 0)), SpacedHex(kOpenReply));
    EXPECT_EQ(host.Micros(), kStart + kOpenWritten + 100000);
    // Nothing more comes: the read waits out its timeout on the host's clock.
    EXPECT_TRUE(pipes->Read(9, 250).empty());
    EXPECT_EQ(host.Micros(), kStart + kOpenWritten + 350000);
    EXPECT_EQ(pipes->Now(), host.Micros());
}

// Without a host clock the library's timeline stands still between calls:
// a reply the host has waited for is not due yet for a read that does not wait.
TEST_P(UsbSimPipes, OwnTimelineIgnoresTheHostsWaits) {
    auto pipes = Open(GetParam());
    ASSERT_EQ(pipes->Write(kOpenFrame), 9);
    EXPECT_TRUE(pipes->Read(9, 0).empty());
    EXPECT_EQ(pipes->Now(), kOpenWritten);
    EXPECT_EQ(SpacedHex(pipes->Read(9, 10)), SpacedHex(kOpenReply));  // within 10 ms of its own
}

// On the host's clock a late reply is waited for up to each read's timeout
// and otherwise stays queued for a later read, as on the serial line.
TEST_P(UsbSimPipes, LateReplyWaitsOnTheHostClock) {
    platform::FakeClock host;
    auto pipes = Open(GetParam(), {"", "", "late", ""});
    const UsbSimClock lent = Lend(host);
    pipes->SetClock(&lent);
    ASSERT_EQ(pipes->Write(kOpenFrame), 9);
    EXPECT_TRUE(pipes->Read(9, 1000).empty());
    EXPECT_EQ(host.Micros(), kOpenWritten + 1000000);
    host.Sleep(400);
    EXPECT_TRUE(pipes->Read(9, 0).empty());  // due at 1501800: not yet
    EXPECT_EQ(host.Micros(), kOpenWritten + 1400000);
    EXPECT_EQ(SpacedHex(pipes->Read(9, 200)), SpacedHex(kOpenReply));
    EXPECT_EQ(host.Micros(), kOpenWritten + 1500000 + 900);
}

// A recorder that needs a pause hears a request after the host paused on
// its clock; on the library's own timeline that pause never happened.
TEST_P(UsbSimPipes, HostPausesCountForARecorderThatNeedsThem) {
    for (bool lend : {true, false}) {
        SCOPED_TRACE(lend ? "host clock" : "own timeline");
        platform::FakeClock host;
        auto pipes = Open(GetParam(), {"", "", "needspause", ""});
        const UsbSimClock lent = Lend(host);
        if (lend) pipes->SetClock(&lent);
        ASSERT_EQ(pipes->Write(kOpenFrame), 9);
        ASSERT_EQ(SpacedHex(pipes->Read(9)), SpacedHex(kOpenReply));
        host.Sleep(50);
        ASSERT_EQ(pipes->Write(kOpenFrame), 9);
        EXPECT_EQ(SpacedHex(pipes->Read(9)), lend ? SpacedHex(kOpenReply) : "");
    }
}

INSTANTIATE_TEST_SUITE_P(Libraries, UsbSimPipes, ::testing::Values(Kind::EasyUsb, Kind::Ch375),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(Name(info.param)); });

// ---------------------------------------------------------------------------
// EasyUSB

TEST(UsbSimEasyUsb, OnlyPipe3WritesAndPipe2Reads) {
    EasyUsb lib;
    uint8_t buffer[16] = {};
    struct Call {
        bool write;
        int32_t pipe;
        int32_t length;
    };
    const Call refused[] = {
        {true, 2, 9}, {true, 0, 9}, {true, 3, 0}, {true, 3, -9}, {false, 3, 9}, {false, 1, 9}, {false, 2, 0},
        {false, 2, -1},
    };
    for (const Call& c : refused) {
        SCOPED_TRACE(::testing::Message() << (c.write ? "WriteData " : "ReadData ") << c.pipe << " " << c.length);
        if (c.write) {
            EXPECT_EQ(lib.write(c.pipe, kOpenFrame.data(), c.length, 1000), 0);
        } else {
            EXPECT_EQ(lib.read(c.pipe, buffer, c.length, 1000), 0);
        }
    }
    // None of the refused writes reached the recorder.
    EXPECT_EQ(lib.read(2, buffer, sizeof buffer, 1000), 0);
}

// The bridge erases with a timeout of -1000 (after pausing on its own clock):
// taken as unsigned, that waits until the reply comes, however late.
TEST(UsbSimEasyUsb, NegativeTimeoutIsAnUnsignedWait) {
    constexpr uint64_t kEraseWritten = 900;
    constexpr uint64_t kEraseAnswered = kEraseWritten + 1500 * 1000 + 5000 + 900;
    struct Case {
        int32_t timeoutMs;
        int replied;
        uint64_t after;
    };
    const Case cases[] = {
        {1000, 0, kEraseWritten + 1000 * 1000},
        {2000, 9, kEraseAnswered},
        {-1000, 9, kEraseAnswered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeoutMs);
        EasyUsb lib;
        uint8_t reply[9] = {};
        ASSERT_EQ(lib.write(3, kEraseRequest.data(), 9, 1000), 9);
        EXPECT_EQ(lib.read(2, reply, 9, c.timeoutMs), c.replied);
        EXPECT_EQ(lib.Now(), c.after);
        if (c.replied) {
            EXPECT_EQ(SpacedHex(Bytes(reply, reply + 9)), SpacedHex(Frame(0x84)));
        }
    }
    // With nothing to come, the wait is the full 4294966296 ms.
    EasyUsb lib;
    uint8_t reply[9];
    EXPECT_EQ(lib.read(2, reply, 9, -1000), 0);
    EXPECT_EQ(lib.Now(), uint64_t{4294966296} * 1000);
}

// ---------------------------------------------------------------------------
// CH375DLL

TEST(UsbSimCh375, OpenDeviceAnswersAsTheFaultsSay) {
    struct Case {
        const char* faults;
        uint32_t index;
        intptr_t handle;
    };
    const Case cases[] = {
        {"", 0, 1},
        {"", 1, -1},
        {"nodevice", 0, -1},
        {"nullhandle", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.faults << " " << c.index);
        Ch375 lib({"", "", c.faults, ""});
        EXPECT_EQ(lib.open(c.index), c.handle);
        // Only a real handle opens device 0.
        uint32_t length = 9;
        EXPECT_EQ(lib.write(0, kOpenFrame.data(), &length), c.handle == 1 ? 1 : 0);
        EXPECT_EQ(length, c.handle == 1 ? 9u : 0u);
    }
}

TEST(UsbSimCh375, CallsFailUnlessDevice0IsOpen) {
    struct Case {
        const char* when;
        bool open;
        bool closeAgain;
        uint32_t index;
    };
    const Case cases[] = {
        {"before opening", false, false, 0},
        {"on another index", true, false, 1},
        {"after closing", true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        Ch375 lib;
        if (c.open) {
            ASSERT_EQ(lib.open(0), 1);
        }
        if (c.closeAgain) lib.close(0);
        uint32_t length = 9;
        EXPECT_EQ(lib.write(c.index, kOpenFrame.data(), &length), 0);
        EXPECT_EQ(length, 0u);
        uint8_t buffer[9];
        length = 9;
        EXPECT_EQ(lib.read(c.index, buffer, &length), 0);
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(lib.setTimeout(c.index, 5000, 5000), 0);
        EXPECT_EQ(lib.Now(), 0u);  // nothing happened on the link
    }
}

TEST(UsbSimCh375, ReadWaitsTheTimeoutLastSet) {
    Ch375 lib;
    ASSERT_EQ(lib.open(0), 1);
    uint8_t buffer[9];
    uint32_t length = 9;
    EXPECT_EQ(lib.read(0, buffer, &length), 0);
    EXPECT_EQ(lib.Now(), 1000u * 1000);  // 1000 ms until set
    ASSERT_EQ(lib.setTimeout(0, 30000, 30000), 1);
    length = 9;
    EXPECT_EQ(lib.read(0, buffer, &length), 0);
    EXPECT_EQ(lib.Now(), 31000u * 1000);
    // Closing and opening again keeps the timeouts.
    lib.close(0);
    ASSERT_EQ(lib.open(0), 1);
    length = 9;
    EXPECT_EQ(lib.read(0, buffer, &length), 0);
    EXPECT_EQ(lib.Now(), 61000u * 1000);
}

// ---------------------------------------------------------------------------
// The log and the library's lifetime

// The host's clock stays through usbsim_reload(); taken back, the library
// goes on from the host's time on its own; it goes with an unloaded library.
TEST(UsbSimClockLending, LastsUntilTakenBackOrUnloaded) {
    platform::FakeClock host;
    host.Advance(2000000);
    const UsbSimClock lent = Lend(host);
    {
        EasyUsb lib;
        lib.SetClock(&lent);
        lib.Get<UsbSimReloadFn>("usbsim_reload")();
        EXPECT_EQ(lib.Now(), 2000000u);
        uint8_t reply[9];
        EXPECT_EQ(lib.read(2, reply, 9, 30), 0);
        EXPECT_EQ(host.Micros(), 2030000u);
        lib.SetClock(nullptr);
        host.Advance(5000000);
        EXPECT_EQ(lib.Now(), 2030000u);
        EXPECT_EQ(lib.read(2, reply, 9, 30), 0);
        EXPECT_EQ(lib.Now(), 2060000u);
        EXPECT_EQ(host.Micros(), 7030000u);
        lib.SetClock(&lent);
    }
    EasyUsb again;
    EXPECT_EQ(again.Now(), 0u);
    uint8_t reply[9];
    EXPECT_EQ(again.read(2, reply, 9, 30), 0);
    EXPECT_EQ(host.Micros(), 7030000u);
    EXPECT_EQ(again.Now(), 30000u);
}

TEST(UsbSimLog, OneLinePerCallFromLoadToUnload) {
    const std::string log = TempPath("log.txt");
    {
        EasyUsb lib({"", "", "", log});
        uint8_t reply[9];
        lib.write(3, kOpenFrame.data(), 9, 1000);
        lib.read(2, reply, 9, 1000);
        lib.read(2, reply, 9, 0);  // nothing more
        lib.write(4, kOpenFrame.data(), 9, 1000);
    }
    {
        Ch375 lib({"", "", "", log});
        uint8_t reply[11];
        uint32_t length = 9;
        lib.open(0);
        lib.setTimeout(0, 30000, 30000);
        lib.write(0, kOpenFrame.data(), &length);
        length = 11;
        lib.read(0, reply, &length);
        lib.read(0, reply, nullptr);
        lib.close(0);
    }
    const std::vector<std::string> expected = {
        "load EasyUSB model 1001",
        "WriteData 3 9 1000 -> 9 D5 D5 01 00 0A 0A 00 0D 0A",
        "ReadData 2 9 1000 -> 9 D5 D5 01 00 8A 8A 00 0D 0A",
        "ReadData 2 9 0 -> 0",
        "WriteData 4 9 1000 -> 0",
        "unload EasyUSB",
        "load CH375DLL model 1001",
        "CH375OpenDevice 0 -> 1",
        "CH375SetTimeout 0 30000 30000 -> 1",
        "CH375WriteData 0 9 -> 9 D5 D5 01 00 0A 0A 00 0D 0A",
        "CH375ReadData 0 11 -> 9 D5 D5 01 00 8A 8A 00 0D 0A",
        "CH375ReadData 0 null -> 0",
        "CH375CloseDevice 0",
        "unload CH375DLL",
    };
    EXPECT_EQ(ReadLines(log), expected);
    std::remove(log.c_str());
}

TEST(UsbSimLog, SettingsThatCannotBeUsedAreLogged) {
    const std::string log = TempPath("log.txt");
    const std::string records = TempPath("records.hex");
    std::ofstream(records) << "00 11 22\n[backup]\n33 44\n55 66\n";
    {
        Ch375 lib({"x1001", "/nonexistent/usbsim/records.hex", "bogus, nodevice,,late", log});
    }
    {
        EasyUsb lib({"1101", records, "failblock=2", log});
    }
    const std::vector<std::string> expected = {
        "load CH375DLL model 1001",
        "model invalid x1001",
        "records error: cannot read /nonexistent/usbsim/records.hex",
        "fault unknown bogus",
        "fault nodevice",
        "fault late",
        "unload CH375DLL",
        "load EasyUSB model 1101",
        "records " + records + ": 1 blocks, 2 backup blocks, 0 page records",
        "fault failblock=2",
        "unload EasyUSB",
    };
    EXPECT_EQ(ReadLines(log), expected);
    std::remove(log.c_str());
    std::remove(records.c_str());
}

// The bridge unloads the library when it closes a recorder and loads it again
// on the next open: that must start from nothing, with the settings of then.
TEST(UsbSimLog, LoadingAgainStartsFresh) {
    const std::string log = TempPath("log.txt");
    uint8_t reply[9];
    {
        EasyUsb lib({"", "", "", log});
        ASSERT_EQ(lib.write(3, kOpenFrame.data(), 9, 1000), 9);  // the reply stays queued
        ASSERT_EQ(lib.Now(), kOpenWritten);
    }
    {
        EasyUsb lib({"1102", "", "", log});
        EXPECT_EQ(lib.Now(), 0u);
        EXPECT_EQ(lib.read(2, reply, 9, 1000), 0);
        ASSERT_EQ(lib.write(3, kOpenFrame.data(), 9, 1000), 9);
        // usbsim_reload() throws the state away in place, with the settings of now.
        Settings{"", "", "silent", log}.Apply();
        lib.Get<UsbSimReloadFn>("usbsim_reload")();
        Settings{}.Apply();
        EXPECT_EQ(lib.Now(), 0u);
        ASSERT_EQ(lib.write(3, kOpenFrame.data(), 9, 1000), 9);
        EXPECT_EQ(lib.read(2, reply, 9, 1000), 0);
    }
    const std::vector<std::string> expected = {
        "load EasyUSB model 1001",
        "WriteData 3 9 1000 -> 9 D5 D5 01 00 0A 0A 00 0D 0A",
        "unload EasyUSB",
        "load EasyUSB model 1102",
        "ReadData 2 9 1000 -> 0",
        "WriteData 3 9 1000 -> 9 D5 D5 01 00 0A 0A 00 0D 0A",
        "reload EasyUSB model 1001",
        "fault silent",
        "WriteData 3 9 1000 -> 9 D5 D5 01 00 0A 0A 00 0D 0A",
        "ReadData 2 9 1000 -> 0",
        "unload EasyUSB",
    };
    EXPECT_EQ(ReadLines(log), expected);
    std::remove(log.c_str());
}

}  // namespace
