// USB recorders: the device probe, the process-wide driver binding, what
// passes across each library call, and the ends of a USB connection, against
// in-process library stand-ins on a fake clock.
#include <gtest/gtest.h>

#include "bridge/tgate.h"
#include "platform/fake_clock.h"
#include "sim/recorder/recorder_sim.h"
#include "sim/recorder/sim_serial.h"
#include "tests/support/fake_usb_libraries.h"

namespace {

using testing_support::FakeUsbLibraries;
using testing_support::NamedDevices;
using Calls = std::vector<std::string>;

// A machine with one USB recorder behind the library stand-ins, the device
// list given, and a serial cable whose recorder is `serialModel`.
struct UsbBench {
    // The members are built in the order they are declared, not the order of this list, so `clock`
    // and both recorders already exist when `libraries` and `serial` take them by reference.
    // `environment` holds pointers into this bench, so every `Tgate` built on it must be destroyed
    // before the bench is.
    explicit UsbBench(int recorderModel, std::vector<std::string> deviceNames = {}, int serialModel = 1101)
        : recorder(recorderModel),
          serialRecorder(serialModel),
          libraries(recorder, clock),
          usb(&libraries),
          devices(NamedDevices(deviceNames)),
          serial(serialRecorder, clock) {
        environment.clock = &clock;
        environment.serial = &serial;
        environment.locale = &locale;
        environment.usb = &usb;
        environment.devices = &devices;
    }
    platform::FakeClock clock;
    sim::RecorderSimulator recorder;
    sim::RecorderSimulator serialRecorder;
    FakeUsbLibraries libraries;
    bridge::UsbBinding usb;
    // An empty name list holds no PDIUSBD12 name, so the probe takes CH375 by default.
    platform::FixedDeviceList devices;
    sim::SimSerialSystem serial;
    platform::FixedLocale locale{0x0804};
    bridge::BridgeEnvironment environment;
};

// Table-driven. As the rows show, a device named "PDIUSBD12 USB Device" (matched case-sensitively,
// and not a .sys driver entry) selects EasyUSB with no fall-back. Without such a device, CH375 is
// loaded and device 0 is opened. If the device list cannot be read, no library is touched at all.
TEST(ProbeUsbTransport, Cases) {
    const int E = bridge::TRANSPORT_EASYUSB;
    const int C = bridge::TRANSPORT_CH375;
    const int N = bridge::TRANSPORT_NONE;
    struct Case {
        const char* what;
        std::vector<std::string> devices;
        bool listFails;
        bool easyUsbPresent;
        bool ch375Present;
        // The value `CH375OpenDevice` returns. 0 and -1 count as no device, so the probe closes it
        // and unloads the library again. 1 and 7 count as an open device.
        intptr_t openDevice;
        int selector;
        Calls calls;
    };
    const Case cases[] = {
        {"a PDIUSBD12 recorder", {"Mouse", "PDIUSBD12 USB Device"}, false, true, true, 1, E, {"load EasyUSB.DLL"}},
        {"EasyUSB missing: no fall-back to CH375", {"PDIUSBD12 USB Device"}, false, false, true, 1, N,
         {"load EasyUSB.DLL failed"}},
        {"the driver file is not the device", {"PDIUSBD12.SYS"}, false, true, true, 1, C,
         {"load CH375DLL.DLL", "CH375OpenDevice 0"}},
        {".sys in any case", {"pdiusbd12 PDIUSBD12.sys"}, false, true, true, 1, C,
         {"load CH375DLL.DLL", "CH375OpenDevice 0"}},
        {"the name is case-sensitive", {"pdiusbd12 usb device"}, false, true, true, 1, C,
         {"load CH375DLL.DLL", "CH375OpenDevice 0"}},
        {"no device: CH375 device 0", {}, false, true, true, 7, C, {"load CH375DLL.DLL", "CH375OpenDevice 0"}},
        {"CH375 device 0 absent (0)", {}, false, true, true, 0, N,
         {"load CH375DLL.DLL", "CH375OpenDevice 0", "CH375CloseDevice 0", "unload CH375DLL.DLL"}},
        {"CH375 device 0 absent (-1)", {}, false, true, true, -1, N,
         {"load CH375DLL.DLL", "CH375OpenDevice 0", "CH375CloseDevice 0", "unload CH375DLL.DLL"}},
        {"no library at all", {}, false, false, false, 1, N, {"load CH375DLL.DLL failed"}},
        {"the device list cannot be read", {"PDIUSBD12 USB Device"}, true, true, true, 1, N, {}},
    };
    // Each row builds its own clock, recorder, libraries and binding, so nothing loaded by one row
    // carries into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::FakeClock clock;
        sim::RecorderSimulator recorder(1001);
        FakeUsbLibraries libraries(recorder, clock);
        libraries.easyUsbPresent = c.easyUsbPresent;
        libraries.ch375Present = c.ch375Present;
        libraries.openDeviceResult = c.openDevice;
        bridge::UsbBinding usb(&libraries);
        platform::FixedDeviceList devices = NamedDevices(c.devices, c.listFails);
        EXPECT_EQ(bridge::ProbeUsbTransport(&devices, usb), c.selector);
        EXPECT_EQ(libraries.calls, c.calls);
        // A failed probe must leave nothing loaded. A successful one keeps its library loaded for
        // the connection.
        EXPECT_EQ(usb.Loaded(), c.selector != N);
    }
}

// The probe matches on the first non-empty of the first two name strings. "Hub" hides the
// description, so it falls to CH375. A wholly empty entry is skipped, and an empty friendly name
// lets the description select EasyUSB.
TEST(ProbeUsbTransport, DisplayNameIsTheFirstNonEmptyName) {
    platform::FakeClock clock;
    sim::RecorderSimulator recorder(1001);
    FakeUsbLibraries libraries(recorder, clock);
    bridge::UsbBinding usb(&libraries);
    struct Devices : platform::DeviceList {
        std::vector<platform::PresentDevice> list;
        // Never returns nullopt here, so the unreadable-list branch is not taken.
        std::optional<std::vector<platform::PresentDevice>> PresentDevices() override { return list; }
    } devices;
    devices.list = {{"Hub", "PDIUSBD12 USB Device", "", ""}};  // the friendly name hides the description
    EXPECT_EQ(bridge::ProbeUsbTransport(&devices, usb), bridge::TRANSPORT_CH375);
    // Closes the CH375 device the first probe opened, before the binding is probed again.
    usb.CloseCh375Device();
    devices.list = {{"", "", "", ""}, {"", "PDIUSBD12 USB Device", "USB", "{36fc9e60-c465-11cf-8056-444553540000}"}};
    EXPECT_EQ(bridge::ProbeUsbTransport(&devices, usb), bridge::TRANSPORT_EASYUSB);
}

// Follows each library call of a CH375 connection from open through download and erase to close,
// with one 12-byte record block on the recorder.
TEST(UsbLink, Ch375ConnectionCallByCall) {
    UsbBench bench(1001);
    bench.recorder.SetBlocks({{0x5A, 0x3C, 0x1E, 0x0A, 0x14, 0x05, 0x12, 0x34, 0x01, 0x00, 0x00, 0x00}});
    bridge::Tgate gate(bench.environment);
    // 9 is the success result of `OpenUsb` throughout these tests.
    ASSERT_EQ(gate.OpenUsb(1001), 9);
    EXPECT_EQ(gate.Transport(), bridge::TRANSPORT_CH375);
    // The close of "whatever an earlier open left" finds nothing loaded.
    EXPECT_EQ(bench.libraries.calls, (Calls{"load CH375DLL.DLL", "CH375OpenDevice 0", "CH375SetTimeout 0 1000 1000",
                                            "CH375WriteData 0 9", "CH375ReadData 0 9", "CH375SetTimeout 0 1000 1000"}));

    // A download: the count exchange sets the device's timeouts, blocks do not.
    bench.libraries.calls.clear();
    // The download log shows an 11-byte reply to the count exchange, then one 59-byte block read.
    // The final 9-byte write has no read after it.
    EXPECT_NE(gate.GetRecords(), "");
    EXPECT_EQ(bench.libraries.calls,
              (Calls{"CH375SetTimeout 0 1000 1000", "CH375WriteData 0 9", "CH375ReadData 0 11",
                     "CH375SetTimeout 0 1000 1000", "CH375WriteData 0 9", "CH375ReadData 0 59", "CH375WriteData 0 9"}));

    // The erase waits up to 30 s in the device, then the timeouts go back.
    bench.libraries.calls.clear();
    // The device timeouts are raised to 30000 ms only around the erase exchange, then set back to
    // 1000 ms.
    EXPECT_EQ(gate.ErasureRecords(), 9);
    EXPECT_EQ(bench.libraries.calls, (Calls{"CH375SetTimeout 0 30000 30000", "CH375WriteData 0 9", "CH375ReadData 0 9",
                                            "CH375SetTimeout 0 1000 1000"}));

    // CloseUsb: the close frame, then the device is closed and the library unloaded.
    bench.libraries.calls.clear();
    bench.clock.ClearSleeps();
    EXPECT_EQ(gate.CloseUsb(), 9);
    // `CloseUsb` pauses exactly once, for 100 ms.
    EXPECT_EQ(bench.clock.Sleeps(), std::vector<uint32_t>{100});
    EXPECT_EQ(bench.libraries.calls,
              (Calls{"CH375SetTimeout 0 1000 1000", "CH375WriteData 0 9", "CH375ReadData 0 9",
                     "CH375SetTimeout 0 1000 1000", "CH375CloseDevice 0", "unload CH375DLL.DLL"}));
    // The recorder received exactly one close frame.
    EXPECT_EQ(bench.recorder.CommandsReceived(0x0B), 1);
    EXPECT_FALSE(bench.usb.Loaded());

    // A following OpenUsb loads the library again.
    EXPECT_EQ(gate.OpenUsb(1001), 9);
    // Two loads: `CloseUsb` unloaded the library, so the reopen loaded it again.
    EXPECT_EQ(bench.libraries.loads, 2);
}

// EasyUSB takes no `SetTimeout` calls. Each transfer names its pipe (3 to write, 2 to read) and
// its own timeout, so the erase passes 30000 to its read only. Closing only unloads the DLL, with
// no device close.
TEST(UsbLink, EasyUsbPipesAndTimeouts) {
    UsbBench bench(1001, {"PDIUSBD12 USB Device"});
    bridge::Tgate gate(bench.environment);
    ASSERT_EQ(gate.OpenUsb(1001), 9);
    EXPECT_EQ(gate.Transport(), bridge::TRANSPORT_EASYUSB);
    EXPECT_EQ(bench.libraries.calls, (Calls{"load EasyUSB.DLL", "WriteData 3 9 1000", "ReadData 2 9 1000"}));
    bench.libraries.calls.clear();
    EXPECT_EQ(gate.ErasureRecords(), 9);  // 30 s for the reply, passed to the library
    EXPECT_EQ(bench.libraries.calls, (Calls{"WriteData 3 9 1000", "ReadData 2 9 30000"}));
    bench.libraries.calls.clear();
    EXPECT_EQ(gate.CloseUsb(), 9);
    EXPECT_EQ(bench.libraries.calls, (Calls{"WriteData 3 9 1000", "ReadData 2 9 1000", "unload EasyUSB.DLL"}));
}

// A missing library or `CH375OpenDevice` gives -1001 from `OpenUsb`. A missing write or read
// function, or a silent recorder, gives -3001. A missing `CH375SetTimeout` still opens with 9.
TEST(UsbLink, FailuresEndInTheResultCodes) {
    struct Case {
        const char* what;
        bool ch375Present;
        std::string missing;
        bool silent;
        // The expected `OpenUsb` result. `CloseUsb` is expected to return 9 only when this is 9,
        // and -3001 otherwise.
        long open;
    };
    const Case cases[] = {
        {"no library", false, "", false, -1001},
        {"CH375WriteData does not resolve", true, "CH375WriteData", false, -3001},
        {"CH375ReadData does not resolve", true, "CH375ReadData", false, -3001},
        {"CH375OpenDevice does not resolve", true, "CH375OpenDevice", false, -1001},
        {"CH375SetTimeout does not resolve", true, "CH375SetTimeout", false, 9},
        {"the recorder never answers", true, "", true, -3001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UsbBench bench(1001);
        bench.libraries.ch375Present = c.ch375Present;
        if (!c.missing.empty()) bench.libraries.missingFunctions.insert(c.missing);
        bench.recorder.Faults().silent = c.silent;
        {
            bridge::Tgate gate(bench.environment);
            EXPECT_EQ(gate.OpenUsb(1001), c.open);
            EXPECT_EQ(gate.CloseUsb(), c.open == 9 ? 9 : -3001);
            // Checked both before and after the gate's destruction: no failed open may leave a
            // library loaded.
            EXPECT_EQ(bench.libraries.loaded, 0);  // CloseUsb unloads whatever was loaded
        }
        EXPECT_EQ(bench.libraries.loaded, 0);
    }
}

// `Loaded` is read from the shared binding, not from either gate. The inner gate's destruction
// unloads the library the outer gate loaded, and only one load ever happens.
TEST(UsbLink, OneBindingForEveryObject) {
    UsbBench bench(1001);
    bridge::Tgate first(bench.environment);
    ASSERT_EQ(first.OpenUsb(1001), 9);
    {
        bridge::Tgate second(bench.environment);
        EXPECT_TRUE(bench.usb.Loaded());  // the second object sees the library the first loaded
    }
    // The second object's release ended the USB connection for both: the
    // binding is the process's, not the object's.
    EXPECT_FALSE(bench.usb.Loaded());
    EXPECT_EQ(bench.libraries.loads, 1);
}

// Destroying an open gate sends one close frame, closes the CH375 device once and unloads the
// library.
TEST(UsbLink, ReleaseClosesTheUsbConnection) {
    UsbBench bench(1001);
    {
        bridge::Tgate gate(bench.environment);
        ASSERT_EQ(gate.OpenUsb(1001), 9);
    }
    EXPECT_EQ(bench.recorder.CommandsReceived(0x0B), 1);
    EXPECT_EQ(bench.libraries.CallsOf("CH375CloseDevice").size(), 1u);
    EXPECT_EQ(bench.libraries.loaded, 0);
}

// Models without a row of their own for the erase (the USB recorders and a
// never-opened object) wait 30 s three times; 1002 pauses first.
TEST(UsbLink, EraseRowsOfTheUsbModels) {
    // `etype` is the model passed to `OpenUsb`. The recorder is model 3001 only for that row, and
    // 1001 otherwise. A silent recorder makes every erase fail with -3001, so `frames` counts the
    // attempts. Model 1002 makes 5 attempts, sleeps 1000 ms before each, and keeps 1000 ms
    // timeouts. Model 3001 counts command 0x05 instead of 0x04. The unlisted 4711 falls to the
    // default row.
    struct Case {
        int etype;
        uint8_t command;
        int frames;
        std::vector<uint32_t> sleeps;
        const char* timeouts;
    };
    const Case cases[] = {
        {0, 0x04, 3, {}, "CH375SetTimeout 0 30000 30000"},
        {1, 0x04, 3, {}, "CH375SetTimeout 0 30000 30000"},
        {1001, 0x04, 3, {}, "CH375SetTimeout 0 30000 30000"},
        {1002, 0x04, 5, {1000, 1000, 1000, 1000, 1000}, "CH375SetTimeout 0 1000 1000"},
        {3001, 0x05, 3, {}, "CH375SetTimeout 0 30000 30000"},
        {8001, 0x04, 3, {}, "CH375SetTimeout 0 30000 30000"},
        {8002, 0x04, 3, {}, "CH375SetTimeout 0 30000 30000"},
        {8003, 0x04, 3, {}, "CH375SetTimeout 0 30000 30000"},
        {4711, 0x04, 3, {}, "CH375SetTimeout 0 30000 30000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.etype);
        UsbBench bench(c.etype == 3001 ? 3001 : 1001);
        bridge::Tgate gate(bench.environment);
        ASSERT_EQ(gate.OpenUsb(c.etype), 9);
        bench.recorder.Faults().silent = true;
        bench.clock.ClearSleeps();
        bench.libraries.calls.clear();
        EXPECT_EQ(gate.ErasureRecords(), -3001);
        EXPECT_EQ(bench.recorder.CommandsReceived(c.command), c.frames);
        EXPECT_EQ(bench.clock.Sleeps(), c.sleeps);
        // The first call after clearing shows the timeouts the erase set.
        EXPECT_EQ(bench.libraries.calls.front(), c.timeouts);
    }
}

// A gate never opened reports model 0 and erases like a USB model. It fails with -3001 and never
// sleeps.
TEST(UsbLink, NeverOpenedObjectErasesAsAUsbModel) {
    UsbBench bench(1001);
    bridge::Tgate gate(bench.environment);
    EXPECT_EQ(gate.CurrentModel(), 0);
    EXPECT_EQ(gate.ErasureRecords(), -3001);  // nothing to talk to
    EXPECT_TRUE(bench.clock.Sleeps().empty());  // no 100 ms pause of the 2000 series
}

// A recorder opened as 3002 is closed as a USB one: its close frame goes out
// over the serial port, which stays open. The port is closed without a second
// close frame when the next link takes over, and at release.
TEST(LeftoverSerialPort, ClosedWithoutASecondCloseFrame) {
    // `serialModel` 3002 puts the answering recorder on the serial cable. `next` is a plain
    // function pointer, which captureless lambdas convert to.
    struct Case {
        const char* what;
        void (*next)(bridge::Tgate& gate);
    };
    const Case cases[] = {
        {"a USB open takes over", [](bridge::Tgate& gate) { EXPECT_EQ(gate.OpenUsb(1001), 9); }},
        {"a model 2050 operation", [](bridge::Tgate& gate) {
             // Model 2050 opens with result 1, not 9.
             EXPECT_EQ(gate.OpenUsb(2050), 1);
             gate.GetRecords();
         }},
        {"release", [](bridge::Tgate&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UsbBench bench(1001, {}, 3002);
        {
            bridge::Tgate gate(bench.environment);
            ASSERT_EQ(gate.OpenUsb(3002), 9);
            EXPECT_EQ(gate.CloseUsb(), 9);
            EXPECT_TRUE(gate.PortOpen());
            c.next(gate);
            // `what` is a `const char*`, so it is wrapped in a string to compare by text. After
            // release the port cannot be asked about. The close-frame count below still shows that
            // no second frame was sent.
            if (std::string(c.what) != "release") {
                EXPECT_FALSE(gate.PortOpen());
            }
        }
        EXPECT_EQ(bench.serialRecorder.CommandsReceived(0x0B), 1);
    }
}

// An open serial session on 1101 is ended by a USB open. Its close frame is sent once and the port
// is closed, so it can be opened again afterwards.
TEST(LeftoverSerialPort, AnUnclosedSerialSessionGivesUpItsPortToUsb) {
    UsbBench bench(1001, {}, 1101);
    bridge::Tgate gate(bench.environment);
    ASSERT_EQ(gate.OpenUsb(1101), 9);
    EXPECT_EQ(gate.OpenUsb(1001), 9);
    EXPECT_EQ(bench.serialRecorder.CommandsReceived(0x0B), 1);  // its close frame, once
    EXPECT_FALSE(gate.PortOpen());
    EXPECT_EQ(gate.OpenUsb(1101), 9);  // the port can be opened again
}

TEST(LeftoverSerialPort, ALaterSerialOpenClosesItAsBefore) {
    UsbBench bench(1001, {}, 3002);
    bridge::Tgate gate(bench.environment);
    ASSERT_EQ(gate.OpenUsb(3002), 9);
    EXPECT_EQ(gate.CloseUsb(), 9);
    EXPECT_EQ(gate.OpenUsb(3002), 9);
    // The leftover port is closed and then reopened, so the serial system counts two opens.
    EXPECT_EQ(bench.serial.OpenCount(), 2);
}

}  // namespace
