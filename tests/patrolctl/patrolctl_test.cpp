// The patrol control's YKT methods: what they send to the bridge and how
// they read its answers, against a scripted bridge for the exact texts, and
// end to end over bridge::Tgate and a simulated 1107 recorder (fake clock).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bridge/tgate.h"
#include "patrolctl/tgate_bridge.h"
#include "patrolctl/ykt_methods.h"
#include "platform/fake_clock.h"
#include "platform/locale_info.h"
#include "sim/recorder/recorder_sim.h"
#include "sim/recorder/sim_serial.h"
#include "tests/support/sim_bench.h"

namespace {

using patrolctl::BridgeError;
using patrolctl::YktMethods;
using Calls = std::vector<std::string>;

const char* const kReadCommand = "5A 26 00 01 02 7F";

// Logs every call as "Name(args)" and answers from its fields. A method
// named in `failing` throws BridgeError with `hresult` instead.
class ScriptedBridge : public patrolctl::Bridge {
public:
    Calls calls;
    long number = 0;                // every long method but SetModel
    std::string text;               // every text method but TestCommand
    std::vector<long> modeResults;  // SetModel, in turn; 10 (the reply length) once used up
    std::string testReply;
    std::string failing;
    long hresult = 0;

    long OpenUsb(long etype) override { return Long("OpenUsb(" + std::to_string(etype) + ")"); }
    long CloseUsb() override { return Long("CloseUsb()"); }
    std::string GetTermno() override { return Text("GetTermno()"); }
    long SetTermno(const std::string& termno) override { return Long("SetTermno(" + termno + ")"); }
    long SetDateTime(long y, long m, long d, long h, long mi, long s) override {
        return Long("SetDateTime(" + Join({y, m, d, h, mi, s}) + ")");
    }
    std::string GetParamter(long param) override { return Text("GetParamter(" + std::to_string(param) + ")"); }
    long ErasureRecords() override { return Long("ErasureRecords()"); }
    long SetModel(long model, long shuttime) override {
        Log("SetModel(" + Join({model, shuttime}) + ")");
        const size_t used = static_cast<size_t>(std::count_if(calls.begin(), calls.end(), [](const std::string& c) {
                                return c.rfind("SetModel", 0) == 0;
                            })) - 1;
        return used < modeResults.size() ? modeResults[used] : 10;
    }
    std::string TestCommand(const std::string& command) override {
        Log("TestCommand(" + command + ")");
        return testReply;
    }
    std::string GetRecordsEx(long mode) override { return Text("GetRecordsEx(" + std::to_string(mode) + ")"); }
    long GetRecordCount() override { return Long("GetRecordCount()"); }
    std::string GetSitus() override { return Text("GetSitus()"); }
    long ErasureSitus() override { return Long("ErasureSitus()"); }

private:
    static std::string Join(std::initializer_list<long> values) {
        std::string out;
        for (long v : values) out += (out.empty() ? "" : ",") + std::to_string(v);
        return out;
    }
    void Log(const std::string& call) {
        calls.push_back(call);
        if (call.substr(0, call.find('(')) == failing) throw BridgeError{hresult};
    }
    long Long(const std::string& call) {
        Log(call);
        return number;
    }
    std::string Text(const std::string& call) {
        Log(call);
        return text;
    }
};

// Every method once, as the script calls it; its answer as text.
struct MethodCall {
    const char* name;
    std::function<std::string(YktMethods&)> call;
    const char* bridgeCall;  // what reaches the bridge first
    bool plainLong;          // a long result passed on as the bridge gave it
};
const std::vector<MethodCall>& AllMethods() {
    static const std::vector<MethodCall> methods = {
        {"YKTCloseUsb", [](YktMethods& y) { return std::to_string(y.YKTCloseUsb()); }, "CloseUsb()", true},
        {"YKTGetTermNo", [](YktMethods& y) { return y.YKTGetTermNo(); }, "GetTermno()", false},
        {"YKTOpenUsb", [](YktMethods& y) { return std::to_string(y.YKTOpenUsb(1107)); }, "OpenUsb(1107)", true},
        {"YKTSetDateTime", [](YktMethods& y) { return std::to_string(y.YKTSetDateTime(2024, 3, 15, 9, 5, 7)); },
         "SetDateTime(2024,3,15,9,5,7)", true},
        {"YKTSetTermNo", [](YktMethods& y) { return std::to_string(y.YKTSetTermNo("5678")); }, "SetTermno(5678)",
         true},
        {"YKTGetDateTime", [](YktMethods& y) { return y.YKTGetDateTime(); }, "GetParamter(25)", false},
        {"YKTErasureRecords", [](YktMethods& y) { return std::to_string(y.YKTErasureRecords()); },
         "ErasureRecords()", true},
        {"YKTSetBarbackID", [](YktMethods& y) { return std::to_string(y.YKTSetBarbackID("120534")); },
         "SetModel(12,0)", false},
        {"YKTGetBarbackID", [](YktMethods& y) { return y.YKTGetBarbackID(); }, "SetModel(12,0)", false},
        {"YKTGetRecords", [](YktMethods& y) { return y.YKTGetRecords(3); }, "GetRecordsEx(3)", false},
        {"YKTGetRecordCount", [](YktMethods& y) { return std::to_string(y.YKTGetRecordCount()); },
         "GetRecordCount()", true},
        {"YKTGetLocationID", [](YktMethods& y) { return y.YKTGetLocationID(); }, "GetSitus()", false},
        {"YKTErasureLocationID", [](YktMethods& y) { return std::to_string(y.YKTErasureLocationID()); },
         "ErasureSitus()", true},
    };
    return methods;
}

TEST(YktMethods, WithoutABridgeEveryMethodAnswersMinusOne) {
    YktMethods methods(nullptr);
    for (const MethodCall& m : AllMethods()) EXPECT_EQ(m.call(methods), "-1") << m.name;
}

TEST(YktMethods, LongForwardsPassTheBridgesResultUnchanged) {
    for (long result : {9L, 1L, 0L, -1L, -1001L, -3001L, 1234567L}) {
        for (const MethodCall& m : AllMethods()) {
            if (!m.plainLong) continue;
            ScriptedBridge bridge;
            bridge.number = result;
            YktMethods methods(&bridge);
            EXPECT_EQ(m.call(methods), std::to_string(result)) << m.name;
            EXPECT_EQ(bridge.calls, Calls{m.bridgeCall}) << m.name;
        }
    }
}

TEST(YktMethods, TextNormalisations) {
    struct Case {
        const char* method;
        std::string bridgeText;
        std::string answer;
    };
    const Case cases[] = {
        {"YKTGetTermNo", "005678", "005678"},
        {"YKTGetTermNo", "00A123", "-1"},
        {"YKTGetTermNo", "", "-1"},
        {"YKTGetTermNo", "-1234", "-1"},
        {"YKTGetTermNo", "1234 ", "-1"},
        {"YKTGetDateTime", "2002-03-04 05:06:07", "2002-03-04 05:06:07"},
        {"YKTGetDateTime", "-3001", "-1"},
        {"YKTGetDateTime", "", "-1"},
        {"YKTGetDateTime", "-30011", "-30011"},
        {"YKTGetLocationID", "error", "-1"},
        {"YKTGetLocationID", "", ""},
        {"YKTGetLocationID", "01020304\r\n", "01020304\r\n"},
        {"YKTGetLocationID", "errors", "errors"},
    };
    std::map<std::string, const MethodCall*> byName;
    for (const MethodCall& m : AllMethods()) byName[m.name] = &m;
    for (const Case& c : cases) {
        ScriptedBridge bridge;
        bridge.text = c.bridgeText;
        YktMethods methods(&bridge);
        EXPECT_EQ(byName.at(c.method)->call(methods), c.answer) << c.method << " of \"" << c.bridgeText << "\"";
        EXPECT_EQ(bridge.calls, Calls{byName.at(c.method)->bridgeCall});
    }
}

// A 44-character record line: identifier, time, ten bytes in hex, CR LF.
std::string Record(const std::string& tail20) { return "123456C8,240520103000," + tail20 + "\r\n"; }

TEST(YktMethods, GetRecordsRewritesEach44CharacterRecord) {
    const std::string a = Record("00010A0B63090C0D0E0F");
    const std::string b = Record("1f2e3d4c5b4a39FFFFFF");  // lower-case hex too
    const std::string lineA = "123456C8,240520103000,00011011990912\r\n";
    const std::string lineB = "123456C8,240520103000,31466176917457\r\n";
    ASSERT_EQ(a.size(), 44u);
    struct Case {
        const char* what;
        std::string text;
        std::string answer;
    };
    const Case cases[] = {
        {"no records", "", ""},
        {"one character", "1", "-1"},
        {"43 characters", a.substr(0, 43), "-1"},
        {"the bridge's failure text", "error", "-1"},
        {"one record", a, lineA},
        {"88 characters: two lines", a + b, lineA + lineB},
        {"a shorter tail is left out", a + b + a.substr(0, 43), lineA + lineB},
        {"a value of 100", Record("00640A0B0C0D0E0F1011"), "-1"},
        {"a value of 255 in the seventh pair", Record("000102030405FF070809"), "-1"},
        {"a value of 100 in the eighth pair is not read", Record("0001020304050664FFFF"),
         "123456C8,240520103000,00010203040506\r\n"},
        {"a non-hex pair", Record("0001G20304050607FFFF"), "-1"},
        {"a blank in a pair", Record("0001 20304050607FFFF"), "-1"},
        {"a bad second record ends it all", a + Record("00640A0B0C0D0E0F1011"), "-1"},
    };
    for (const Case& c : cases) {
        ScriptedBridge bridge;
        bridge.text = c.text;
        YktMethods methods(&bridge);
        EXPECT_EQ(methods.YKTGetRecords(-2), c.answer) << c.what;
        EXPECT_EQ(bridge.calls, Calls{"GetRecordsEx(-2)"});
    }
}

// "A5 62 00 05 D1 D2 D3 90 00 X " with X the XOR of the bytes before it.
std::string ReadReply(std::vector<int> bytes) {
    int x = 0;
    for (int b : bytes) x ^= b;
    bytes.push_back(x);
    std::string text;
    char hex[4];
    for (int b : bytes) {
        std::snprintf(hex, sizeof hex, "%02X ", b);
        text += hex;
    }
    return text;
}

TEST(YktMethods, GetBarbackIdReadsTheReply) {
    std::string longReply = ReadReply([] {
        std::vector<int> b = {0xA5, 0x62, 0x03, 0xFD, 1, 2, 3, 0x90, 0x00};
        b.resize(1023, 0x5A);
        return b;
    }());
    struct Case {
        const char* what;
        std::string reply;
        std::string answer;
    };
    const Case cases[] = {
        {"a valid reply", ReadReply({0xA5, 0x62, 0x00, 0x05, 0x0C, 0x22, 0x38, 0x90, 0x00}), "123456"},
        {"without blanks", "A5620005000563900034", "000599"},
        {"lower-case hex", "a5 62 00 05 00 05 63 90 00 34", "000599"},
        {"more bytes before the check byte", ReadReply({0xA5, 0x62, 0, 6, 1, 2, 3, 0x90, 0x00, 0x77}), "010203"},
        {"a 1024-byte reply", longReply, "010203"},
        {"an odd last digit is left out", "A5620005000563900034" "7", "000599"},
        {"an id byte of 100", ReadReply({0xA5, 0x62, 0, 5, 1, 100, 3, 0x90, 0x00}), "-1"},
        {"a wrong check byte", "A5 62 00 05 00 05 63 90 00 35", "-1"},
        {"not A5 62", ReadReply({0xA5, 0x63, 0, 5, 1, 2, 3, 0x90, 0x00}), "-1"},
        {"status not 90 00", ReadReply({0xA5, 0x62, 0, 5, 1, 2, 3, 0x6A, 0x80}), "-1"},
        {"19 characters", "A562000500056390001", "-1"},
        {"no reply", "", "-1"},
        {"the write confirmation", "A5 62 00 02 90 00 55 ", "-1"},
        {"a non-hex pair", "A5 62 00 05 00 05 63 90 00 3G", "-1"},
        {"a tab between bytes", "A5 62 00 05 00 05 63 90 00\t34", "-1"},
        {"a non-hex odd last digit", "A5620005000563900034" "G", "000599"},
    };
    for (const Case& c : cases) {
        ScriptedBridge bridge;
        bridge.testReply = c.reply;
        YktMethods methods(&bridge);
        EXPECT_EQ(methods.YKTGetBarbackID(), c.answer) << c.what;
        EXPECT_EQ(bridge.calls, (Calls{"SetModel(12,0)", std::string("TestCommand(") + kReadCommand + ")",
                                       "SetModel(12,1)"}))
            << c.what;
    }
}

TEST(YktMethods, SetBarbackIdSendsTheCommandAndLooksForTheConfirmation) {
    struct Case {
        const char* what;
        std::string id;
        std::string command;  // empty: no TestCommand
        std::string reply;
        long result;
    };
    const std::string ok = "A5 62 00 02 90 00 55 ";
    const Case cases[] = {
        {"120534", "120534", "5A 26 00 04 01 0C 05 22 52", ok, 0},
        {"zeros", "000000", "5A 26 00 04 01 00 00 00 79", ok, 0},
        {"nines", "999999", "5A 26 00 04 01 63 63 63 1A", ok, 0},
        {"more than six digits: the first six", "1205349", "5A 26 00 04 01 0C 05 22 52", ok, 0},
        {"the confirmation inside a longer reply", "120534", "5A 26 00 04 01 0C 05 22 52",
         "00 A5 62 00 02 90 00 55 12 ", 0},
        {"no confirmation", "120534", "5A 26 00 04 01 0C 05 22 52", "A5 62 00 02 6A 80 ", -2},
        {"no reply", "120534", "5A 26 00 04 01 0C 05 22 52", "", -2},
        {"five digits", "12053", "", "", -1},
        {"no text", "", "", "", -1},
        {"a letter", "12a534", "", "", -1},
        {"a letter after six digits", "120534x", "", "", -1},
        {"a blank", "120 534", "", "", -1},
        {"a sign", "-20534", "", "", -1},
    };
    for (const Case& c : cases) {
        ScriptedBridge bridge;
        bridge.testReply = c.reply;
        YktMethods methods(&bridge);
        EXPECT_EQ(methods.YKTSetBarbackID(c.id), c.result) << c.what;
        Calls expected = {"SetModel(12,0)"};
        if (!c.command.empty()) expected.push_back("TestCommand(" + c.command + ")");
        expected.push_back("SetModel(12,1)");
        EXPECT_EQ(bridge.calls, expected) << c.what;
    }
}

TEST(YktMethods, AFailedModeSwitchSendsNothingMore) {
    for (long refused : {-1L, -3001L, -1006L}) {
        ScriptedBridge get;
        get.modeResults = {refused};
        EXPECT_EQ(YktMethods(&get).YKTGetBarbackID(), "-1");
        EXPECT_EQ(get.calls, Calls{"SetModel(12,0)"});

        ScriptedBridge set;
        set.modeResults = {refused};
        EXPECT_EQ(YktMethods(&set).YKTSetBarbackID("120534"), -1);
        EXPECT_EQ(set.calls, Calls{"SetModel(12,0)"});
    }
    // 0 is no failure; nor does the switch back decide anything.
    ScriptedBridge zero;
    zero.modeResults = {0, -3001};
    zero.testReply = "A5 62 00 02 90 00 55 ";
    EXPECT_EQ(YktMethods(&zero).YKTSetBarbackID("120534"), 0);
    EXPECT_EQ(zero.calls.size(), 3u);
}

TEST(YktMethods, ABridgeErrorPassesThroughAndNothingMoreIsCalled) {
    for (const MethodCall& m : AllMethods()) {
        const std::string first = m.bridgeCall;
        ScriptedBridge bridge;
        bridge.failing = first.substr(0, first.find('('));
        bridge.hresult = static_cast<long>(0x80004005u);
        YktMethods methods(&bridge);
        try {
            m.call(methods);
            ADD_FAILURE() << m.name << " answered";
        } catch (const BridgeError& e) {
            EXPECT_EQ(e.hresult, bridge.hresult) << m.name;
        }
        EXPECT_EQ(bridge.calls, Calls{m.bridgeCall}) << m.name;
    }
    // Inside the barback commands: the switch back to the normal mode still
    // follows, then the error of TestCommand goes on.
    for (bool write : {false, true}) {
        ScriptedBridge bridge;
        bridge.failing = "TestCommand";
        bridge.hresult = static_cast<long>(0x800706BAu);
        YktMethods methods(&bridge);
        EXPECT_THROW(write ? (void)methods.YKTSetBarbackID("120534") : (void)methods.YKTGetBarbackID(), BridgeError);
        ASSERT_EQ(bridge.calls.size(), 3u);
        EXPECT_EQ(bridge.calls.back(), "SetModel(12,1)");
    }
}

// ---- End to end: bridge::Tgate and a simulated 1107 on its serial cable ----

class EndToEnd : public testing::Test, protected testing_support::SimBench {
protected:
    EndToEnd() : SimBench(1107) {
        gate = std::make_unique<bridge::Tgate>(environment);
        adapter = std::make_unique<patrolctl::TgateBridge>(*gate);
        ykt = std::make_unique<YktMethods>(adapter.get());
    }

    sim::RecorderState& State() { return recorder.Settings().State(); }
    // The payloads of the frames the recorder got with `command`.
    std::vector<std::vector<uint8_t>> PayloadsOf(uint8_t command) const {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& f : recorder.ReceivedFrames()) {
            if (f[4] == command) out.emplace_back(f.begin() + 5, f.end() - 4);
        }
        return out;
    }

    std::unique_ptr<bridge::Tgate> gate;
    std::unique_ptr<patrolctl::TgateBridge> adapter;
    std::unique_ptr<YktMethods> ykt;
};

using Bytes = std::vector<uint8_t>;
const Bytes kWrite120534 = {0x5A, 0x26, 0x00, 0x04, 0x01, 0x0C, 0x05, 0x22, 0x52};

TEST_F(EndToEnd, APatrolPageSession) {
    ASSERT_EQ(ykt->YKTOpenUsb(1107), 9);
    EXPECT_EQ(ykt->YKTGetTermNo(), "00001234");
    EXPECT_EQ(ykt->YKTSetTermNo("5678"), 13);
    EXPECT_EQ(State().terminalNumber, 5678);
    ASSERT_TRUE(recorder.Settings().FixClock({2026, 1, 2, 3, 4, 5}));
    EXPECT_EQ(ykt->YKTGetDateTime(), "2026-01-02 03:04:05");
    EXPECT_EQ(ykt->YKTSetDateTime(2024, 3, 15, 9, 5, 7), 16);
    EXPECT_EQ(ykt->YKTGetDateTime(), "2024-03-15 09:05:07");

    recorder.SetPageRecords({{0x12, 0x34, 0x56, 0xC8, 0, 30, 10, 20, 5, 24, 0, 1, 10, 11, 99, 9, 0x0C, 7, 8, 9},
                             {0x12, 0x34, 0x56, 0xC9, 0, 30, 10, 20, 5, 24, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF}});
    EXPECT_EQ(ykt->YKTGetRecords(0), "123456C8,240520103000,00011011990912\r\n"
                                     "123456C9,240520103000,00000000000000\r\n");
    EXPECT_EQ(ykt->YKTGetRecords(1), "");  // page 1 is empty

    recorder.Lists().SetCollectedSites({{1, 2, 3, 4}, {0xA, 0xB, 0xC, 0xD}});
    EXPECT_EQ(ykt->YKTGetLocationID(), "01020304\r\n0A0B0C0D\r\n");
    EXPECT_EQ(ykt->YKTErasureLocationID(), 9);
    EXPECT_EQ(ykt->YKTGetRecordCount(), 0);
    EXPECT_EQ(ykt->YKTErasureRecords(), 9);
    EXPECT_EQ(ykt->YKTCloseUsb(), 1);
}

TEST_F(EndToEnd, BarbackIdWrittenAndReadBack) {
    ASSERT_EQ(ykt->YKTOpenUsb(1107), 9);
    EXPECT_EQ(ykt->YKTGetBarbackID(), "123456");  // the simulator's preset
    EXPECT_EQ(ykt->YKTSetBarbackID("120534"), 0);
    EXPECT_EQ(PayloadsOf(0x09).back(), kWrite120534);
    EXPECT_EQ(ykt->YKTGetBarbackID(), "120534");
    EXPECT_EQ((State().barbackId), (std::array<uint8_t, 3>{12, 5, 34}));

    // Every barback command is framed by the mode switch: 0 before, 1 after.
    const std::vector<Bytes> modes = PayloadsOf(0x0C);
    EXPECT_EQ(modes, (std::vector<Bytes>{{0}, {1}, {0}, {1}, {0}, {1}}));
    EXPECT_EQ(State().parameters[0x0C], Bytes{1});
}

TEST_F(EndToEnd, BarbackEdgeCasesOnTheRecorder) {
    ASSERT_EQ(ykt->YKTOpenUsb(1107), 9);
    // A text that is no id: the mode goes to 0 and back, nothing else is sent.
    const size_t before = recorder.ReceivedFrames().size();
    EXPECT_EQ(ykt->YKTSetBarbackID("12a534"), -1);
    EXPECT_EQ(recorder.ReceivedFrames().size(), before + 2);
    EXPECT_TRUE(PayloadsOf(0x09).empty());
    EXPECT_EQ(State().parameters[0x0C], Bytes{1});

    // An id byte the page cannot show in two digits.
    State().barbackId = {1, 100, 3};
    EXPECT_EQ(ykt->YKTGetBarbackID(), "-1");
    EXPECT_EQ(State().parameters[0x0C], Bytes{1});
}

TEST_F(EndToEnd, AnOpenedModelOtherThan1107HasNoTestCommand) {
    sim::RecorderSimulator plain(8004);
    sim::SimSerialSystem plainSerial(plain, clock);
    environment.serial = &plainSerial;
    bridge::Tgate plainGate(environment);
    patrolctl::TgateBridge plainBridge(plainGate);
    YktMethods methods(&plainBridge);
    ASSERT_EQ(methods.YKTOpenUsb(8004), 9);
    EXPECT_EQ(methods.YKTGetBarbackID(), "-1");   // TestCommand answers nothing
    EXPECT_EQ(methods.YKTSetBarbackID("120534"), -2);
    EXPECT_EQ(methods.YKTGetTermNo(), "00001234");
}

TEST_F(EndToEnd, ASilentRecorderGivesMinusOne) {
    ASSERT_EQ(ykt->YKTOpenUsb(1107), 9);
    recorder.Faults().silent = true;
    EXPECT_EQ(ykt->YKTGetTermNo(), "-1");
    EXPECT_EQ(ykt->YKTGetDateTime(), "-1");
    EXPECT_EQ(ykt->YKTGetRecords(0), "-1");
    EXPECT_EQ(ykt->YKTGetLocationID(), "-1");
    EXPECT_EQ(ykt->YKTGetBarbackID(), "-1");
    EXPECT_EQ(ykt->YKTSetBarbackID("120534"), -1);
    EXPECT_EQ(ykt->YKTGetRecordCount(), -3001);
    EXPECT_TRUE(PayloadsOf(0x09).empty());  // the mode switch failed first
}

}  // namespace
