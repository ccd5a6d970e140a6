// The simulated recorder's settings: which request each model answers,
// with which reply bytes, and that a value written reads back. The frames
// are built here, not by the bridge, so both sides are checked against the
// protocol on their own.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "sim/recorder/recorder_sim.h"
#include "tests/sim/recorder_exchange.h"
#include "tests/support/recorder_frame.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Text copies the characters as raw bytes with no terminator. Cat appends its parts in the given
// order, so Cat({{4}, Text("dns"), {0}}) is the five bytes 4, 'd', 'n', 's', 0.
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes Fill(size_t n, uint8_t byte) { return Bytes(n, byte); }
// Padded resizes to exactly width, so shorter text is filled with zero bytes and longer text is
// cut. Padded("cmnet", 30) is five letters followed by 25 zeros, the fixed-width shape several
// writes need.
Bytes Padded(const std::string& text, size_t width) {
    Bytes out = Text(text);
    out.resize(width, 0);
    return out;
}

using testing_support::Ask;
using testing_support::Frame;
using testing_support::Wake;

// Strips the five bytes before the payload and the four after it. Anything shorter than those nine
// bytes, including an empty unanswered reply, yields an empty payload. For the 11-byte 1001 reply
// in the first test it returns 0x34, 0x12.
Bytes PayloadOf(const Bytes& frame) {
    return frame.size() < 9 ? Bytes{} : Bytes(frame.begin() + 5, frame.end() - 4);
}

// Seven BCD bytes in the order seconds, minutes, hours, day, a zero byte, month, two-digit year.
// kFields2024 holds the same moment as plain numbers from year down to seconds, so a clock write
// can be checked through Settings().Clock().
const Bytes kClock2024 = {0x07, 0x05, 0x09, 0x15, 0x00, 0x03, 0x24};  // 2024-03-15 09:05:07
const sim::ClockFields kFields2024 = {2024, 3, 15, 9, 5, 7};

// One request to a fresh recorder and the whole reply (empty: unanswered).
TEST(RecorderSettingsTest, EachModelAnswersItsOwnMeaningOfACommandByte) {
    // One request per case, sent to a fresh recorder. reply holds the complete expected frame, so
    // a mismatch in any header or trailing byte fails too, not only in the payload.
    struct Case {
        const char* what;
        int model;
        Bytes request;
        Bytes reply;
    };
    // The first reply is spelled byte by byte, which pins one reply independently of the Frame
    // helper: 0x83 answers 0x03, and 0x34, 0x12 is 1234 in BCD, low digits first. Elsewhere 0x04D2
    // is the same 1234 in binary. Several pairs differ only in payload. On 2001 a 7-byte payload
    // to 5 sets the clock while a bare 5 reads a count. On 2002 a 30-byte 0x30 payload is the
    // access point while a 5-byte one is parameter 48.
    const Case cases[] = {
        // Command 3: terminal number of the 1000 series, block count of 2001/2002/8001-8003.
        {"1001 number, BCD", 1001, Frame(0x03), {0xD5, 0xD5, 0x03, 0x00, 0x83, 0x34, 0x12, 0xC9, 0x00, 0x0D, 0x0A}},
        {"1101 number, 32 bits", 1101, Frame(0x03), Frame(0x83, {0x00, 0x00, 0x04, 0xD2})},
        {"1105 answers as 1103", 1105, Frame(0x03), Frame(0x83, {0x00, 0x00, 0x04, 0xD2})},
        {"2002 block count", 2002, Frame(0x03), Frame(0x83, {0x00, 0x00})},
        {"8001 block count", 8001, Frame(0x03), Frame(0x83, {0x00, 0x00})},
        // Terminal number queries of the other models.
        {"2002 number", 2002, Frame(0x02), Frame(0x82, {0x00, 0x00, 0x04, 0xD2})},
        {"8004 number", 8004, Frame(0x02), Frame(0x82, {0x00, 0x00, 0x04, 0xD2})},
        {"8001 eleven characters at byte 7", 8001, Frame(0x02), Frame(0x82, Cat({{0xD2, 0x04}, Text("00000001234")}))},
        {"3002 number and name", 3002, Frame(0x01), Frame(0x81, Text("1234:SIM:"))},
        {"2001 number, 16 bits", 2001, Frame(0x02), Frame(0x82, {0xD2, 0x04})},
        {"unlisted model, 16 bits", 4711, Frame(0x02), Frame(0x82, {0xD2, 0x04})},
        // Command 5: block count of 1001..1103, clock of 2001/2002.
        {"1101 block count", 1101, Frame(0x05), Frame(0x85, {0x00, 0x00})},
        {"2001 clock", 2001, Frame(0x05, kClock2024), Frame(0x85, kClock2024)},
        {"2001 bare 5: site count", 2001, Frame(0x05), Frame(0x85, {0x00, 0x00})},
        // 0x19: 8004's clock (set with 7 bytes, read without), the 1000 series' domain name.
        {"8004 clock set", 8004, Frame(0x19, kClock2024), Frame(0x99, kClock2024)},
        {"8004 clock read", 8004, Frame(0x19), Frame(0x99, {0, 0, 8, 12, 6, 26})},
        {"1101 domain name", 1101, Frame(0x19, Cat({{4}, Text("a.b"), {0}})), Frame(0x99)},
        {"1101 clock bytes on 0x19", 1101, Frame(0x19, kClock2024), {}},
        {"1101 clock", 1101, Frame(0x01, kClock2024), Frame(0x81, kClock2024)},
        {"3001 clock", 3001, Frame(0x0C, kClock2024), Frame(0x8C, kClock2024)},
        // Command 6: record count bare, 1103's GSM flag with a byte.
        {"1103 record count", 1103, Frame(0x06), Frame(0x86, {0x00, 0x00})},
        {"1104 GSM flag", 1104, Frame(0x06, {1}), Frame(0x86, {1})},
        {"1103 GSM query", 1103, Frame(0x07), Frame(0x87, {0})},
        // 0x43: backup erase bare, a 1102/1103 mode value with a byte.
        {"1103 backup erase", 1103, Frame(0x43), Frame(0xC3)},
        {"1103 mode 67", 1103, Frame(0x43, {5}), Frame(0xC3, {5})},
        {"2002 backup count", 2002, Frame(0x42), Frame(0xC2, {0x00, 0x00})},
        {"2002 mode 11", 2002, Frame(0x42, {9}), Frame(0xC2, {9})},
        // 0x09: test command (1107), mode (8004), receiving number, server address.
        {"1107 test command echoed", 1107, Frame(0x09, {0x01, 0x0A, 0xFF}), Frame(0x89, {0x01, 0x0A, 0xFF})},
        {"8004 has no test command", 8004, Frame(0x09, {0x01, 0x0A, 0xFF}), {}},
        {"1107 mode 9, bare reply", 1107, Frame(0x09, {0x12, 0x34}), Frame(0x89)},
        {"8004 mode 0xFFFF0, bare reply", 8004, Frame(0x09, {0x01, 0x2C}), Frame(0x89)},
        {"1107 receiving number", 1107, Frame(0x09, Cat({{2}, Text("12")})), Frame(0x89)},
        {"1001 server address", 1001, Frame(0x09, Text("\"h.example\"\"80\"")), Frame(0x89)},
        {"2002 receiving number", 2002, Frame(0x09, Cat({{3}, Text("123")})), Frame(0x89)},
        // 0x99 is answered with 0x8E.
        {"message centre number", 2003, Frame(0x99, Cat({{3}, Text("123")})), Frame(0x8E)},
        {"empty message centre number", 2002, Frame(0x99, {0}), Frame(0x8E)},
        // 0x41: GSM band text everywhere; on 8004 bare is the parameter-65 query.
        {"1101 GSM band", 1101, Frame(0x41, Text("\"DCS_MODE\"")), Frame(0xC1)},
        {"1101 empty band", 1101, Frame(0x41), Frame(0xC1)},
        {"8004 parameter 65", 8004, Frame(0x41), Frame(0xC1, {0, 0})},
        {"8004 mode 65", 8004, Frame(0x41, {1}), Frame(0xC1, {1})},
        // 0x37: 8004 clears its list; 1103 bare is the parameter-55 query.
        {"8004 list clear", 8004, Frame(0x37), Frame(0xB7)},
        {"1103 parameter 55", 1103, Frame(0x37), Frame(0xB7, {0, 0})},
        {"1103 list entry past the end", 1103, Frame(0x37, {0, 0}), Frame(0xB7)},
        // Mode values: the reply echoes as much as the bridge reads.
        {"1101 mode on 0x22, 11 bytes", 1101, Frame(0x22, {0x05, 0x07}), Frame(0xA2, {0x05, 0x07})},
        {"2002 mode 2 read back in byte 5", 2002, Frame(0x39, {7}), Frame(0xB9, {7})},
        {"2002 mode 3, two bytes in a 10-byte read", 2002, Frame(0x3A, {0xC8, 0x00}), Frame(0xBA, {0xC8})},
        {"3001 mode 0, 9-byte read", 3001, Frame(0x24, {0x10, 0x0E}), Frame(0xA4)},
        {"2001 mode, no payload", 2001, Frame(0x21), Frame(0xA1)},
        {"8003 mode", 8003, Frame(0x11), Frame(0x91)},
        {"1002 has no mode frames", 1002, Frame(0x22, {0x05, 0x07}), {}},
        // Dial-up: the widths decide on 2002, where 0x30 is also parameter 48.
        {"2002 access point", 2002, Frame(0x30, Padded("cmnet", 30)), Frame(0xB0, {'c', 'm'})},
        {"2002 parameter 48", 2002, Frame(0x30, Text("cmnet")), Frame(0xB0)},
        {"8004 bare 0x27 is parameter 39", 8004, Frame(0x27), Frame(0xA7, {0, 0})},
        {"unknown command", 1101, Frame(0x7E), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new recorder per case, so no setting written by an earlier case carries over.
        sim::RecorderSimulator recorder(c.model);
        // Wake comes first because a recorder never woken can ignore settings frames, as the last
        // test shows for 2002. at is the virtual time Wake returns, and the request is made at
        // that time.
        const uint64_t at = Wake(recorder);
        EXPECT_EQ(Ask(recorder, c.request, at), c.reply);
    }
}

// Writes, then a read: the read's reply payload is what was written.
TEST(RecorderSettingsTest, AWrittenValueReadsBack) {
    // Each case applies its writes in order, then sends one read. The read's reply must carry
    // payload under the read's command byte with the high bit set.
    struct Case {
        const char* what;
        int model;
        std::vector<Bytes> writes;
        Bytes read;
        Bytes payload;  // of the read's reply
    };
    // An entry for list index 0: two index bytes, low byte first, then the text.
    const Bytes list = Cat({{0x00, 0x00}, Text("gate a")});
    // "1103 list entry 1" begins with a bare 0x36, which "1102 list cleared" shows empties the
    // list; it then writes entries 0 and 1 and reads index 1. The 8004 clock is written as BCD but
    // reads back as plain binary without the zero byte, so 0x15 becomes 15 and 0x24 becomes 24.
    const Case cases[] = {
        {"1001 BCD number", 1001, {Frame(0x02, {0x78, 0x56})}, Frame(0x03), {0x78, 0x56}},
        {"1002 BCD number", 1002, {Frame(0x02, {0x01, 0x99})}, Frame(0x03), {0x01, 0x99}},
        {"1101 32-bit number", 1101, {Frame(0x02, {0x00, 0x00, 0x16, 0x2E})}, Frame(0x03), {0x00, 0x00, 0x16, 0x2E}},
        {"1102 negative number kept", 1102, {Frame(0x02, {0x80, 0, 0, 1})}, Frame(0x03), {0x80, 0, 0, 1}},
        {"2002 number on 1, read on 2", 2002, {Frame(0x01, {0, 1, 0xE2, 0x40})}, Frame(0x02), {0, 1, 0xE2, 0x40}},
        {"8004 number", 8004, {Frame(0x01, {0, 0, 0x30, 0x39})}, Frame(0x02), {0, 0, 0x30, 0x39}},
        {"2001 16-bit number", 2001, {Frame(0x01, {0x2E, 0x16})}, Frame(0x02), {0x2E, 0x16}},
        {"8003 16-bit number", 8003, {Frame(0x01, {0x2E, 0x16})}, Frame(0x02), {0x2E, 0x16}},
        {"8001 number as text", 8001, {Frame(0x01, {0x2E, 0x16})}, Frame(0x02),
         Cat({{0x2E, 0x16}, Text("00000005678")})},
        {"3001 number and name", 3001, {Frame(0x20, Text("0012")), Frame(0x21, Padded("ABC", 13))}, Frame(0x01),
         Text("0012:ABC:")},
        {"8002 number and name", 8002, {Frame(0x20, Text("9876")), Frame(0x21, Text("GATEKEEPER-01"))}, Frame(0x01),
         Text("9876:GATEKEEPER-01:")},
        {"8004 clock", 8004, {Frame(0x19, kClock2024)}, Frame(0x19), {7, 5, 9, 15, 3, 24}},
        {"1103 GSM flag", 1103, {Frame(0x06, {1})}, Frame(0x07), {1}},
        {"8004 GSM flag", 8004, {Frame(0x18, {1}), Frame(0x18, {0})}, Frame(0x1B), {0}},
        {"1102 parameter 48 as 49", 1102, {Frame(0x30, Text("abc"))}, Frame(0x31), Text("abc")},
        {"8004 parameter 52 as 53", 8004, {Frame(0x34, Text("x,y"))}, Frame(0x35), Text("x,y")},
        {"8004 mode 61 as parameter 61", 8004, {Frame(0x3D, {4})}, Frame(0x3D), {4}},
        {"2002 mode 6 as parameter 61", 2002, {Frame(0x3D, {1})}, Frame(0x3D), {1}},
        {"8004 mode 65 as parameter 65", 8004, {Frame(0x41, {1})}, Frame(0x41), {1}},
        {"1103 list entry 1", 1103,
         {Frame(0x36), Frame(0x36, list), Frame(0x36, Cat({{0x01, 0x00}, Text("gate b")}))},
         Frame(0x37, {0x01, 0x00}), Text("gate b")},
        {"8004 list entry 0", 8004, {Frame(0x37), Frame(0x37, list)}, Frame(0x38, {0x00, 0x00}), Text("gate a")},
        {"1102 list cleared", 1102, {Frame(0x36, list), Frame(0x36)}, Frame(0x37, {0x00, 0x00}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::RecorderSimulator recorder(c.model);
        const uint64_t at = Wake(recorder);
        // Every write must be answered with at least a complete empty frame of nine bytes. Byte 4,
        // the command, must be the request's with bit 7 set, so 0x02 is answered by 0x82. A
        // failing size check stops the case before byte 4 is read.
        for (const Bytes& write : c.writes) {
            const Bytes reply = Ask(recorder, write, at);
            ASSERT_GE(reply.size(), 9u) << "write unanswered";
            EXPECT_EQ(reply[4], write[4] ^ 0x80);
        }
        // The read uses the same at as the writes, so in the clock case no time elapses between
        // write and read and the seconds match exactly.
        EXPECT_EQ(Ask(recorder, c.read, at), Frame(c.read[4] ^ 0x80, c.payload));
    }
}

// A write a model takes without asking back, and what the state keeps of it.
using SettingsCheck = std::function<void(const sim::RecorderSettings&)>;
// For settings that no request reads back. The frames are sent in order to a woken recorder of
// model, and check then inspects the recorder's settings. check runs the assertions itself, so a
// failure is reported under the case's trace.
struct Write {
    const char* what;
    int model;
    std::vector<Bytes> frames;
    SettingsCheck check;
};

// Host and port arrive in different shapes per model. 1001 sends one text of two quoted strings,
// 3002 sends zero-padded fixed fields and a zero-ended domain, and 8004 sends bare texts. All of
// them land in serverHost, serverPort and domainName, with the port parsed to a number. The 1101
// domain frame leads with a length of 4 that counts the terminating zero.
std::vector<Write> ServerWrites() {
    return {
        {"1001 server address", 1001, {Frame(0x09, Text("\"gw.example\"\"8080\""))},
         [](const sim::RecorderSettings& s) {
             EXPECT_EQ(s.State().serverHost, "gw.example");
             EXPECT_EQ(s.State().serverPort, 8080);
         }},
        {"1101 domain name", 1101, {Frame(0x19, Cat({{4}, Text("dns"), {0}}))},
         [](const sim::RecorderSettings& s) { EXPECT_EQ(s.State().domainName, "dns"); }},
        {"3002 host, port, domain", 3002,
         {Frame(0x22, Padded("10.0.0.1", 20)), Frame(0x23, Padded("9000", 5)), Frame(0x26, Cat({Text("d.cn"), {0}}))},
         [](const sim::RecorderSettings& s) {
             EXPECT_EQ(s.State().serverHost, "10.0.0.1");
             EXPECT_EQ(s.State().serverPort, 9000);
             EXPECT_EQ(s.State().domainName, "d.cn");
         }},
        {"8004 host, port, domain", 8004, {Frame(0x20, Text("h")), Frame(0x21, Text("81")), Frame(0x22, Text("d"))},
         [](const sim::RecorderSettings& s) {
             EXPECT_EQ(s.State().serverHost, "h");
             EXPECT_EQ(s.State().serverPort, 81);
             EXPECT_EQ(s.State().domainName, "d");
         }},
    };
}

// Each command byte fills one slot of dialFields. For 1101, 0x29, 0x39 and 0x69 land in slots 0, 1
// and 4; for 8004, 0x23 and 0x26 land in slots 0 and 3; for 8001, 0x30 and 0x34 land in slots 0
// and 4. Zero padding is dropped, and a field of all 0xFF bytes is kept as an empty string.
std::vector<Write> DialUpWrites() {
    return {
        {"1101 dial-up fields, FF for absent", 1101,
         {Frame(0x29, Padded("cmnet", 30)), Frame(0x39, Padded("user", 20)), Frame(0x69, Fill(20, 0xFF))},
         [](const sim::RecorderSettings& s) {
             EXPECT_EQ(s.State().dialFields[0], "cmnet");
             EXPECT_EQ(s.State().dialFields[1], "user");
             EXPECT_EQ(s.State().dialFields[4], "");
         }},
        {"8004 dial-up fields as texts", 8004, {Frame(0x23, Text("apn")), Frame(0x26, Text("1234"))},
         [](const sim::RecorderSettings& s) {
             EXPECT_EQ(s.State().dialFields[0], "apn");
             EXPECT_EQ(s.State().dialFields[3], "1234");
         }},
        {"8001 dial-up fields", 8001, {Frame(0x30, Padded("a", 30)), Frame(0x34, Padded("0000", 20))},
         [](const sim::RecorderSettings& s) {
             EXPECT_EQ(s.State().dialFields[0], "a");
             EXPECT_EQ(s.State().dialFields[4], "0000");
         }},
    };
}

// Both telephone numbers come with a leading length byte that is not stored. In the 1002 time
// list, each pair of bytes after the first two arrives minute first and is kept as (hour, minute):
// 5, 7 becomes {7, 5} and 30, 18 becomes {18, 30}. Mode values and the GSM band text are kept
// verbatim under their command byte, quotes included.
std::vector<Write> NumberAndValueWrites() {
    return {
        {"telephone numbers", 1101, {Frame(0x99, Cat({{5}, Text("13800")})), Frame(0x09, Cat({{3}, Text("123")}))},
         [](const sim::RecorderSettings& s) {
             EXPECT_EQ(s.State().messageCentreNumber, "13800");
             EXPECT_EQ(s.State().receivingNumber, "123");
         }},
        {"1002 time list", 1002, {Frame(0x0E, {1, 0}), Frame(0x0E, {0, 0, 5, 7, 0, 12, 30, 18})},
         [](const sim::RecorderSettings& s) {
             const std::vector<std::pair<int, int>> times = {{7, 5}, {12, 0}, {18, 30}};
             EXPECT_EQ(s.State().timeList, times);
         }},
        {"mode values per command byte", 1102, {Frame(0x45, {1, 2}), Frame(0x40, {0x01, 0x2C})},
         [](const sim::RecorderSettings& s) {
             EXPECT_EQ(s.Parameter(0x45), (Bytes{1, 2}));
             EXPECT_EQ(s.Parameter(0x40), (Bytes{0x01, 0x2C}));
         }},
        {"GSM band", 2001, {Frame(0x41, Text("\"PGSM_MODE\""))},
         [](const sim::RecorderSettings& s) { EXPECT_EQ(s.Parameter(0x41), Text("\"PGSM_MODE\"")); }},
    };
}

// The clock, on each model's own command byte.
std::vector<Write> ClockWrites() {
    // One check shared by all four clock cases: whichever command byte a model uses, the seven BCD
    // bytes must decode to kFields2024.
    const SettingsCheck check = [](const sim::RecorderSettings& s) { EXPECT_EQ(s.Clock(), kFields2024); };
    return {
        {"1001 clock on 1", 1001, {Frame(0x01, kClock2024)}, check},
        {"2002 clock on 5", 2002, {Frame(0x05, kClock2024)}, check},
        {"3001 clock on 0x0C", 3001, {Frame(0x0C, kClock2024)}, check},
        {"8002 clock on 1", 8002, {Frame(0x01, kClock2024)}, check},
    };
}

// What no request reads back, checked on the recorder's state.
TEST(RecorderSettingsTest, WritesWithoutAQueryLandInTheState) {
    // Each entry is a function that builds its list of cases afresh. The loops run all four lists
    // under one test, each case with its own recorder.
    for (const auto writes : {ServerWrites, DialUpWrites, NumberAndValueWrites, ClockWrites}) {
        for (const Write& w : writes()) {
            SCOPED_TRACE(w.what);
            sim::RecorderSimulator recorder(w.model);
            const uint64_t at = Wake(recorder);
            // Each frame must be answered, though the reply's content is not looked at; the state
            // check afterwards is what matters here.
            for (const Bytes& frame : w.frames) EXPECT_FALSE(Ask(recorder, frame, at).empty());
            // Settings() is read after the last frame, so the check sees the combined effect of
            // all the case's frames, for example host, port and domain together.
            w.check(recorder.Settings());
        }
    }
}

TEST(RecorderSettingsTest, TheClockRunsOnVirtualTimeUnlessFixed) {
    sim::RecorderSimulator recorder(8004);
    // Clock times are virtual microseconds. Before any write, 8004 reads 2026-06-12 08:00:00 at
    // time 0 and 08:01:30 at 90 s. A read request at 16 hours rolls over midnight to 00:00:00 on
    // the 13th, returned as binary bytes, seconds first.
    EXPECT_EQ(recorder.Settings().ClockAt(0), (sim::ClockFields{2026, 6, 12, 8, 0, 0}));
    EXPECT_EQ(recorder.Settings().ClockAt(90 * 1000000ull), (sim::ClockFields{2026, 6, 12, 8, 1, 30}));
    // Read by the recorder at the time of the request.
    EXPECT_EQ(PayloadOf(Ask(recorder, Frame(0x19), 16 * 3600 * 1000000ull)), (Bytes{0, 0, 0, 13, 6, 26}));

    // Set at 10 s, it runs on from there.
    ASSERT_FALSE(Ask(recorder, Frame(0x19, kClock2024), 10 * 1000000ull).empty());
    // The write at 10 s set 09:05:07, so at 70 s, 60 s later, the clock reads 09:06:07.
    EXPECT_EQ(recorder.Settings().ClockAt(70 * 1000000ull), (sim::ClockFields{2024, 3, 15, 9, 6, 7}));

    // FixClock accepts 29 February 2024 as a leap day and stops the clock, so at 500 s it still
    // reads the fixed time.
    ASSERT_TRUE(recorder.Settings().FixClock({2024, 2, 29, 23, 59, 59}));
    EXPECT_EQ(recorder.Settings().ClockAt(500 * 1000000ull), (sim::ClockFields{2024, 2, 29, 23, 59, 59}));
    // 29 February 2023 is refused with false, and the fixed time stays as it was.
    EXPECT_FALSE(recorder.Settings().FixClock({2023, 2, 29, 0, 0, 0}));
    EXPECT_EQ(recorder.Settings().Clock(), (sim::ClockFields{2024, 2, 29, 23, 59, 59}));
}

TEST(RecorderSettingsTest, AnImpossibleTimeIsIgnoredAndUnanswered) {
    const Bytes bad[] = {
        {0x00, 0x00, 0x00, 0x31, 0x00, 0x06, 0x24},  // 31 June
        {0x00, 0x60, 0x00, 0x01, 0x00, 0x01, 0x24},  // minute 60
        {0x00, 0x00, 0x00, 0x1A, 0x00, 0x01, 0x24},  // not a BCD digit
        {0x00, 0x00, 0x00, 0x29, 0x00, 0x02, 0x23},  // 29 February 2023
    };
    // Each bad payload goes to a 1101 whose clock is fixed first, so any change would show. The
    // frame must get no reply at all, and Clock() must still equal kFields2024.
    for (const Bytes& payload : bad) {
        sim::RecorderSimulator recorder(1101);
        ASSERT_TRUE(recorder.Settings().FixClock(kFields2024));
        EXPECT_TRUE(Ask(recorder, Frame(0x01, payload), 0).empty());
        EXPECT_EQ(recorder.Settings().Clock(), kFields2024);
    }
}

// The longest values still come back within what the bridge reads for them.
TEST(RecorderSettingsTest, RepliesFitTheReadersBuffers) {
    // readLength is the largest reply, framing included, that the bridge reads for that request;
    // the reply must not be longer.
    struct Case {
        const char* what;
        int model;
        std::vector<Bytes> writes;
        Bytes read;
        size_t readLength;
    };
    // The 3001 reply is "1234:", 13 letters and ":", which is 19 payload bytes plus 9 framing
    // bytes, or 28 within 29. 8001's 2 number bytes and 11 digits make exactly 22, and a 7-byte
    // clock echo makes exactly 16. Where a value is longer than its read, as with the 60-character
    // entry against 36 bytes or the 1024-byte test command, the reply payload must come back
    // shorter than the value.
    const Case cases[] = {
        {"3001 number and 13-character name", 3001, {Frame(0x21, Text("ABCDEFGHIJKLM"))}, Frame(0x01), 29},
        {"8001 number", 8001, {}, Frame(0x02), 22},
        {"1103 parameter 49 after 50 characters", 1103, {Frame(0x30, Fill(50, 'x'))}, Frame(0x31), 64},
        {"1102 list entry of 60 characters", 1102, {Frame(0x36, Cat({{0, 0}, Fill(60, 'y')}))},
         Frame(0x37, {0, 0}), 36},
        {"1107 test command of 1024 bytes", 1107, {}, Frame(0x09, Fill(1024, 0x5A)), 1024},
        {"1101 clock in a 16-byte read", 1101, {}, Frame(0x01, kClock2024), 16},
        {"1001 access point in an 11-byte read", 1001, {}, Frame(0x29, Padded("cmnet", 30)), 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::RecorderSimulator recorder(c.model);
        // Writes are sent without Wake and their replies are not checked; the cases only bound the
        // read's reply.
        for (const Bytes& write : c.writes) Ask(recorder, write, 0);
        const Bytes reply = Ask(recorder, c.read, 0);
        ASSERT_GE(reply.size(), 9u);
        EXPECT_LE(reply.size(), c.readLength);
        // Rebuilding a frame from the reply's own payload must give the reply back, so a shortened
        // payload still comes with matching header and trailing bytes.
        EXPECT_EQ(reply, Frame(c.read[4] ^ 0x80, PayloadOf(reply)));  // well formed
    }
}

// 1107's barback id inside the raw test command: the read and the write are
// answered in the recorder's envelope; anything else stays an echo.
TEST(RecorderSettingsTest, Model1107BarbackIdReadAndWritten) {
    // The raw test-command payloads. The write carries the id 12, 5, 34 as the bytes 0x0C, 0x05,
    // 0x22, just before its check byte.
    const Bytes read = {0x5A, 0x26, 0x00, 0x01, 0x02, 0x7F};
    const Bytes write = {0x5A, 0x26, 0x00, 0x04, 0x01, 0x0C, 0x05, 0x22, 0x52};  // 120534
    sim::RecorderSimulator recorder(1107);
    // Not an echo: the preset id 12, 34, 56 comes back in the recorder's own envelope inside an
    // 0x89 frame.
    EXPECT_EQ(Ask(recorder, Frame(0x09, read), 0),
              Frame(0x89, {0xA5, 0x62, 0x00, 0x05, 12, 34, 56, 0x90, 0x00, 0x44}));  // the preset 123456
    // Once the write is acknowledged, the state and a second read both show 12, 5, 34, and
    // Describe prints it as the six digits 120534.
    EXPECT_EQ(Ask(recorder, Frame(0x09, write), 0), Frame(0x89, {0xA5, 0x62, 0x00, 0x02, 0x90, 0x00, 0x55}));
    EXPECT_EQ((recorder.Settings().State().barbackId), (std::array<uint8_t, 3>{12, 5, 34}));
    EXPECT_EQ(Ask(recorder, Frame(0x09, read), 0),
              Frame(0x89, {0xA5, 0x62, 0x00, 0x05, 12, 5, 34, 0x90, 0x00, 0x79}));
    EXPECT_NE(recorder.Describe().find("barback id: 120534"), std::string::npos);

    // Not a barback request: a wrong check byte, length field or command,
    // or the envelope on a plain 8004, which has no test command at all.
    const Bytes notTaken[] = {
        {0x5A, 0x26, 0x00, 0x01, 0x02, 0x7E},
        {0x5A, 0x26, 0x00, 0x02, 0x02, 0x7C},
        {0x5A, 0x26, 0x00, 0x01, 0x03, 0x7E},
        {0x5A, 0x26, 0x00, 0x04, 0x01, 0x0C, 0x05, 0x22, 0x53},
    };
    // Each payload differs from a valid request in one byte, so it is echoed unchanged like any
    // other test command, and the stored id stays as written.
    for (const Bytes& payload : notTaken) {
        EXPECT_EQ(Ask(recorder, Frame(0x09, payload), 0), Frame(0x89, payload));
    }
    EXPECT_EQ((recorder.Settings().State().barbackId), (std::array<uint8_t, 3>{12, 5, 34}));
    sim::RecorderSimulator plain(8004);
    // 8004 has no test command, so even a well-formed barback read gets no reply.
    EXPECT_TRUE(Ask(plain, Frame(0x09, read), 0).empty());
}

TEST(RecorderSettingsTest, Model8004ListsComeDownBlockByBlock) {
    sim::RecorderSimulator recorder(8004);
    const Bytes first = {0x11, 0x22, 0x33, 0x44, 0xFF, 0xFF, 0xFF, 0xFF};
    const Bytes second = {0x55, 0x66, 0x77, 0x88};
    // List 62 is asked for with 0x3E, and the first reply gives the block count 2, low byte first.
    // Each 0x00 then fetches the next block, prefixed by its index, and 0xFF repeats the last
    // block sent. Every block reply carries 0xBE, the list's own reply command. After the last
    // block, one more 0x00 is the final acknowledgement and gets nothing, as does any later 0x00.
    recorder.Settings().SetList(62, {first, second});
    EXPECT_EQ(Ask(recorder, Frame(0x3E), 0), Frame(0xBE, {2, 0}));
    EXPECT_EQ(Ask(recorder, Frame(0x00), 0), Frame(0xBE, Cat({{0, 0}, first})));
    EXPECT_EQ(Ask(recorder, Frame(0xFF), 0), Frame(0xBE, Cat({{0, 0}, first})));  // repeated
    EXPECT_EQ(Ask(recorder, Frame(0x00), 0), Frame(0xBE, Cat({{1, 0}, second})));
    EXPECT_TRUE(Ask(recorder, Frame(0x00), 0).empty());  // the final acknowledgement
    EXPECT_TRUE(Ask(recorder, Frame(0x00), 0).empty());

    // List 63 was never set, so it reports zero blocks, and the following 0x00 has nothing to
    // fetch.
    EXPECT_EQ(Ask(recorder, Frame(0x3F), 0), Frame(0xBF, {0, 0}));  // parameter 63: empty
    EXPECT_TRUE(Ask(recorder, Frame(0x00), 0).empty());
    sim::RecorderSimulator other(1103);
    // The block-wise lists belong to 8004; a 1103 does not answer 0x3E.
    EXPECT_TRUE(Ask(other, Frame(0x3E), 0).empty());
}

// The recorder's faults hit settings replies as they hit record replies.
TEST(RecorderSettingsTest, FaultsApplyToSettingsReplies) {
    // Each named fault is applied to a 1101 before a message-centre number write. silent sends
    // nothing yet stores the number, while drop sends nothing and leaves the number empty.
    // wrongcmd answers with 0x99 where 0x8E is expected, and late holds the first byte back at
    // least 1.5 s.
    struct Case {
        const char* fault;
        Bytes reply;          // to the message-centre number, empty: none
        uint64_t dueMicros;   // of the first reply byte, at least
        bool stateChanged;
    };
    const Bytes centre = Cat({{2}, Text("10")});
    // In an empty-payload frame, byte 5 is the first of the four bytes after the command; the
    // corrupt fault must flip exactly that byte with 0x5A.
    Bytes corrupt = Frame(0x8E);
    corrupt[5] ^= 0x5A;
    const Case cases[] = {
        {"silent", {}, 0, true},
        {"wrongcmd", Frame(0x99), 0, true},
        {"corrupt", corrupt, 0, true},
        {"late", Frame(0x8E), 1500 * 1000, true},
        {"drop", {}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        sim::RecorderSimulator recorder(1101);
        ASSERT_TRUE(sim::ApplyFault(recorder.Faults(), c.fault));
        const Bytes request = Frame(0x99, centre);
        // Receive is called directly at time 0, so the reply stays queued and is read through
        // HasPending and TakeNext.
        recorder.Receive(request.data(), request.size(), 0);
        // Only late sets dueMicros; for the other faults the due time is not checked.
        if (c.dueMicros) {
            ASSERT_TRUE(recorder.HasPending());
            EXPECT_GE(recorder.NextDueMicros(), c.dueMicros);
        }
        Bytes reply;
        while (recorder.HasPending()) reply.push_back(recorder.TakeNext());
        EXPECT_EQ(reply, c.reply);
        EXPECT_EQ(recorder.Settings().State().messageCentreNumber, c.stateChanged ? "10" : "");
    }
}

TEST(RecorderSettingsTest, ASleepingRecorderIgnoresSettingsFrames) {
    // This 2002 is never woken, so the 0x01 frame carrying the number 7 gets no reply, and
    // terminalNumber keeps the preset 1234.
    sim::RecorderSimulator recorder(2002);
    EXPECT_TRUE(Ask(recorder, Frame(0x01, {0, 0, 0, 7}), 0).empty());
    EXPECT_EQ(recorder.Settings().State().terminalNumber, 1234);
}

}  // namespace
