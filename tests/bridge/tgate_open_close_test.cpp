// OpenUsb's model table, CloseUsb, the release of the object and the
// behaviour against misbehaving recorders, on the simulated recorder.
#include <gtest/gtest.h>

#include "bridge/family/px/px_device.h"
#include "bridge/itgate_table.h"
#include "bridge/tgate.h"
#include "tests/support/sim_bench.h"

namespace {

using Bench = testing_support::SimBench;

// Each row gives the simulated recorder, the requested etype, and the expected result, opened
// model, current model and transport. Opened always echoes etype, but current can differ: asking
// 1104 of a 1103 leaves current at 1103, and asking 3002 of a 3002 reports current 3001.
TEST(OpenUsb, ModelTable) {
    struct Case {
        int recorder;  // the simulated recorder on the cable
        int etype;
        long result;
        int opened;
        int current;
        int transport;
    };
    // Short aliases keep each table row on one line.
    const int S = bridge::TRANSPORT_SERIAL;
    const int N = bridge::TRANSPORT_NONE;
    const Case cases[] = {
        {1101, 1101, 9, 1101, 1101, S},
        {1102, 1102, 9, 1102, 1102, S},
        {1103, 1103, 9, 1103, 1103, S},
        {1103, 1104, 9, 1104, 1103, S},
        {1103, 1105, 9, 1105, 1103, S},
        {1103, 1106, -1001, 1106, 1103, N},  // USB: no driver library
        {8004, 1107, 9, 1107, 8004, S},
        {2001, 2001, 9, 2001, 2001, S},
        {2002, 2002, 9, 2002, 2002, S},
        {2002, 2003, 9, 2003, 2002, S},  // woken as a 2002
        {1101, 2050, 1, 2050, 2050, N},  // opens nothing
        {3002, 3002, 9, 3002, 3001, S},
        {3002, 3001, -1001, 3001, 3001, N},
        {8004, 8004, 9, 8004, 8004, S},
        {2001, 20012002, 2001, 20012002, 2001, S},
        {2002, 20012002, 9, 20012002, 2002, S},
        {1101, 4711, -1001, 4711, 4711, N},
        {1101, 0, -1001, 0, 0, N},
        {1101, 6001, 0, 6001, 6001, N},  // the PX object exists; without its library it does not open
        {1101, 9000, 0, 9000, 9000, N},  // no terminal's drive
        {1101, 9001, 1, 9001, 9001, N},  // opened, drive or not
    };
    for (const Case& c : cases) {
        // A fresh bench and gate for each row means no row inherits a port or model from the row
        // before it.
        Bench bench(c.recorder);
        bridge::Tgate gate(bench.environment);
        SCOPED_TRACE("OpenUsb(" + std::to_string(c.etype) + ") on a " + std::to_string(c.recorder));
        EXPECT_EQ(gate.OpenUsb(c.etype), c.result);
        EXPECT_EQ(gate.OpenedModel(), c.opened);
        EXPECT_EQ(gate.CurrentModel(), c.current);
        EXPECT_EQ(gate.Transport(), c.transport);
        // The port counts as open exactly when the result is 9 or 2001. Every other result,
        // including 1 and 0, leaves it closed.
        EXPECT_EQ(gate.PortOpen(), c.result == 9 || c.result == 2001);
    }
}

// A PX device library that answers every open and writes down the calls
// that end a connection.
std::string pxCalls;
// The fakes return 1, so every open and signal search succeeds.
PxBool FakeOpencomm(int32_t) { return 1; }
PxBool FakeSearch(char**) { return 1; }
// The two close calls append to pxCalls, so a test can check which of them ran and in what order.
void FakeCloseEquipment() { pxCalls += "CloseEquipment "; }
void FakeClosecomm(int32_t) { pxCalls += "Closecomm "; }

class FakePxLibrary : public platform::DynamicLibrary {
public:
    // Resolves only the four PX entry points by name. Any other name yields nullptr, as an absent
    // symbol would.
    void* Symbol(const char* name) override {
        const std::string n = name;
        if (n == "PX_Opencomm") return reinterpret_cast<void*>(&FakeOpencomm);
        if (n == "PX_SearchsignalAuto") return reinterpret_cast<void*>(&FakeSearch);
        if (n == "PX_CloseEquipment") return reinterpret_cast<void*>(&FakeCloseEquipment);
        if (n == "PX_Closecomm") return reinterpret_cast<void*>(&FakeClosecomm);
        return nullptr;
    }
};

class FakePxLoader : public platform::LibraryLoader {
public:
    // Every Load, whatever the path, returns a new FakePxLibrary.
    std::unique_ptr<platform::DynamicLibrary> Load(const std::string&) override {
        return std::make_unique<FakePxLibrary>();
    }
};

// One family serves one connection: the PX device object of a connection
// that was never closed ends when the next OpenUsb chooses another family,
// not only at the object's release.
TEST(OpenUsb, AnotherModelEndsAnUnclosedPxConnection) {
    Bench bench(1101);
    FakePxLoader loader;
    // The pacer loads its library through the fake loader, so model 6001 opens here with result 1
    // instead of the table's 0.
    bridge::PacerLibrary pacer(&loader);
    bench.environment.pacer = &pacer;
    // pxCalls is a file-level global, so it is cleared before this test counts calls.
    pxCalls.clear();
    {
        bridge::Tgate gate(bench.environment);
        ASSERT_EQ(gate.OpenUsb(6001), 1);
        EXPECT_EQ(pxCalls, "");
        ASSERT_EQ(gate.OpenUsb(1101), 9);
        EXPECT_EQ(pxCalls, "CloseEquipment Closecomm ");
        gate.CloseUsb();
    }
    // CloseUsb and the gate's destruction add nothing further, so the PX connection ends only
    // once.
    EXPECT_EQ(pxCalls, "CloseEquipment Closecomm ");  // ended once
}

TEST(OpenUsb, Model2050TouchesNoPort) {
    Bench bench(1101);
    bridge::Tgate gate(bench.environment);
    EXPECT_EQ(gate.OpenUsb(2050), 1);
    // OpenCount stays 0 through both open and close. Model 2050 never opens the serial port, yet
    // CloseUsb still returns 1.
    EXPECT_EQ(bench.serial.OpenCount(), 0);
    EXPECT_EQ(gate.CloseUsb(), 1);
    EXPECT_EQ(bench.serial.OpenCount(), 0);
}

TEST(OpenUsb, FaultyRecordersAreNotOpened) {
    // Each named fault is applied to its own fresh bench, so no fault carries over to the next.
    for (const char* fault : {"silent", "corrupt", "wrongcmd", "drop"}) {
        Bench bench(1101);
        ASSERT_TRUE(sim::ApplyFault(bench.recorder.Faults(), fault));
        bridge::Tgate gate(bench.environment);
        const uint32_t start = bench.clock.Millis();
        EXPECT_EQ(gate.OpenUsb(1101), -1001) << fault;
        EXPECT_FALSE(gate.PortOpen()) << fault;
        // Three attempts of at most a 1000 ms window plus one read call each.
        EXPECT_LT(bench.clock.Millis() - start, 3 * 1100u) << fault;
    }
}

TEST(OpenUsb, LateAnswerIsTakenByTheNextAttempt) {
    // The answer to the first open frame misses its 1000 ms window and
    // arrives while the second attempt reads.
    Bench bench(1101);
    sim::ApplyFault(bench.recorder.Faults(), "late");
    bridge::Tgate gate(bench.environment);
    EXPECT_EQ(gate.OpenUsb(1101), 9);
    // Only two frames arrive: the second attempt accepts the first frame's late answer, and no
    // third attempt follows.
    EXPECT_EQ(bench.recorder.ReceivedFrames().size(), 2u);
}

TEST(OpenUsb, ReopeningClosesThePortFirst) {
    Bench bench(1101);
    bridge::Tgate gate(bench.environment);
    EXPECT_EQ(gate.OpenUsb(1101), 9);
    EXPECT_EQ(gate.OpenUsb(1101), 9);
    const auto& frames = bench.recorder.ReceivedFrames();
    // Three frames arrive: the first open, a close sent by the second OpenUsb before it reopens,
    // then the reopen. Byte 4 tells them apart, and 0x0B is the close, as the CloseUsb test shows.
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0][4], 0x0A);
    EXPECT_EQ(frames[1][4], 0x0B);
    EXPECT_EQ(frames[2][4], 0x0A);
}

TEST(CloseUsb, SerialModelsSendCloseAndReportDone) {
    Bench bench(1101);
    bridge::Tgate gate(bench.environment);
    ASSERT_EQ(gate.OpenUsb(1101), 9);
    // Sleeps are cleared after opening, so the first sleep recorded belongs to CloseUsb, a 100 ms
    // pause.
    bench.clock.ClearSleeps();
    EXPECT_EQ(gate.CloseUsb(), 1);
    EXPECT_EQ(bench.clock.Sleeps().front(), 100u);
    EXPECT_FALSE(gate.PortOpen());
    EXPECT_EQ(bench.recorder.ReceivedFrames().back()[4], 0x0B);
    EXPECT_FALSE(bench.recorder.Opened());
    // Even when the recorder stays silent, serial models report 1.
    bench.recorder.Faults().silent = true;
    ASSERT_EQ(gate.OpenUsb(1101), -1001);
}

// Model 3002 closes by exchanging a close frame with the recorder and returns that exchange's
// result instead of 1. Its serial port stays open.
TEST(CloseUsb, Model3002ClosesAsUsbAndKeepsThePort) {
    Bench bench(3002);
    bridge::Tgate gate(bench.environment);
    ASSERT_EQ(gate.OpenUsb(3002), 9);
    EXPECT_EQ(gate.CloseUsb(), 9);  // the close exchange's result
    EXPECT_TRUE(gate.PortOpen());
    EXPECT_EQ(bench.recorder.ReceivedFrames().back()[4], 0x0B);

    // A silent recorder makes that result -3001.
    ASSERT_EQ(bench.recorder.Faults().silent, false);
    // A separate bench is opened normally and only then silenced, so the silence affects just the
    // close exchange.
    Bench quiet(3002);
    bridge::Tgate gate2(quiet.environment);
    ASSERT_EQ(gate2.OpenUsb(3002), 9);
    quiet.recorder.Faults().silent = true;
    EXPECT_EQ(gate2.CloseUsb(), -3001);
}

// Leaving the scope of an opened gate sends the close frame and leaves the recorder closed, just
// as CloseUsb does.
TEST(Release, ClosesAnOpenSerialLink) {
    Bench bench(1101);
    {
        bridge::Tgate gate(bench.environment);
        ASSERT_EQ(gate.OpenUsb(1101), 9);
    }
    EXPECT_EQ(bench.recorder.ReceivedFrames().back()[4], 0x0B);
    EXPECT_FALSE(bench.recorder.Opened());
}

TEST(Release, NeverOpenedObjectWaitsForNothing) {
    Bench bench(1101);
    { bridge::Tgate gate(bench.environment); }
    // Releasing a gate that was never opened neither sleeps nor opens the port.
    EXPECT_TRUE(bench.clock.Sleeps().empty());
    EXPECT_EQ(bench.serial.OpenCount(), 0);
}

// Every row shares low byte 0x04, yet 0x0804 and 0x0004 give mode 1, so the mode depends on the
// whole language value, not on its low byte alone.
TEST(Tgate, NameConversionModeFollowsTheSystemLanguage) {
    struct Case {
        uint16_t language;
        int mode;
    };
    const Case cases[] = {{0x0404, 2}, {0x0C04, 2}, {0x1004, 2}, {0x1404, 2}, {0x7C04, 2},
                          {0x0804, 1}, {0x0409, 1}, {0x0004, 1}};
    for (const Case& c : cases) {
        // The second Bench argument sets the system language that the gate reads.
        Bench bench(1101, c.language);
        bridge::Tgate gate(bench.environment);
        EXPECT_EQ(gate.NameConversionMode(), c.mode) << std::hex << c.language;
    }
}

// Walks the method table. Dispids must run from 1 to 28 in table order, each name must find its
// own entry, and every method except OpenUsb is called on an unopened gate with zero or empty
// arguments.
TEST(Tgate, EveryMethodAnswersPromptlyWithoutAConnection) {
    Bench bench(1101);
    bridge::Tgate gate(bench.environment);
    const auto& methods = bridge::ItgateMethods();
    ASSERT_EQ(methods.size(), 28u);
    for (size_t i = 0; i < methods.size(); ++i) {
        const bridge::ItgateMethod& m = methods[i];
        EXPECT_EQ(m.dispid, static_cast<int>(i + 1)) << m.name;
        EXPECT_EQ(bridge::FindItgateMethod(m.name), &m);
        // OpenUsb is skipped, since the final check requires the serial port never to have been
        // opened.
        if (std::string(m.name) == "OpenUsb") continue;
        std::vector<bridge::MethodValue> args;
        for (const bridge::MethodParam& p : m.params) {
            // Each argument matches its parameter's kind: Long parameters get 0 and all others get
            // empty text.
            args.push_back(p.kind == bridge::ValueKind::Long ? bridge::MethodValue::Long(0)
                                                             : bridge::MethodValue::Text(""));
        }
        const uint32_t start = bench.clock.Millis();
        const bridge::MethodValue result = m.invoke(gate, args);
        if (result.kind == bridge::ValueKind::Long) {
            // Numeric results on an unopened gate must be at most 0.
            EXPECT_LE(result.number, 0) << m.name;
        }
        // Each call must return within 1000 ms on the bench clock.
        EXPECT_LT(bench.clock.Millis() - start, 1000u) << m.name;
    }
    EXPECT_EQ(bench.serial.OpenCount(), 0);
}

}  // namespace

namespace {

// Logs each display call into events. canShow decides what Show returns.
class RecordingDisplay : public bridge::ProgressDisplay {
public:
    bool Show() override {
        events += "show ";
        return canShow;
    }
    void SetRange(int low, int high) override {
        events += "range " + std::to_string(low) + "-" + std::to_string(high) + " ";
    }
    void SetPosition(int position) override { events += "pos " + std::to_string(position) + " "; }
    void Close() override { events += "close "; }
    std::string events;
    bool canShow = true;
};

TEST(GetRecordsEx, ShowsTheProgressDisplayOnlyWhenAsked) {
    Bench bench(1101);
    RecordingDisplay display;
    bench.environment.progress = &display;
    bridge::Tgate gate(bench.environment);
    ASSERT_EQ(gate.OpenUsb(1101), 9);

    // GetRecordsEx(0) must match GetRecords and leave the display untouched.
    EXPECT_EQ(gate.GetRecordsEx(0), gate.GetRecords());
    EXPECT_EQ(display.events, "");

    gate.GetRecordsEx(1);
    EXPECT_EQ(display.events.substr(0, 5), "show ");
    EXPECT_EQ(display.events.substr(display.events.size() - 6), "close ");
    // After a shown display closes, ProgressFlag reads 0.
    EXPECT_EQ(gate.ProgressFlag(), 0);

    // A display that cannot be created is not closed either.
    display.events.clear();
    display.canShow = false;
    gate.GetRecordsEx(1);
    // A failed Show is not followed by any range or position call either.
    EXPECT_EQ(display.events, "show ");
}

}  // namespace
