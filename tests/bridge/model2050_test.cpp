// Model 2050's byte protocol against a scripted port on a fake clock: the
// frames and their check bytes, the echo rule, the handshake and its 6 s
// limit, the download into the download file, the product rule, and the
// settings of every port an operation opens.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "bridge/family/model2050/model2050.h"
#include "platform/fake_clock.h"
#include "platform/files.h"
#include "tests/bridge/scripted_serial.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testing_support::PortScript;
using testing_support::PortSetup;
using testing_support::ScriptedSerialSystem;

const std::string kPort = "\\\\.\\COM5";
const Bytes kHello = {'W', 'Z', 'W', 'S'};

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A record: date-time and tag, and the check byte that makes all 13 add up to FF.
Bytes Record(Bytes twelve, int adjust = 0) {
    unsigned sum = 0;
    for (uint8_t b : twelve) sum += b;
    twelve.push_back(static_cast<uint8_t>((0xFF - sum + adjust) & 0xFF));
    return twelve;
}

struct Bench {
    Bench() : serial(script, clock), model(serial, clock, &files) {}
    // The handshake a recorder gives: the echo of 55, "WZWS", the echo of E5.
    void Greets() {
        script.reads.push_back(Join({{0x55}, kHello}));
        script.reads.push_back({0xE5});
    }
    Bytes Written() const {
        Bytes all;
        for (const Bytes& w : script.writes) all.insert(all.end(), w.begin(), w.end());
        return all;
    }
    platform::FakeClock clock;
    PortScript script;
    ScriptedSerialSystem serial;
    platform::MemoryFiles files;
    bridge::Model2050 model;
};

TEST(Model2050Frame, CheckBytes) {
    EXPECT_EQ(bridge::Model2050Frame(0x15, {}), (Bytes{0x15, 0xEA, 0x01, 0xE9}));
    EXPECT_EQ(bridge::Model2050Frame(0x45, {0x03, 0x65, 0x87}), (Bytes{0x45, 0xBA, 0x04, 0x03, 0x65, 0x87, 0xC7}));
    EXPECT_EQ(bridge::Model2050Frame(0x35, {0x08, 0x03, 0x01, 0x09, 0x05, 0x07}),
              (Bytes{0x35, 0xCA, 0x07, 0x08, 0x03, 0x01, 0x09, 0x05, 0x07, 0xA2}));
}

TEST(Model2050, SetTermNoAndDateTimeAfterTheHandshake) {
    Bench bench;
    bench.Greets();
    const Bytes frame = {0x45, 0xBA, 0x04, 0x03, 0x65, 0x87, 0xC7};
    bench.script.reads.push_back(Join({frame, {0x00}}));  // the echo, then the status
    EXPECT_EQ(bench.model.SetTermNo(kPort, 876503), 1);
    EXPECT_EQ(bench.Written(), Join({{0x55, 0xE5}, frame}));

    Bench clock;
    clock.Greets();
    const Bytes clockFrame = {0x35, 0xCA, 0x07, 0x08, 0x03, 0x01, 0x09, 0x05, 0x07, 0xA2};
    clock.script.reads.push_back(Join({clockFrame, {0x00}}));
    EXPECT_EQ(clock.model.SetDateTime(kPort, 2008, 3, 1, 9, 5, 7), 1);
    EXPECT_EQ(clock.Written(), Join({{0x55, 0xE5}, clockFrame}));
}

TEST(Model2050, HandshakeGivesUpAfterSixSecondsAndTheStepStillRuns) {
    Bench bench;
    const int64_t start = bench.clock.WallSeconds();
    EXPECT_EQ(bench.model.Handshake(kPort), 0);
    EXPECT_GE(bench.clock.WallSeconds() - start, 6);
    EXPECT_LE(bench.clock.WallSeconds() - start, 8);

    // A set terminal number without "WZWS" still sends its frame after the handshake's try.
    Bench step;
    const Bytes frame = bridge::Model2050Frame(0x45, {0x01, 0x00, 0x00});
    for (int i = 0; i < 20; ++i) step.script.reads.push_back({});
    step.script.reads.push_back(Join({frame, {0x00}}));
    step.model.SetTermNo(kPort, 1);
    EXPECT_EQ(step.Written().back(), frame.back());
}

TEST(Model2050, WrongEchoFailsTheStep) {
    Bench bench;
    bench.Greets();
    bench.script.reads.push_back({0x45, 0xBA, 0x04, 0x03, 0x65, 0x87, 0x00, 0x00});
    EXPECT_EQ(bench.model.SetTermNo(kPort, 876503), 0);
}

TEST(Model2050, DownloadWritesTheLinesIntoTheDownloadFile) {
    Bench bench;
    bench.Greets();
    const Bytes termFrame = bridge::Model2050Frame(0x15, {});
    const Bytes first = Record({0x24, 0x05, 0x20, 0x10, 0x30, 0x00, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x01});
    const Bytes second = Record({0x24, 0x05, 0x20, 0x10, 0x45, 0x07, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x02});
    bench.script.reads.push_back(Join({termFrame, {0x87, 0x65, 0x03, 0x10}}));  // 876503, sum FF
    bench.script.reads.push_back(Join({bridge::Model2050Frame(0x25, {}), {0x02, 0x00, 0xFD}}));
    bench.script.reads.push_back(Join({{0x00}, first}));
    bench.script.reads.push_back(Join({{0x00}, second}));
    bench.script.reads.push_back({0x00});
    EXPECT_EQ(bench.model.Download(kPort), 3);
    EXPECT_EQ(bench.files.privateFiles[bridge::kModel2050DownloadFile],
              "876503,AABBCCDDEE01,20240520103000\r\n876503,AABBCCDDEE02,20240520104507\r\n");

    // A record whose bytes add up to FE ends the download; the lines so far stay in the file.
    Bench bad;
    bad.Greets();
    bad.script.reads.push_back(Join({termFrame, {0x87, 0x65, 0x03, 0x10}}));
    bad.script.reads.push_back(Join({bridge::Model2050Frame(0x25, {}), {0x02, 0x00, 0xFD}}));
    bad.script.reads.push_back(Join({{0x00}, first}));
    bad.script.reads.push_back(Join({{0x00}, Record({0x24, 0x05, 0x20, 0x10, 0x45, 0x07, 0, 0, 0, 0, 0, 2}, -1)}));
    EXPECT_EQ(bad.model.Download(kPort), 0);
    EXPECT_EQ(bad.files.privateFiles[bridge::kModel2050DownloadFile], "876503,AABBCCDDEE01,20240520103000\r\n");

    // A download file that cannot be written fails the download.
    Bench unwritable;
    unwritable.files.writable = false;
    unwritable.Greets();
    unwritable.script.reads.push_back(Join({termFrame, {0x87, 0x65, 0x03, 0x10}}));
    unwritable.script.reads.push_back(Join({bridge::Model2050Frame(0x25, {}), {0x00, 0x00, 0xFF}}));
    EXPECT_EQ(unwritable.model.Download(kPort), 0);
}

TEST(Model2050, ParameterTexts) {
    Bench tooLong;
    EXPECT_EQ(tooLong.model.SetParam(kPort, std::string(30, 'x')), 0);
    EXPECT_TRUE(tooLong.script.writes.empty());  // nothing at all is written

    Bench get;
    get.Greets();
    get.script.reads.push_back(Join({bridge::Model2050Frame(0xB5, {}), {'A', 'B', 'C', 0}}));
    std::string text;
    EXPECT_EQ(get.model.GetParam(kPort, &text), 1);
    EXPECT_EQ(text, "ABC");

    Bench one;
    one.Greets();
    one.script.reads.push_back(Join({bridge::Model2050Frame(0xB5, {}), {'A'}}));  // fewer than 2 bytes
    EXPECT_EQ(one.model.GetParam(kPort, &text), 0);
}

TEST(Model2050, TerminalNumberZeroIsNotAFailure) {
    Bench zero;
    zero.script.reads.push_back(Join({bridge::Model2050Frame(0x15, {}), {0x00, 0x00, 0x00, 0xFF}}));
    bool ok = false;
    EXPECT_EQ(zero.model.GetTermNo(kPort, &ok), 0);
    EXPECT_TRUE(ok);
    Bench failed;
    EXPECT_EQ(failed.model.GetTermNo(kPort, &ok), 0);
    EXPECT_FALSE(ok);
}

// Every call a port got, in words, so a difference shows what was set.
std::string Described(const PortSetup& setup) {
    static const char* const kParity[] = {"none", "odd", "even", "mark", "space"};
    static const char* const kStopBits[] = {"1", "1.5", "2"};
    std::ostringstream out;
    for (const platform::LineSettings& l : setup.lines) {
        out << "line " << l.baud << " baud, " << int{l.dataBits} << " data bits, parity "
            << kParity[static_cast<int>(l.parity)] << ", stop bits " << kStopBits[static_cast<int>(l.stopBits)]
            << "; ";
    }
    for (const auto& q : setup.queueSizes) out << "queues " << q.first << " in, " << q.second << " out; ";
    for (const platform::Timeouts& t : setup.timeouts) {
        out << "timeouts " << t.readInterval << " " << t.readTotalMultiplier << " " << t.readTotalConstant << " "
            << t.writeTotalMultiplier << " " << t.writeTotalConstant << "; ";
    }
    if (setup.setAfterTalking) out << "set after talking";
    return out.str();
}

// Every port model 2050 opens: 19200 baud, 8 data bits, no parity, 1 stop
// bit; 4096 bytes in and 1024 out; read interval 10 ms, reads 1 ms a byte
// plus 500 ms, writes 1 ms a byte plus 100 ms. Set once each, before the
// first byte goes either way.
TEST(Model2050, EveryOperationSetsUpEachPortItOpens) {
    const std::string expected =
        "line 19200 baud, 8 data bits, parity none, stop bits 1; queues 4096 in, 1024 out; timeouts 10 1 500 1 100; ";

    struct Operation {
        const char* name;
        size_t ports;  // the handshake's own port, then the operation's
        std::vector<Bytes> replies;  // what a recorder that answers sends, read by read
        std::function<int(bridge::Model2050&)> run;  // 1 when the operation succeeded
    };
    const Bytes hello = Join({{0x55}, kHello});  // the handshake: the echo of 55, "WZWS", the echo of E5
    const Bytes termNo = Join({bridge::Model2050Frame(0x15, {}), {0x87, 0x65, 0x03, 0x10}});
    const Operation operations[] = {
        {"Handshake", 1, {hello, {0xE5}}, [](bridge::Model2050& m) { return m.Handshake(kPort); }},
        {"GetTermNo", 1, {termNo},
         [](bridge::Model2050& m) {
             bool ok = false;
             return m.GetTermNo(kPort, &ok) == 876503 && ok ? 1 : 0;
         }},
        {"SetTermNo", 2, {hello, {0xE5}, Join({bridge::Model2050Frame(0x45, {0x03, 0x65, 0x87}), {0x00}})},
         [](bridge::Model2050& m) { return m.SetTermNo(kPort, 876503); }},
        {"Erase", 2, {hello, {0xE5}, Join({bridge::Model2050Frame(0x55, {}), {0x00}})},
         [](bridge::Model2050& m) { return m.Erase(kPort); }},
        {"SetDateTime", 2,
         {hello, {0xE5}, Join({bridge::Model2050Frame(0x35, {0x08, 0x03, 0x01, 0x09, 0x05, 0x07}), {0x00}})},
         [](bridge::Model2050& m) { return m.SetDateTime(kPort, 2008, 3, 1, 9, 5, 7); }},
        {"Download", 2, {hello, {0xE5}, termNo, Join({bridge::Model2050Frame(0x25, {}), {0x00, 0x00, 0xFF}})},
         [](bridge::Model2050& m) { return m.Download(kPort); }},
        {"GetParam", 2, {hello, {0xE5}, Join({bridge::Model2050Frame(0xB5, {}), {'A', 'B', 'C', 0}})},
         [](bridge::Model2050& m) {
             std::string text;
             return m.GetParam(kPort, &text) == 1 && text == "ABC" ? 1 : 0;
         }},
        {"SetParam", 2, {hello, {0xE5}, bridge::Model2050Frame(0xA5, {'A', 'B', 'C'})},
         [](bridge::Model2050& m) { return m.SetParam(kPort, "ABC"); }},
    };
    for (const Operation& operation : operations) {
        // A recorder that answers every step, and one that answers nothing:
        // the ports are opened the same either way.
        for (const bool answers : {true, false}) {
            SCOPED_TRACE(std::string(operation.name) + (answers ? ", answered" : ", silent"));
            Bench bench;
            if (answers) bench.script.reads.assign(operation.replies.begin(), operation.replies.end());
            EXPECT_EQ(operation.run(bench.model), answers ? 1 : 0);
            ASSERT_EQ(bench.script.ports.size(), operation.ports);
            EXPECT_EQ(bench.serial.opened.size(), operation.ports);
            for (size_t i = 0; i < bench.script.ports.size(); ++i) {
                EXPECT_EQ(Described(bench.script.ports[i]), expected) << "port " << i;
            }
        }
    }
}

}  // namespace
