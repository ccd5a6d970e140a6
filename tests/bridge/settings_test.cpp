// The settings methods frame by frame: what each model is sent and how its
// replies are read, against scripted replies on the serial cable (serial
// models) or on the USB library stand-ins (USB models), on a fake clock.
#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "bridge/link/frame.h"
#include "tests/bridge/scripted_bench.h"

namespace {

using testing_support::Bench;
using Bytes = std::vector<uint8_t>;
using testing_support::Frame;
using testing_support::Text;

TEST(GetTermno, TextPerModel) {
    struct Case {
        int etype;
        uint8_t command;
        Bytes payload;  // of the reply
        std::string text;
    };
    const Case cases[] = {
        {1001, 3, {0x78, 0x56, 0, 0}, "5678"},                      // BCD digits of byte 6, then byte 5
        {1101, 3, {0x00, 0xBC, 0x61, 0x4E}, "12345678"},            // big-endian, eight digits
        {1103, 3, {0x80, 0x00, 0x00, 0x01}, "00000000"},            // negative values give 0
        {2002, 2, {0x00, 0x00, 0x30, 0x39}, "012345"},              // six digits
        {8004, 2, {0x00, 0x00, 0x30, 0x39}, "00012345"},
        {2001, 2, {0x2E, 0x16}, "5678"},                            // little-endian, four digits
        {8001, 2, Text("..ABCDEFGHIJK"), "ABCDEFGHIJK"},            // eleven characters from byte 7
        {3001, 1, Text("0012:ABC:rest"), "0012:ABC"},               // up to the second ':'
        {3001, 1, Text("0012ABC"), "0012ABC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.etype);
        Bench bench(c.etype);
        bench.Answer(static_cast<uint8_t>(c.command ^ 0x80), c.payload);
        EXPECT_EQ(bench.gate->GetTermno(), c.text);
        ASSERT_EQ(bench.Sent().size(), 1u);
        EXPECT_EQ(bench.Sent()[0], Frame(c.command, {}));
    }
}

TEST(GetTermno, FailuresAndLyingLengthFields) {
    Bench silent(1101);
    EXPECT_EQ(silent.gate->GetTermno(), "");
    EXPECT_EQ(silent.Sent().size(), 3u);  // three tries

    // A reply whose length field claims far more than came is read only as far as it came.
    Bench lying(3001);
    Bytes reply = Frame(0x81, Text("12:AB"));
    reply[2] = 0xFF;  // the sum does not cover the length field: it still checks
    reply[3] = 0xFF;
    lying.Answer(reply);
    EXPECT_EQ(lying.gate->GetTermno(), "12:AB");
}

TEST(SetTermno, FramePerModel) {
    struct Case {
        int etype;
        std::string text;
        std::vector<Bytes> frames;
        long result;
    };
    const Case cases[] = {
        {1001, "5678", {Frame(2, {0x78, 0x56})}, 11},
        {2001, "5678", {Frame(1, {0x2E, 0x16})}, 11},
        {1101, "5678", {Frame(2, {0x00, 0x00, 0x16, 0x2E})}, 13},
        {2002, "5678", {Frame(1, {0x00, 0x00, 0x16, 0x2E})}, 13},
        {1107, "12345678", {Frame(1, {0x00, 0xBC, 0x61, 0x4E})}, 13},
        {3001, "12:ABC", {Frame(0x20, Text("0012")), Frame(0x21, {'A', 'B', 'C', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}, 9},
        {1001, "0012", {Frame(2, {0x12, 0x00})}, 11},                // leading zeros are the same number
        {2001, "65535", {Frame(1, {0xFF, 0xFF})}, 11},
        {1101, "2147483647", {Frame(2, {0x7F, 0xFF, 0xFF, 0xFF})}, 13},
        {1101, "00012345678", {Frame(2, {0x00, 0xBC, 0x61, 0x4E})}, 13},
        {3001, "0012", {Frame(0x20, Text("0012")), Frame(0x21, Bytes(13, 0))}, 9},  // no name
        {3001, "9999:ABCDEFGHIJKLM", {Frame(0x20, Text("9999")), Frame(0x21, Text("ABCDEFGHIJKLM"))}, 9},
        {3001, "1:AB CD", {Frame(0x20, Text("0001")), Frame(0x21, {'A', 'B', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}, 9},
        // Refused unsent: not decimal digits, empty, blanks, a sign, or wider
        // than the recorder's field (four BCD digits, 16 bits, 2^31 - 1,
        // four characters and a 13-byte name).
        {1001, "12345", {}, -1006},
        {1001, "-5", {}, -1006},
        {1001, "abc", {}, -1006},
        {1001, "", {}, -1006},
        {1001, " 12", {}, -1006},
        {1001, "12 ", {}, -1006},
        {1001, "   ", {}, -1006},
        {1001, "12a", {}, -1006},
        {2001, "", {}, -1006},
        {2001, "70000", {}, -1006},
        {2001, "65536", {}, -1006},
        {1101, "99999999999", {}, -1006},
        {1101, "2147483648", {}, -1006},
        {1101, "+5", {}, -1006},
        {2002, "-1", {}, -1006},
        {1107, "abc", {}, -1006},
        {3001, "12345:AB", {}, -1006},
        {3001, "abc:AB", {}, -1006},
        {3001, ":AB", {}, -1006},
        {3001, "", {}, -1006},
        {3001, "12:ABCDEFGHIJKLMN", {}, -1006},  // a 14-byte name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.etype) + " " + c.text);
        Bench bench(c.etype);
        for (const Bytes& frame : c.frames) {
            const uint8_t command = frame[4];
            bench.Answer(Frame(static_cast<uint8_t>(command ^ 0x80), Bytes(static_cast<size_t>(c.result - 9), 0)));
        }
        EXPECT_EQ(bench.gate->SetTermno(c.text), c.result);
        EXPECT_EQ(bench.Sent(), c.frames);
    }
}

TEST(SetTermno, TwoFrameModelStopsWhenTheNumberIsNotTaken) {
    Bench bench(8002);
    EXPECT_EQ(bench.gate->SetTermno("7:NAME"), -3001);
    ASSERT_EQ(bench.Sent().size(), 3u);  // three tries of the number frame, no name frame
    EXPECT_EQ(bench.Sent()[0][4], 0x20);
}

TEST(SetTermno, ARecorderOpenedAs20012002KeepsTheLastFourDigits) {
    for (const auto& [text, payload] : std::vector<std::pair<std::string, Bytes>>{{"1235678", {0x2E, 0x16}}, {"56", {0x38, 0x00}}}) {
        Bench bench(20012002);  // answers the plain greeting: a 2001
        ASSERT_EQ(bench.gate->CurrentModel(), 2001);
        bench.Answer(0x81, {0, 0});
        bench.gate->SetTermno(text);
        ASSERT_EQ(bench.Sent().size(), 1u);
        EXPECT_EQ(bench.Sent()[0], Frame(1, payload)) << text;
    }
    // The whole text must be digits, not just its last four.
    for (const char* text : {"abc1234", "12 5678", ""}) {
        Bench bench(20012002);
        EXPECT_EQ(bench.gate->SetTermno(text), -1006) << text;
        EXPECT_TRUE(bench.Sent().empty()) << text;
    }
}

TEST(SetDateTime, ClockCommandPerModelAndFieldsInBcd) {
    const Bytes payload = {0x07, 0x05, 0x09, 0x15, 0x00, 0x03, 0x24};  // 2024-03-15 09:05:07, seconds first
    for (const auto& [etype, command] : std::vector<std::pair<int, uint8_t>>{
             {1001, 1}, {1101, 1}, {2001, 5}, {2002, 5}, {3002, 0x0C}, {8004, 0x19}, {8001, 1}}) {
        SCOPED_TRACE(etype);
        Bench bench(etype);
        bench.Answer(static_cast<uint8_t>(command ^ 0x80), {});
        EXPECT_EQ(bench.gate->SetDateTime(2024, 3, 15, 9, 5, 7), 9);
        ASSERT_EQ(bench.Sent().size(), 1u);
        EXPECT_EQ(bench.Sent()[0], Frame(command, payload));
    }
    // Only a real date and time of 2000-2099 (the frame carries the year
    // mod 100) is sent; anything else is refused unsent.
    struct Case {
        std::vector<long> fields;
        Bytes payload;  // empty: refused
    };
    const Case cases[] = {
        {{2024, 2, 29, 23, 59, 59}, {0x59, 0x59, 0x23, 0x29, 0x00, 0x02, 0x24}},  // a leap day
        {{2000, 2, 29, 0, 0, 0}, {0x00, 0x00, 0x00, 0x29, 0x00, 0x02, 0x00}},     // 2000 is a leap year
        {{2099, 12, 31, 23, 59, 59}, {0x59, 0x59, 0x23, 0x31, 0x00, 0x12, 0x99}},
        {{2024, 3, 15, 9, 5, 120}, {}},
        {{2024, 3, 15, -1, 5, 7}, {}},
        {{2024, 100, 1, 0, 0, 0}, {}},
        {{2024, 13, 32, 25, 61, 61}, {}},
        {{2024, 2, 30, 0, 0, 0}, {}},
        {{2023, 2, 29, 0, 0, 0}, {}},  // not a leap year
        {{2100, 2, 29, 0, 0, 0}, {}},
        {{2024, 4, 31, 0, 0, 0}, {}},
        {{2024, 0, 1, 0, 0, 0}, {}},
        {{2024, 1, 0, 0, 0, 0}, {}},
        {{2024, 1, 1, 24, 0, 0}, {}},
        {{2024, 1, 1, 0, 60, 0}, {}},
        {{2024, 1, 1, 0, 0, 60}, {}},
        {{2024, 1, 1, 0, 0, -1}, {}},
        {{1999, 12, 31, 0, 0, 0}, {}},
        {{2100, 1, 1, 0, 0, 0}, {}},
        {{24, 3, 15, 9, 5, 7}, {}},  // a two-digit year is not a year of the range
        {{-2024, 3, 15, 9, 5, 7}, {}},
    };
    for (const Case& c : cases) {
        const std::vector<long>& f = c.fields;
        SCOPED_TRACE(testing::PrintToString(f));
        Bench bench(1101);
        if (!c.payload.empty()) bench.Answer(0x81, {});
        EXPECT_EQ(bench.gate->SetDateTime(f[0], f[1], f[2], f[3], f[4], f[5]), c.payload.empty() ? -1006 : 9);
        EXPECT_EQ(bench.Sent(), c.payload.empty() ? std::vector<Bytes>{} : std::vector<Bytes>{Frame(1, c.payload)});
    }
}

TEST(SetModel, FramesByModelAndMode) {
    struct Case {
        int etype;
        long imodel;
        long shuttime;
        Bytes frame;  // empty: nothing is sent
        long result;
    };
    const Case cases[] = {
        {3001, 0, 4000, {}, -1006},                                   // 0-3600 only
        {3001, 0, 3600, Frame(0x24, {0x10, 0x0E}), 9},
        {8002, 1, 18, {}, -1006},                                      // 1-17 only
        {2002, 3, 0, Frame(0x3A, {0xC8, 0x00}), 10},                  // outside 1-1000: 200
        {2002, 3, 500, Frame(0x3A, {0xF4, 0x01}), 10},
        {2002, 58, 0x1234, Frame(0x3A, {0x34, 0x12}), 10},
        {2002, 60, 5, Frame(0x3C, {1}), 10},
        {2002, 7, 9, Frame(62, {9}), 10},                             // 55 + k
        {1101, 36, 0x02, Frame(0x24, {36, 0x02}), 11},
        {1101, 0xFFF1, 7, Frame(0x23, {0xF1, 7}), 11},
        {1101, 5, 7, Frame(0x22, {5, 7}), 11},
        {1102, 69, 0x0102, Frame(0x45, {0x01, 0x02}), 11},
        {1103, 37, 3, Frame(37, {3}), 10},
        {2001, 5, 0, Frame(0x21, {}), 11},
        {2001, 80, 3, Frame(0x50, {3}), 11},
        {2001, 16, 0, Frame(0x22, {}), 11},
        {8003, 0, 0, Frame(0x11, {}), 9},
        {8004, 13, 0x0102, Frame(13, {0x02, 0x01}), 10},
        {8004, 0xFFFF0, 0x1234, Frame(0x09, {0x12, 0x34}), 9},
        {1101, 0xFFFF0, 0x1234, Frame(0x40, {0x12, 0x34}), 9},
        {1001, 255, 1, Frame(0x41, Text("\"PGSM_MODE\"")), 9},
        {1001, 255, 9, Frame(0x41, {}), 9},                            // an unknown band: no text
        {1002, 5, 5, {}, 0},                                           // nothing for 1002
        {8004, 1, 5, {}, 0},
        // Each value must fit its payload: one byte, two bytes, and a command
        // byte taken from the mode value; else refused unsent.
        {8004, 12, 255, Frame(12, {0xFF}), 10},
        {8004, 12, 0, Frame(12, {0x00}), 10},
        {8004, 12, 300, {}, -1006},
        {8004, 12, -1, {}, -1006},
        {8004, 13, 0xFFFF, Frame(13, {0xFF, 0xFF}), 10},
        {8004, 13, 0x10000, {}, -1006},
        {8004, 13, -1, {}, -1006},
        {8004, 0xFFFF0, 0x10000, {}, -1006},
        {1101, 36, 0x0102, {}, -1006},                                 // the byte after the mode value
        {1101, 5, -1, {}, -1006},
        {1102, 69, 0x10000, {}, -1006},
        {2001, 80, 256, {}, -1006},
        {2002, 200, 1, Frame(255, {1}), 10},                           // 55 + 200: the last command byte
        {2002, 201, 1, {}, -1006},
        {2002, -56, 1, {}, -1006},
        {2002, 7, 256, {}, -1006},
        {3001, 0, -1, {}, -1006},                                      // the table's own range
        {3001, 1, 0, {}, -1006},
        {2001, 5, 99999, Frame(0x21, {}), 11},                         // no payload: any value
        {2002, 3, 99999, Frame(0x3A, {0xC8, 0x00}), 10},               // clamped by design
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.etype) + " mode " + std::to_string(c.imodel));
        Bench bench(c.etype);
        if (!c.frame.empty()) {
            const uint8_t command = c.frame[4];
            const uint8_t expected = c.imodel == 255 ? 0xC1 : static_cast<uint8_t>(command ^ 0x80);
            bench.Answer(Frame(expected, Bytes(static_cast<size_t>(c.result - 9), 0)));
        }
        EXPECT_EQ(bench.gate->SetModel(c.imodel, c.shuttime), c.result);
        EXPECT_EQ(bench.Sent(), c.frame.empty() ? std::vector<Bytes>{} : std::vector<Bytes>{c.frame});
    }
}

TEST(SetModel, RetriesAndReadBack) {
    // The 1101-1103 mode frames and the band: five tries, 100 ms after each
    // (and, once a try sent right after the open reply went unanswered, the
    // 50 ms the link keeps before every request).
    Bench modes(1101);
    EXPECT_EQ(modes.gate->SetModel(5, 7), -3001);
    EXPECT_EQ(modes.Sent().size(), 5u);
    EXPECT_EQ(modes.Sleeps(), (std::vector<uint32_t>{100, 50, 100, 50, 100, 50, 100, 50, 100}));

    // 2002's mode 2 answers with the value it holds.
    Bench readBack(2002);
    readBack.Answer(0x80 ^ 57, {42});
    EXPECT_EQ(readBack.gate->SetModel(2, 42), 42);
}

TEST(TestCommand, OnlyARecorderOpenedAs1107) {
    Bench bench(1107);
    bench.Answer(0x89, {0xAB, 0x0C, 0xD0});
    EXPECT_EQ(bench.gate->TestCommand("1 0A FF"), "AB 0C D0 ");
    EXPECT_EQ(bench.Sent().back(), Frame(0x09, {0x01, 0x0A, 0xFF}));
    bench.Answer(0x89, {});
    EXPECT_EQ(bench.gate->TestCommand("  a  0 "), "");  // no payload in the reply
    EXPECT_EQ(bench.Sent().back(), Frame(0x09, {0x0A, 0x00}));

    // A token that is not one or two hex digits, or more bytes than the
    // reply can hold, refuses the call: "" and nothing sent.
    std::string tooMany;
    for (int i = 0; i < 1025; ++i) tooMany += "00 ";
    for (const std::string& command : {std::string("ZZ 123 g"), std::string("123"), std::string("0x1"),
                                      std::string("-1"), std::string("1 G"), std::string("01\t02"), tooMany}) {
        Bench refused(1107);
        refused.Answer(0x89, {0xAB});
        EXPECT_EQ(refused.gate->TestCommand(command), "") << command.substr(0, 20);
        EXPECT_TRUE(refused.Sent().empty()) << command.substr(0, 20);
    }

    Bench other(8004);
    EXPECT_EQ(other.gate->TestCommand("01"), "");
    EXPECT_TRUE(other.Sent().empty());
}

TEST(SetDomain, ServerAddressPerModel) {
    struct Case {
        int etype;
        std::string dns;
        std::string domain;
        long port;
        std::vector<Bytes> frames;
        long result;
    };
    Bytes host3001 = Text("example.org");
    host3001.resize(20, 0);
    const Case cases[] = {
        // An empty dns: only the address, from the domain text.
        {3001, "", "example.org", 8080, {Frame(0x22, host3001), Frame(0x23, {'8', '0', '8', '0', 0})}, 11},
        {1101, "", "h", 80, {Frame(0x09, Text("\"h\"\"80\""))}, 9},
        {8004, "10.0.0.1", "d.org", 7, {Frame(0x20, Text("10.0.0.1")), Frame(0x21, Text("7")), Frame(0x22, Text("d.org"))}, 9},
        {1001, "h", "d", 1, {Frame(0x09, Text("\"h\"\"1\"")), Frame(0x19, {2, 'd', 0})}, 9},
        {2001, "h", "d", 1, {}, -1},  // no server address on this model
        {2001, "h", "d", 123456, {}, -1},
        // The fields whole, to their last byte.
        {1101, "", std::string(57, 'h'), 80, {Frame(0x09, Text("\"" + std::string(57, 'h') + "\"\"80\""))}, 9},
        {1101, "", "h", 65535, {Frame(0x09, Text("\"h\"\"65535\""))}, 9},
        {3001, "", std::string(20, 'h'), 65535, {Frame(0x22, Bytes(20, 'h')), Frame(0x23, Text("65535"))}, 11},
        {8004, std::string(63, 'h'), std::string(63, 'd'), 1,
         {Frame(0x20, Bytes(63, 'h')), Frame(0x21, Text("1")), Frame(0x22, Bytes(63, 'd'))}, 9},
        // Refused unsent: a host, port or domain name that does not fit, a
        // port outside 1-65535.
        {1101, "", std::string(72, 'h'), 80, {}, -1006},
        {1101, "", std::string(58, 'h'), 80, {}, -1006},  // 64 bytes with the quotes
        {1101, "", "h", 123456, {}, -1006},
        {1101, "", "h", 0, {}, -1006},
        {1101, "", "h", -1, {}, -1006},
        {1001, "h", std::string(64, 'd'), 80, {}, -1006},  // the domain name, checked before the address goes
        {3001, "", std::string(21, 'h'), 80, {}, -1006},
        {3001, "", std::string(72, 'h'), 80, {}, -1006},
        {3001, "", "h", 123456, {}, -1006},
        {3001, "h", std::string(64, 'd'), 80, {}, -1006},
        {8002, "", "h", 65536, {}, -1006},
        {8004, std::string(64, 'h'), "d", 80, {}, -1006},
        {8004, "h", std::string(64, 'd'), 80, {}, -1006},
        {8004, "h", "d", 0, {}, -1006},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.etype) + " " + c.dns.substr(0, 8) + " " + c.domain.substr(0, 8) + " " +
                     std::to_string(c.port));
        Bench bench(c.etype);
        for (const Bytes& frame : c.frames) bench.Answer(Frame(static_cast<uint8_t>(frame[4] ^ 0x80), {}));
        EXPECT_EQ(bench.gate->SetDomain(c.dns, c.domain, c.port), c.frames.empty() ? c.result : 9);
        EXPECT_EQ(bench.Sent(), c.frames);
    }
}

TEST(SetDialParam, StepsStopAtTheFirstFailure) {
    Bench bench(1001);
    bench.Answer(0xA9, {0, 0});  // the APN is taken, the user id never
    EXPECT_EQ(bench.gate->SetDialParam("cmnet", "user", "pass", "1", ""), -57);
    ASSERT_EQ(bench.Sent().size(), 4u);  // the APN, then three tries of the user id
    Bytes apn = Text("cmnet");
    apn.resize(30, 0);
    EXPECT_EQ(bench.Sent()[0], Frame(0x29, apn));

    Bench full(1001);
    for (uint8_t command : {0x29, 0x39, 0x49, 0x59, 0x69}) full.Answer(static_cast<uint8_t>(command ^ 0x80), {0, 0});
    EXPECT_EQ(full.gate->SetDialParam("a", "b", "c", "d", ""), 11);
    EXPECT_EQ(full.Sent().back(), Frame(0x69, Bytes(20, 0xFF)));  // an empty field: FF fill

    Bench model8004(8004);
    for (uint8_t command : {0x23, 0x24, 0x25, 0x26, 0x27}) model8004.Answer(static_cast<uint8_t>(command ^ 0x80), {0, 0});
    EXPECT_EQ(model8004.gate->SetDialParam(std::string(30, 'x'), "b", "", "d", "e"), 11);
    EXPECT_EQ(model8004.Sent()[0], Frame(0x23, Bytes(30, 'x')));  // its whole field
    EXPECT_EQ(model8004.Sent()[2], Frame(0x25, {}));              // empty: no payload
}

TEST(SetDialParam, ATextLongerThanItsFieldRefusesTheWholeCallUnsent) {
    const std::string apn = std::string(31, 'a');
    const std::string id = std::string(21, 'b');
    struct Case {
        int etype;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {8004, {std::string(40, 'x'), "b", "", "d", "e"}},
        {8004, {apn, "", "", "", ""}},
        {1001, {apn, "b", "c", "d", "e"}},
        {1001, {"a", id, "c", "d", "e"}},
        {1101, {"a", "b", id, "d", "e"}},
        {1103, {"a", "b", "c", id, "e"}},
        {8004, {"a", "b", "c", "d", id}},  // the last field: the first four are not sent either
    };
    for (const Case& c : cases) {
        Bench bench(c.etype);
        EXPECT_EQ(bench.gate->SetDialParam(c.texts[0], c.texts[1], c.texts[2], c.texts[3], c.texts[4]), -1006)
            << c.etype;
        EXPECT_TRUE(bench.Sent().empty()) << c.etype;
    }
}

TEST(PhoneNumbers, LengthBytePlusTextAndTheirReplyCommands) {
    Bench bench(1101);
    bench.Answer(0x8E, {});
    EXPECT_EQ(bench.gate->SetMsgCenterNum("13800"), 9);
    EXPECT_EQ(bench.Sent().back(), Frame(0x99, {5, '1', '3', '8', '0', '0'}));
    bench.Answer(0x89, {});
    EXPECT_EQ(bench.gate->SetReceiveNum(std::string(54, '9')), 9);
    Bytes receive = {54};
    receive.resize(55, '9');
    EXPECT_EQ(bench.Sent().back(), Frame(0x09, receive));  // the whole field
    const size_t sent = bench.Sent().size();
    EXPECT_EQ(bench.gate->SetMsgCenterNum(""), -1004);
    EXPECT_EQ(bench.gate->SetReceiveNum(""), -1004);
    // Longer than the field: refused, not cut.
    EXPECT_EQ(bench.gate->SetReceiveNum(std::string(55, '9')), -1006);
    EXPECT_EQ(bench.gate->SetMsgCenterNum(std::string(60, '9')), -1006);
    EXPECT_EQ(bench.Sent().size(), sent);
}

TEST(SetParamter, ListsTimesAndFlags) {
    // Parameter 0: cleared, then each text with its index; the count plus one,
    // 5 at most; a sixth text refuses the list (nothing sent).
    Bench list(2002);
    for (int i = 0; i < 4; ++i) list.Answer(0xB6, {});
    EXPECT_EQ(list.gate->SetParamter(0, "a,b,c"), 4);
    EXPECT_EQ(list.Sent(), (std::vector<Bytes>{Frame(0x36, {}), Frame(0x36, {0, 0, 'a'}), Frame(0x36, {1, 0, 'b'}),
                                                Frame(0x36, {2, 0, 'c'})}));
    Bench six(8004);
    for (int i = 0; i < 6; ++i) six.Answer(0xB7, {});
    EXPECT_EQ(six.gate->SetParamter(0, "1,2,3,4,5,6"), -1006);
    EXPECT_TRUE(six.Sent().empty());
    EXPECT_EQ(six.gate->SetParamter(0, "1,2,3,4,5"), 5);
    EXPECT_EQ(six.Sent().size(), 6u);

    // 1002's time list, sorted, as minute, hour pairs.
    Bench times(1002);
    times.Answer(0x8E, {});
    times.Answer(0x8E, {});
    EXPECT_EQ(times.gate->SetParamter(0, "18:30\n07:05\n12:00\n"), 3);
    EXPECT_EQ(times.Sent(), (std::vector<Bytes>{Frame(0x0E, {0x01, 0x00}),
                                                 Frame(0x0E, {0x00, 0x00, 5, 7, 0, 12, 30, 18})}));
    Bench badTime(1002);
    EXPECT_EQ(badTime.gate->SetParamter(0, "07:05\n25:00\n"), -1006);  // one bad line refuses the list
    EXPECT_EQ(badTime.gate->SetParamter(0, ""), -11);
    EXPECT_TRUE(badTime.Sent().empty());

    // The GSM flag.
    Bench gsm(8004);
    gsm.Answer(0x98, {0});
    EXPECT_EQ(gsm.gate->SetParamter(24, "gsm"), 10);
    EXPECT_EQ(gsm.Sent().back(), Frame(24, {1}));
    Bench gprs(1103);
    gprs.Answer(0x86, {0});
    EXPECT_EQ(gprs.gate->SetParamter(6, "x"), 10);
    EXPECT_EQ(gprs.Sent().back(), Frame(6, {0}));

    // Long texts take 50 characters; an empty one sends nothing.
    Bench text(1102);
    text.Answer(0x80 ^ 48, {});
    EXPECT_EQ(text.gate->SetParamter(48, std::string(50, 'x')), 9);
    EXPECT_EQ(text.Sent().back(), Frame(48, Bytes(50, 'x')));
    EXPECT_EQ(text.gate->SetParamter(50, ""), 0);
}

TEST(SetParamter, TextsLongerThanTheirFieldAreRefusedUnsent) {
    const std::string longText(51, 'x');
    struct Case {
        int etype;
        long param;
        std::string value;
    };
    const Case cases[] = {
        {1102, 48, longText},
        {1103, 50, std::string(70, 'x')},
        {8004, 52, longText},
        {2002, 0, longText},                    // the list is not even cleared
        {8004, 0, "a,b,c,d," + longText},       // the fifth text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.etype) + " param " + std::to_string(c.param));
        Bench bench(c.etype);
        EXPECT_EQ(bench.gate->SetParamter(c.param, c.value), -1006);
        EXPECT_TRUE(bench.Sent().empty());
    }
}

// 1002's time list is all or nothing: hours 0-23, minutes 0-59, in decimal
// digits, one time a line, each line ending with a line feed, 24 at most.
TEST(SetParamter, TheTimeListIsSentWholeOrRefusedUnsent) {
    std::string full;
    for (int h = 0; h < 24; ++h) full += std::to_string(h) + ":00\n";
    Bytes fullPayload = {0x00, 0x00};
    for (uint8_t h = 0; h < 24; ++h) fullPayload.insert(fullPayload.end(), {0, h});
    struct Case {
        std::string value;
        Bytes payload;  // of the second frame; empty: refused with `result`
        long result;
    };
    const Case cases[] = {
        {"23:59\n0:0\n", {0x00, 0x00, 0, 0, 59, 23}, 2},
        {" 07:05 \r\n\n\r\n12:00\r\n", {0x00, 0x00, 5, 7, 0, 12}, 2},  // blanks, CR LF, blank lines
        {full, fullPayload, 24},
        {"-5:-30\n", {}, -1006},
        {"24:60\n", {}, -1006},
        {"24:00\n", {}, -1006},
        {"12:60\n", {}, -1006},
        {"07:05\n-1:00\n", {}, -1006},
        {"ab:cd\n", {}, -1006},
        {"07:05\nnoon\n", {}, -1006},
        {"7\n", {}, -1006},
        {"7:\n", {}, -1006},
        {":5\n", {}, -1006},
        {"7 :5\n", {}, -1006},
        {"+7:05\n", {}, -1006},
        {"07:05\n12:00", {}, -1006},          // the last line has no line feed
        {full + "23:30\n", {}, -1006},         // 25 times
        {"\n \n", {}, 0},                      // no time at all: nothing sent, as before
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.substr(0, 30));
        Bench bench(1002);
        if (!c.payload.empty()) {
            bench.Answer(0x8E, {});
            bench.Answer(0x8E, {});
        }
        EXPECT_EQ(bench.gate->SetParamter(0, c.value), c.result);
        EXPECT_EQ(bench.Sent(), c.payload.empty() ? std::vector<Bytes>{}
                                                   : (std::vector<Bytes>{Frame(0x0E, {0x01, 0x00}),
                                                                         Frame(0x0E, c.payload)}));
    }
}

TEST(GetParamter, TextsByModelAndParameter) {
    struct Case {
        int etype;
        long param;
        Bytes payload;  // of the reply
        std::string text;
    };
    const Case cases[] = {
        {8004, 25, {0x07, 0x06, 0x05, 0x04, 0x03, 0x02}, "2002-03-04 05:06:07"},
        {8004, 27, {1}, "GSM"},
        {1103, 7, {0}, "GPRS"},
        {8004, 61, {42}, "42"},
        {8004, 58, {1, 2}, "258"},                    // length field 3: big-endian word
        {8004, 58, {7}, "7"},
        {8004, 83, {3, 4}, "3,4"},
        {8004, 20, {1, 'x', 'y'}, "1xy"},             // first character by byte 5
        {1101, 39, {0, 'x'}, "0x"},
        {1101, 61, {1, 'x'}, "5x"},
        {1101, 40, Text("plain"), "plain"},
        {1103, 104, {5, 6}, "5,6"},
        {8004, 90, Text("as is"), "as is"},
        {8004, 26, {}, "1"},                          // no payload: the flag alone (byte 5 is the sum here)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.etype) + " param " + std::to_string(c.param));
        Bench bench(c.etype);
        bench.Answer(static_cast<uint8_t>(c.param ^ 0x80), c.payload);
        EXPECT_EQ(bench.gate->GetParamter(c.param), c.text);
        EXPECT_EQ(bench.Sent().front(), Frame(static_cast<uint8_t>(c.param), {}));
    }
    Bench silent(8004);
    EXPECT_EQ(silent.gate->GetParamter(25), "-3001");
    Bench nothing(8004);
    EXPECT_EQ(nothing.gate->GetParamter(1), "");
    EXPECT_TRUE(nothing.Sent().empty());
}

TEST(GetParamter, TheParameterListEndsWithAShortReply) {
    Bench bench(8004);
    bench.Answer(0xB8, Text("abc"));
    bench.Answer(0xB8, Text("def"));
    bench.Answer(0xB8, Text("gh"));  // length field 3: the end
    EXPECT_EQ(bench.gate->GetParamter(0), "abc,def");
    EXPECT_EQ(bench.Sent()[1], Frame(0x38, {1, 0}));
}

// A recorder that never stops answering ends the list at index 65535.
TEST(GetParamter, TheParameterListHasAnEnd) {
    Bench bench(1103);
    for (int i = 0; i < 65537; ++i) bench.Answer(0xB7, Text("abc"));
    const std::string list = bench.gate->GetParamter(0);
    EXPECT_EQ(bench.Sent().size(), 65536u);
    EXPECT_EQ(list.size(), 65536u * 4 - 1);
}

TEST(GetParamter, ListDownloads) {
    Bench bench(8004);
    bench.Answer(0x80 ^ 62, {2, 0});
    bench.Answer(Frame(0x80 ^ 62, {0, 0, 0x11, 0x22, 0x33, 0x44, 0xFF, 0xFF, 0xFF, 0xFF}));
    bench.Answer(Frame(0x80 ^ 62, {1, 0, 0xAA, 0xBB, 0xCC, 0xDD}));
    EXPECT_EQ(bench.gate->GetParamter(62), "11223344\r\nAABBCCDD\r\n");
    bench.Answer(0x80 ^ 63, {1, 0});
    EXPECT_EQ(bench.gate->GetParamter(63), "\r\nreaderror");
}

}  // namespace
