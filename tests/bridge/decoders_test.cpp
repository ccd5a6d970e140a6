// Record line decoders: each decoder's lines from hand-built record blocks,
// the skip and range rules, record-size choices, and a sweep of short and
// garbage blocks under the sanitizers.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bridge/decode/decoders.h"
#include "tests/support/recorder_frame.h"

namespace {

using Bytes = std::vector<uint8_t>;
using bridge::DecodeContext;
using bridge::Decoder;

// Concatenates the parts in the order given. The tests build each record from its fields this way,
// so a field's offset in the record is the sum of the sizes of the parts before it.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Returns `times` back-to-back copies of one record, and an empty vector when `times` is zero or
// less. The record-size tests use this to give the record area an exact length, such as 48 or 60
// bytes.
Bytes Repeat(const Bytes& record, int times) {
    Bytes all;
    for (int i = 0; i < times; ++i) all.insert(all.end(), record.begin(), record.end());
    return all;
}

// Wraps records in a reply frame: the command, `filler` bytes the decoders
// skip, the records. Record blocks have two filler bytes, the 1107 page
// reply three.
Bytes Frame(const Bytes& records, uint8_t command = 0x93, int filler = 2) {
    // The `filler` zero bytes come first, so the records start right after them. In the block
    // FrameHelper checks, the count bytes 0x0E 0x00 give 14 = 1 command byte + 2 filler bytes + 11
    // record bytes. The whole block is 22 bytes, so a frame with two filler bytes adds 11 bytes to
    // its records.
    Bytes payload(static_cast<size_t>(filler), 0x00);
    payload.insert(payload.end(), records.begin(), records.end());
    return testing_support::Frame(command, payload);
}

// Decodes from a heap copy of exactly the block's size, so a read past the
// end shows under AddressSanitizer.
std::string Decode(Decoder decoder, const Bytes& block, const DecodeContext& context = {}) {
    // The copy is allocated at exactly `block.size()` bytes, with no slack. A zero size still
    // gives a pointer to hand over, and the memcpy is skipped for it.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[block.size()]);
    if (!block.empty()) std::memcpy(copy.get(), block.data(), block.size());
    std::string out;
    // Decoders append to `out` and are given the length as an int. Starting from an empty string
    // makes the result exactly the lines produced.
    decoder(copy.get(), static_cast<int>(block.size()), context, out);
    return out;
}

// One decoder case. `what` labels a failure, `records` holds only the record bytes before framing,
// and `expected` is the complete text, where an empty string means the records must give no line.
struct Case {
    const char* what;
    Bytes records;
    std::string expected;
};

// Every case is framed with the default 0x93 command and two filler bytes, and all cases share one
// context. Decoders that depend on the model or on today's date therefore get those values through
// `context`.
void ExpectLines(Decoder decoder, const std::vector<Case>& cases, const DecodeContext& context = {}) {
    for (const Case& c : cases) {
        EXPECT_EQ(Decode(decoder, Frame(c.records), context), c.expected) << c.what;
    }
}

// Builds the context that the 2001/2002 decoders read. `openedModel` selects the layout, and
// 20012002 is the value the tests use for the auto-detected form. `now` is the date the year is
// inferred from, which defaults to 15 March 2024.
DecodeContext Opened(int model, int year = 2024, int month = 3, int day = 15) {
    DecodeContext context;
    context.openedModel = model;
    context.now.year = year;
    context.now.month = month;
    context.now.day = day;
    return context;
}

// Coordinates are doubles, so they are compared as text with six decimals rather than with
// floating-point equality. For example, 116415296 millionths prints as "116.415296".
std::string Text(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6f", value);
    return buffer;
}

// Second, minute, hour, day, month, year - 2000 as plain bytes: 2024-05-20 10:30:00.
const Bytes kTime = {0x00, 0x1E, 0x0A, 0x14, 0x05, 0x18};
// Coordinates: 30.000000 and 116.415296.
const Bytes kCoord1 = {0x01, 0xC9, 0xC3, 0x80};
// Read big-endian, 0x06F05B40 = 116415296, which is 116.415296. Likewise kCoord1, 0x01C9C380 =
// 30000000, is 30.000000.
const Bytes kCoord2 = {0x06, 0xF0, 0x5B, 0x40};

// ---- Shared helpers -------------------------------------------------------

TEST(FormatEventList, Cases) {
    // Lists bits 1 to 32 in full. It is written out by hand and its length is checked at the end
    // of the test.
    const std::string all32 =
        "1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16.17.18.19.20.21.22.23.24.25.26.27.28.29.30.31.32.";
    // The same list cut at 30. With limit 30, bits 31 and 32 are not listed and only raise ALARM
    // when both are set.
    const std::string first30 = "1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16.17.18.19.20.21.22.23.24.25.26.27.28.29.30.";
    struct EventCase {
        Bytes events;
        int limit;
        std::string expected;
    };
    // Bit b of byte k is printed as 8k+b+1. For example, 0x01 in each byte gives 1, 9, 17 and 25,
    // and 0x20 in byte 3 is bit 29, which prints as "30.". Under limit 30, 0xC0 in byte 3 (bits 30
    // and 31) gives "ALARM", while either bit alone gives nothing.
    const EventCase cases[] = {
        {{0x00, 0x00, 0x00, 0xC0}, 30, "ALARM"},
        {{0x00, 0x00, 0x00, 0xC0}, 32, "31.32."},
        {{0x01, 0x01, 0x01, 0x01}, 32, "1.9.17.25."},
        {{0x05, 0x00, 0x00, 0x00}, 30, "1.3."},
        {{0x00, 0x00, 0x00, 0x00}, 30, ""},
        {{0x00, 0x00, 0x00, 0x00}, 32, ""},
        {{0x00, 0x00, 0x00, 0x40}, 30, ""},     // bit 30 alone: neither listed nor an alarm
        {{0x00, 0x00, 0x00, 0x80}, 30, ""},     // bit 31 alone
        {{0x00, 0x00, 0x00, 0x20}, 30, "30."},  // highest listed bit under limit 30
        {{0x80, 0x00, 0x00, 0x00}, 32, "8."},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 32, all32},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 30, first30 + "ALARM"},
    };
    for (const EventCase& c : cases) {
        // Byte 3 goes into the failure message because it holds the bits that limit 30 treats
        // differently.
        EXPECT_EQ(bridge::FormatEventList(c.events.data(), c.limit), c.expected)
            << "limit " << c.limit << " byte3 " << int{c.events[3]};
    }
    // Checks that the hand-written list is 9×2 + 23×3 = 87 characters long, which catches a typo
    // in the literal above.
    EXPECT_EQ(all32.size(), 87u);
}

// The value is high nibble × 10 + low nibble. Nibbles above 9 pass through unchecked: 0x1A gives
// 1×10+10 = 20, and 0xFF gives 15×10+15 = 165.
TEST(BcdValue, HighNibbleTensLowNibbleUnits) {
    EXPECT_EQ(bridge::BcdValue(0x00), 0);
    EXPECT_EQ(bridge::BcdValue(0x12), 12);
    EXPECT_EQ(bridge::BcdValue(0x59), 59);
    EXPECT_EQ(bridge::BcdValue(0x1A), 20);   // nibbles above 9 are not rejected
    EXPECT_EQ(bridge::BcdValue(0xFF), 165);
}

// The four bytes are a signed 32-bit big-endian integer in millionths. For example, 0xFFFFFFFF is
// −1, which prints as −0.000001, and 0x80000000 is −2147483648, which prints as −2147.483648.
TEST(Coordinate, SignedBigEndianMillionths) {
    const struct {
        Bytes bytes;
        const char* text;
    } cases[] = {
        {{0x06, 0xF0, 0x5B, 0x40}, "116.415296"},
        {{0xFF, 0xFF, 0xFF, 0xFF}, "-0.000001"},
        {{0x00, 0x00, 0x00, 0x01}, "0.000001"},
        {{0x01, 0x00, 0x00, 0x00}, "16.777216"},
        {{0x80, 0x00, 0x00, 0x00}, "-2147.483648"},
        {{0x7F, 0xFF, 0xFF, 0xFF}, "2147.483647"},
    };
    for (const auto& c : cases) EXPECT_EQ(Text(bridge::Coordinate(c.bytes.data())), c.text);
}

// Pins the framing helper against a literal block. This way a fault in Frame cannot hide behind a
// decoder test that uses the same helper for both input and expectation.
TEST(FrameHelper, BuildsTheSampleBlock) {
    const Bytes expected = {0xD5, 0xD5, 0x0E, 0x00, 0x93, 0x00, 0x00, 0x5A, 0x3C, 0x0A, 0x1E,
                            0x00, 0x05, 0x14, 0x12, 0x30, 0x09, 0xC4, 0x79, 0x02, 0x0D, 0x0A};
    EXPECT_EQ(Frame({0x5A, 0x3C, 0x0A, 0x1E, 0x00, 0x05, 0x14, 0x12, 0x30, 0x09, 0xC4}), expected);
}

// ---- Default layout and the 1000 series ------------------------------------

TEST(DecoderDefault, SampleBlock) {
    // This is the same 22 bytes as the expected block above, given here already framed, so the
    // default decoder is shown on a block built without the helper.
    const Bytes block = {0xD5, 0xD5, 0x0E, 0x00, 0x93, 0x00, 0x00, 0x5A, 0x3C, 0x0A, 0x1E,
                         0x00, 0x05, 0x14, 0x12, 0x30, 0x09, 0xC4, 0x79, 0x02, 0x0D, 0x0A};
    // The identifier bytes 5A 3C print low byte last as "3C5A". The time prints month, day, hour,
    // minute, second: 05, 0x14=20, 0x0A=10, 0x1E=30, 00. The value 0x09C4 = 2500 prints as 25.00,
    // in hundredths.
    EXPECT_EQ(Decode(bridge::DecoderDefault, block), "3C5A,0520103000,01020301,25.00,1\r\n");
}

TEST(DecoderDefault, Records) {
    // An 11-byte record. It is reused below to show that whole records are decoded one after
    // another and that a partial record at the end is dropped.
    const Bytes example = {0x5A, 0x3C, 0x0A, 0x1E, 0x00, 0x05, 0x14, 0x12, 0x30, 0x09, 0xC4};
    // id, hour, minute, second, month, day, nibbles, nibbles, value high, value low
    ExpectLines(bridge::DecoderDefault, {
        {"no measured value", {0x5A, 0x3C, 0x0A, 0x1E, 0x00, 0x05, 0x14, 0x12, 0x37, 0x09, 0xC4},
         "3C5A,0520103000,01020307,0,0\r\n"},
        {"value is big-endian", {0x01, 0x02, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00},
         "0201,0101000000,00000001,2.56,1\r\n"},
        {"upper limits accepted", {0x01, 0x02, 0x18, 0x3C, 0x3C, 0x0C, 0x1F, 0x00, 0xA0, 0xFF, 0xFF},
         "0201,1231246060,00001001,655.35,1\r\n"},
        {"month 0 printed", {0x5A, 0x3C, 0x0A, 0x1E, 0x00, 0x00, 0x14, 0x12, 0x30, 0x09, 0xC4},
         "3C5A,0020103000,01020301,25.00,1\r\n"},
        {"month 13", {0x5A, 0x3C, 0x0A, 0x1E, 0x00, 0x0D, 0x14, 0x12, 0x30, 0x09, 0xC4}, ""},
        {"day 32", {0x5A, 0x3C, 0x0A, 0x1E, 0x00, 0x05, 0x20, 0x12, 0x30, 0x09, 0xC4}, ""},
        {"hour 25", {0x5A, 0x3C, 0x19, 0x1E, 0x00, 0x05, 0x14, 0x12, 0x30, 0x09, 0xC4}, ""},
        {"minute 61", {0x5A, 0x3C, 0x0A, 0x3D, 0x00, 0x05, 0x14, 0x12, 0x30, 0x09, 0xC4}, ""},
        {"second 61", {0x5A, 0x3C, 0x0A, 0x1E, 0x3D, 0x05, 0x14, 0x12, 0x30, 0x09, 0xC4}, ""},
        {"two records, leftover bytes ignored", Join({example, example, {0x01, 0x02, 0x03, 0x04, 0x05}}),
         "3C5A,0520103000,01020301,25.00,1\r\n3C5A,0520103000,01020301,25.00,1\r\n"},
        {"area shorter than a record", Bytes(example.begin(), example.end() - 1), ""},
    });
}

// Records are 12 bytes long. The time prints as month, day, hour, minute, so head gives
// "05201030". When identifier A is 00 00, bytes 8–10 are read as a voltage ("365" becomes 3.65)
// instead of an event list. A record is skipped only when all of bytes 0–7 are 0xFF. A single 0xFF
// field, such as day 255, is printed as is.
TEST(Decoder1001, Records) {
    // id B (low, high), minute, hour, day, month, id A, events
    const Bytes head = {0x5A, 0x3C, 0x1E, 0x0A, 0x14, 0x05};
    ExpectLines(bridge::Decoder1001, {
        {"event list", Join({head, {0x12, 0x34, 0x05, 0x00, 0x00, 0x00}}), "1234,3C5A,05201030,(1.3.)\r\n"},
        {"no events", Join({head, {0x12, 0x34, 0x00, 0x00, 0x00, 0x00}}), "1234,3C5A,05201030,()\r\n"},
        {"battery", Join({head, {0x00, 0x00, '3', '6', '5', 0x00}}), "0000,3C5A,05201030,(3.65)\r\n"},
        {"alarm bits under limit 30", Join({head, {0x12, 0x34, 0x00, 0x00, 0x00, 0xE0}}),
         "1234,3C5A,05201030,(30.ALARM)\r\n"},
        {"bytes 0-7 all FF", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00}, ""},
        {"FF day is printed", {0x5A, 0x3C, 0x1E, 0x0A, 0xFF, 0x05, 0x12, 0x34, 0x00, 0x00, 0x00, 0x00},
         "1234,3C5A,052551030,()\r\n"},
        {"FF in bytes 0-6 only", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00},
         "FF00,FFFF,255255255255,()\r\n"},
    });
}

// Uses the same 12-byte layout but lists events up to limit 32. An identifier A of 00 00 does not
// make a battery line: '3' '6' '5' are read as event bits, for example 0x33 sets bits 0, 1, 4 and
// 5, which prints as "1.2.5.6.". A record whose bytes 0–1 equal bytes 6–7, with byte 2 zero, 0x0A
// in byte 3 and 0x58 0x58 in bytes 4–5, gives no line. Changing byte 2 or the identifier makes it
// print.
TEST(Decoder1002, Records) {
    const Bytes head = {0x5A, 0x3C, 0x1E, 0x0A, 0x14, 0x05};
    ExpectLines(bridge::Decoder1002, {
        {"limit 32 lists bits 30 and 31", Join({head, {0x12, 0x34, 0x00, 0x00, 0x00, 0xC0}}),
         "1234,3C5A,05201030,(31.32.)\r\n"},
        {"identifier A 00 00 is no battery line", Join({head, {0x00, 0x00, '3', '6', '5', 0x00}}),
         "0000,3C5A,05201030,(1.2.5.6.10.11.13.14.17.19.21.22.)\r\n"},
        {"marker record", {0x12, 0x34, 0x00, 0x0A, 0x58, 0x58, 0x12, 0x34, 0x00, 0x00, 0x00, 0x00}, ""},
        {"marker with nonzero byte 2", {0x12, 0x34, 0x01, 0x0A, 0x58, 0x58, 0x12, 0x34, 0x00, 0x00, 0x00, 0x00},
         "1234,3412,88881001,()\r\n"},
        {"marker with other identifier", {0x12, 0x34, 0x00, 0x0A, 0x58, 0x58, 0x12, 0x35, 0x00, 0x00, 0x00, 0x00},
         "1235,3412,88881000,()\r\n"},
        {"bytes 0-7 all FF", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00}, ""},
    });
}

// Records are 10 bytes: the plain-binary time of kTime followed by a 4-byte identifier printed in
// stored order. Only the identifier 00000001 is replaced by QQQQQQQQ. An 0xFF second, day or year
// skips the record. Otherwise values are not range-checked: second 0x63 and month 13 print as 99
// and 13.
TEST(Decoder1101, Records) {
    ExpectLines(bridge::Decoder1101, {
        {"identifier in stored order", Join({kTime, {0x12, 0x34, 0x56, 0x78}}),
         "12345678,2024-05-20 10:30:00\r\n"},
        {"00000001 prints QQQQQQQQ", Join({kTime, {0x00, 0x00, 0x00, 0x01}}), "QQQQQQQQ,2024-05-20 10:30:00\r\n"},
        {"01000000 is an identifier", Join({kTime, {0x01, 0x00, 0x00, 0x00}}), "01000000,2024-05-20 10:30:00\r\n"},
        {"12000001 is an identifier", Join({kTime, {0x12, 0x00, 0x00, 0x01}}), "12000001,2024-05-20 10:30:00\r\n"},
        {"FF identifier is printed", Join({kTime, {0xFF, 0xFF, 0xFF, 0xFF}}), "FFFFFFFF,2024-05-20 10:30:00\r\n"},
        {"FF second", {0xFF, 0x1E, 0x0A, 0x14, 0x05, 0x18, 0x12, 0x34, 0x56, 0x78}, ""},
        {"FF day", {0x00, 0x1E, 0x0A, 0xFF, 0x05, 0x18, 0x12, 0x34, 0x56, 0x78}, ""},
        {"FF year", {0x00, 0x1E, 0x0A, 0x14, 0x05, 0xFF, 0x12, 0x34, 0x56, 0x78}, ""},
        {"out-of-range values are printed", {0x63, 0x00, 0x00, 0x00, 0x0D, 0x00, 0x00, 0x00, 0x00, 0x02},
         "00000002,2000-13-00 00:00:99\r\n"},
    });
}

// Records are 12 bytes. The 4-byte identifier is unsigned big-endian and printed as ten decimal
// digits, for example 0x0001E240 = 123456. Only the trailing bytes FF 01 turn the record into a
// battery line, with the voltage taken from bytes 6–9 and the identifier printed as zero. FF 02
// leaves it an ordinary reading.
TEST(Decoder1102, Records) {
    ExpectLines(bridge::Decoder1102, {
        {"identifier is unsigned big-endian", Join({kTime, {0x00, 0x01, 0xE2, 0x40, 0x00, 0x00}}),
         "0000123456,2024-05-20 10:30:00\r\n"},
        {"top bit set is not negative", Join({kTime, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00}}),
         "2147483648,2024-05-20 10:30:00\r\n"},
        {"largest identifier", Join({kTime, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}}),
         "4294967295,2024-05-20 10:30:00\r\n"},
        {"battery", Join({kTime, {'3', '6', '5', 0x00, 0xFF, 0x01}}), "0000000000,2024-05-20 10:30:00,3.65\r\n"},
        {"FF 02 marker is a reading", Join({kTime, {0x00, 0x00, 0x00, 0x07, 0xFF, 0x02}}),
         "0000000007,2024-05-20 10:30:00\r\n"},
        {"FF day", {0x00, 0x1E, 0x0A, 0xFF, 0x05, 0x18, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00}, ""},
        {"FF minute", {0x00, 0xFF, 0x0A, 0x14, 0x05, 0x18, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00}, ""},
    });
}

TEST(Decoder1102, NulVoltageCharacterDoesNotCutTheLine) {
    const std::string out = Decode(bridge::Decoder1102, Frame(Join({kTime, {'3', 0x00, '5', 0x00, 0xFF, 0x01}})));
    // The literal is split after "\0" so that the 5 is not read as part of an octal escape. sizeof
    // − 1 then keeps the embedded NUL in the expected string.
    const char expected[] = "0000000000,2024-05-20 10:30:00,3.\0" "5\r\n";
    EXPECT_EQ(out, std::string(expected, sizeof expected - 1));
}

// Records are 20 bytes: time, identifier 1, identifier 2, four event bytes, and two type bytes. FF
// 01 makes a C battery line with the voltage in bytes 10–13. FF 00 makes a B line. Other type
// bytes make an A line with events, and 00 01 lists bits 30 and 31 as "31.32.". In C and B lines
// identifier 2 prints as zero even when its bytes are not.
TEST(Decoder1103, TwentyByteRecords) {
    const Bytes id1 = {0x00, 0x00, 0x00, 0x2A};
    ExpectLines(bridge::Decoder1103, {
        {"battery", Join({kTime, id1, {'3', '7', '0', 0x00}, {0x00, 0x00, 0x00, 0x00}, {0xFF, 0x01}}),
         "C,0000000042,0000000000,2024-05-20 10:30:00,3.70\r\n"},
        {"plain", Join({kTime, id1, {0x00, 0x00, 0x00, 0x09}, {0x01, 0x00, 0x00, 0x00}, {0xFF, 0x00}}),
         "B,0000000042,0000000000,2024-05-20 10:30:00\r\n"},
        {"event, unsigned identifiers",
         Join({kTime, {0x80, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x07}, {0x01, 0x01, 0x01, 0x01}, {0x00, 0x00}}),
         "A,2147483648,0000000007,2024-05-20 10:30:00(1.9.17.25.)\r\n"},
        {"event list limit 32", Join({kTime, id1, {0xFF, 0xFF, 0xFF, 0xFE}, {0x00, 0x00, 0x00, 0xC0}, {0x00, 0x01}}),
         "A,0000000042,4294967294,2024-05-20 10:30:00(31.32.)\r\n"},
        {"FF day", Join({{0x00, 0x1E, 0x0A, 0xFF, 0x05, 0x18}, id1, Bytes(8, 0x00), {0xFF, 0x00}}), ""},
    });
}

// The record size comes from the area length. 48 divides only by 12, so 12-byte records are used.
// 60 divides by both 12 and 20, and 12 is chosen. 40 divides only by 20. 50 divides by neither,
// and is read as two 20-byte records with the last 10 bytes dropped.
TEST(Decoder1103, RecordSizeFollowsTheArea) {
    // A 12-byte record decodes like the 1102 layout, as identifier and time only. A 20-byte record
    // carries the type letter.
    const Bytes short1 = Join({kTime, {0x00, 0x00, 0x00, 0x05, 0x00, 0x00}});
    const Bytes long1 = Join({kTime, {0x00, 0x00, 0x00, 0x2A}, Bytes(8, 0x00), {0xFF, 0x00}});
    const std::string shortLine = "0000000005,2024-05-20 10:30:00\r\n";
    const std::string longLine = "B,0000000042,0000000000,2024-05-20 10:30:00\r\n";
    std::string fourShort, fiveShort, twoLong;
    for (int i = 0; i < 4; ++i) fourShort += shortLine;
    for (int i = 0; i < 5; ++i) fiveShort += shortLine;
    for (int i = 0; i < 2; ++i) twoLong += longLine;
    ExpectLines(bridge::Decoder1103, {
        {"area 48: four 12-byte records", Repeat(short1, 4), fourShort},
        {"area 60: 12 wins over 20", Repeat(short1, 5), fiveShort},
        {"area 40: two 20-byte records", Repeat(long1, 2), twoLong},
        {"area 50: two 20-byte records, rest ignored", Join({Repeat(long1, 2), Bytes(10, 0x00)}), twoLong},
    });
}

// Each record is one type byte, the time, two 6-byte identifiers printed as hex, the events and
// one unused byte. Only B and D leave events off the line. Any other letter reads as A. In a C
// line the voltage is read from identifier 2's bytes. The year prints as "20" followed by its byte
// in decimal, so 0x18 gives 2024 and an unchecked 0xFF gives 20255.
TEST(Decoder1104, Records) {
    // type, second..year, identifier 1 (6 bytes), identifier 2 (6 bytes), events, unused
    const Bytes time = {0x00, 0x1E, 0x0A, 0x14, 0x05, 0x18};
    const Bytes id1 = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    const Bytes id2 = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    const Bytes events = {0x01, 0x01, 0x01, 0x01};
    const auto record = [&](uint8_t type, const Bytes& second) { return Join({{type}, time, id1, second, events, {0x00}}); };
    ExpectLines(bridge::Decoder1104, {
        {"C battery", record('C', {'3', '6', '5', 0x00, 0x00, 0x00}),
         "C,010203040506,000000000000,2024-05-20 10:30:00,3.65\r\n"},
        {"B", record('B', id2), "B,010203040506,AABBCCDDEEFF,2024-05-20 10:30:00\r\n"},
        {"D", record('D', id2), "D,010203040506,AABBCCDDEEFF,2024-05-20 10:30:00\r\n"},
        {"A", record('A', id2), "A,010203040506,AABBCCDDEEFF,2024-05-20 10:30:00(1.9.17.25.)\r\n"},
        {"other type reads as A", record('Z', id2), "A,010203040506,AABBCCDDEEFF,2024-05-20 10:30:00(1.9.17.25.)\r\n"},
        {"FF type", record(0xFF, id2), ""},
        {"FF hour", Join({{'A', 0x00, 0x1E, 0xFF, 0x14, 0x05, 0x18}, id1, id2, events, {0x00}}), ""},
        {"FF month", Join({{'A', 0x00, 0x1E, 0x0A, 0x14, 0xFF, 0x18}, id1, id2, events, {0x00}}), ""},
        {"year byte is outside the skip rule", Join({{'B', 0x00, 0x1E, 0x0A, 0x14, 0x05, 0xFF}, id1, id2, events, {0x00}}),
         "B,010203040506,AABBCCDDEEFF,20255-05-20 10:30:00\r\n"},
    });
}

TEST(Decoder1105, Records) {
    // type, second..year, unused, identifier 1 (5 bytes), byte 13, identifier 2 (5 bytes), events, unused
    const Bytes time = {0x00, 0x1E, 0x0A, 0x14, 0x05, 0x18};
    // The two 5-byte identifiers sit on either side of byte 13. Byte 13 is shown with 0x77 so that
    // it cannot be mistaken for part of either identifier.
    const Bytes id1 = {0x01, 0x02, 0x03, 0x04, 0x05};
    const Bytes id2 = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
    const Bytes events = {0x01, 0x01, 0x01, 0x01};
    const auto record = [&](uint8_t type) { return Join({{type}, time, {0x99}, id1, {0x77}, id2, events, {0x00}}); };
    // For C, the voltage is read from bytes 13–15, so the '3' '6' '5' overwrite byte 13 and the
    // start of identifier 2. D and E both print as D with CUSTOMBUTTON in place of the event list.
    ExpectLines(bridge::Decoder1105, {
        {"C battery from bytes 13-15", Join({{'C'}, time, {0x99}, id1, {'3', '6', '5', 0x00, 0x00, 0x00}, events, {0x00}}),
         "C,0102030405,0000000000,2024-05-20 10:30:00,3.65\r\n"},
        {"B", record('B'), "B,0102030405,AABBCCDDEE,2024-05-20 10:30:00\r\n"},
        {"A", record('A'), "A,0102030405,AABBCCDDEE,2024-05-20 10:30:00(1.9.17.25.)\r\n"},
        {"D", record('D'), "D,0102030405,AABBCCDDEE,2024-05-20 10:30:00(CUSTOMBUTTON)\r\n"},
        {"E reads as the custom button", record('E'), "D,0102030405,AABBCCDDEE,2024-05-20 10:30:00(CUSTOMBUTTON)\r\n"},
        {"FF day", Join({{'A', 0x00, 0x1E, 0x0A, 0xFF, 0x05, 0x18}, {0x99}, id1, {0x77}, id2, events, {0x00}}), ""},
    });
}

// ---- The 2000 series --------------------------------------------------------

// BCD second, minute, hour, day, month: 05-20 10:30:00.
const Bytes kBcdTime = {0x00, 0x30, 0x10, 0x20, 0x05};

// With the model opened as 2001, a 7-byte record prints a 2-byte identifier in stored order, and a
// 9-byte record prints a 4-byte unsigned big-endian identifier as ten decimal digits (0x3039 =
// 12345). The BCD time is range-checked only after conversion, so 60/60/24/31/12 pass, 0x61, 0x25,
// 0x32 and 0x13 fail, and minute 0x1A becomes 20.
TEST(Decoder2001, PlainLayouts) {
    ExpectLines(bridge::Decoder2001, {
        {"7-byte", Join({{0x3C, 0x5A}, kBcdTime}), "3C5A,0520103000\r\n"},
        {"9-byte, unsigned identifier", Join({{0xFF, 0xFF, 0xFF, 0xFE}, kBcdTime}), "4294967294,0520103000\r\n"},
        {"9-byte identifier is big-endian", Join({{0x00, 0x00, 0x30, 0x39}, kBcdTime}), "0000012345,0520103000\r\n"},
        {"month 0x12", Join({{0x3C, 0x5A}, {0x00, 0x30, 0x10, 0x20, 0x12}}), "3C5A,1220103000\r\n"},
        {"month 0x13", Join({{0x3C, 0x5A}, {0x00, 0x30, 0x10, 0x20, 0x13}}), ""},
        {"day 0x32", Join({{0x3C, 0x5A}, {0x00, 0x30, 0x10, 0x32, 0x05}}), ""},
        {"hour 0x25", Join({{0x3C, 0x5A}, {0x00, 0x30, 0x25, 0x20, 0x05}}), ""},
        {"second 0x61", Join({{0x3C, 0x5A}, {0x61, 0x30, 0x10, 0x20, 0x05}}), ""},
        {"limits accepted", Join({{0x3C, 0x5A}, {0x60, 0x60, 0x24, 0x31, 0x12}}), "3C5A,1231246060\r\n"},
        {"nibble above 9 converted", Join({{0x3C, 0x5A}, {0x00, 0x1A, 0x10, 0x20, 0x05}}), "3C5A,0520102000\r\n"},
        {"empty slot", Bytes(7, 0xFF), ""},
    }, Opened(2001));
}

// Each framed block carries 11 bytes of framing. 46 − 11 = 35 = 5×7 gives 7-byte records. 59 − 11
// = 48, which neither 7 nor 9 divides, gives five 9-byte records, and the 3 leftover bytes are
// dropped.
TEST(Decoder2001, RecordSizeFollowsTheArea) {
    const Bytes short1 = Join({{0x3C, 0x5A}, kBcdTime});
    const Bytes long1 = Join({{0x00, 0x00, 0x00, 0x07}, kBcdTime});
    std::string fiveShort, fiveLong;
    for (int i = 0; i < 5; ++i) fiveShort += "3C5A,0520103000\r\n";
    for (int i = 0; i < 5; ++i) fiveLong += "0000000007,0520103000\r\n";
    const Bytes block46 = Frame(Repeat(short1, 5));
    const Bytes block59 = Frame(Join({Repeat(long1, 5), {0x01, 0x02, 0x03}}));
    ASSERT_EQ(block46.size(), 46u);
    ASSERT_EQ(block59.size(), 59u);
    EXPECT_EQ(Decode(bridge::Decoder2001, block46, Opened(2001)), fiveShort);
    EXPECT_EQ(Decode(bridge::Decoder2001, block59, Opened(2001)), fiveLong);
}

// With the auto-detected model, identifiers print as eight hex digits and a two-digit year is
// prefixed. Take today as 15 March 2024: a record month later than March belongs to 2023, while
// months up to and including March belong to 2024. Only the month is compared.
TEST(Decoder2001, AutoDetectedLinesCarryTheYear) {
    ExpectLines(bridge::Decoder2001, {
        {"7-byte, month after now: last year", Join({{0x3C, 0x5A}, kBcdTime}), "00003C5A,230520103000\r\n"},
        {"9-byte, hex identifier", Join({{0xFF, 0xFF, 0xFF, 0xFE}, kBcdTime}), "FFFFFFFE,230520103000\r\n"},
        {"month 12", Join({{0x3C, 0x5A}, {0x00, 0x30, 0x10, 0x20, 0x12}}), "00003C5A,231220103000\r\n"},
        {"month 2", Join({{0x3C, 0x5A}, {0x00, 0x30, 0x10, 0x20, 0x02}}), "00003C5A,240220103000\r\n"},
        {"current month", Join({{0x3C, 0x5A}, {0x00, 0x30, 0x10, 0x20, 0x03}}), "00003C5A,240320103000\r\n"},
        {"month 4", Join({{0x3C, 0x5A}, {0x00, 0x30, 0x10, 0x20, 0x04}}), "00003C5A,230420103000\r\n"},
    }, Opened(20012002, 2024, 3, 15));
}

// On 1 January 2025, a 31 December record is dated 2024 because 12 > 1. On 31 December 2024, a 1
// January record keeps 2024 because 1 ≤ 12.
TEST(Decoder2001, YearAroundNewYear) {
    const Bytes dec31 = Join({{0x3C, 0x5A}, {0x59, 0x59, 0x23, 0x31, 0x12}});
    const Bytes jan01 = Join({{0x3C, 0x5A}, {0x05, 0x00, 0x00, 0x01, 0x01}});
    const struct {
        const char* what;
        DecodeContext context;
        Bytes record;
        std::string expected;
    } cases[] = {
        {"1 Jan, record of 31 Dec", Opened(20012002, 2025, 1, 1), dec31, "00003C5A,241231235959\r\n"},
        {"1 Jan, record of 1 Jan", Opened(20012002, 2025, 1, 1), jan01, "00003C5A,250101000005\r\n"},
        {"31 Dec, record of 31 Dec", Opened(20012002, 2024, 12, 31), dec31, "00003C5A,241231235959\r\n"},
        {"31 Dec, record of 1 Jan", Opened(20012002, 2024, 12, 31), jan01, "00003C5A,240101000005\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(Decode(bridge::Decoder2001, Frame(c.record), c.context), c.expected) << c.what;
}

// Records are 10 bytes (4-byte identifier, BCD time, BCD year) or 11 bytes (5-byte identifier
// printed as hex). On 2002, 55 bytes divides only by 11, and 110 divides by both, where 11 wins.
// On 2003, 50 bytes gives 10-byte records. The auto-detected model prints the 10-byte identifier
// as eight hex digits. A year byte of 0x09 prints as 2009.
TEST(Decoder2002, Layouts) {
    const Bytes ten = Join({{0x00, 0x00, 0x30, 0x39}, kBcdTime, {0x24}});
    const Bytes eleven = Join({{0x01, 0x02, 0x03, 0x04, 0x05}, kBcdTime, {0x24}});
    const struct {
        const char* what;
        int model;
        Bytes records;
        std::string expected;
    } cases[] = {
        {"10-byte plain", 2002, ten, "0000012345,20240520103000\r\n"},
        {"10-byte unsigned", 2002, Join({{0x80, 0x00, 0x00, 0x00}, kBcdTime, {0x24}}), "2147483648,20240520103000\r\n"},
        {"10-byte auto-detected", 20012002, ten, "00003039,20240520103000\r\n"},
        {"11-byte", 2003, eleven, "0102030405,20240520103000\r\n"},
        {"11-byte auto-detected", 20012002, eleven, "0102030405,20240520103000\r\n"},
        {"55 record bytes read as 11-byte records on 2002", 2002, Repeat(eleven, 5),
         [] { std::string s; for (int i = 0; i < 5; ++i) s += "0102030405,20240520103000\r\n"; return s; }()},
        {"50 record bytes: five 10-byte records", 2003, Repeat(ten, 5),
         [] { std::string s; for (int i = 0; i < 5; ++i) s += "0000012345,20240520103000\r\n"; return s; }()},
        {"110 record bytes: 11 wins over 10", 2002, Repeat(eleven, 10),
         [] { std::string s; for (int i = 0; i < 10; ++i) s += "0102030405,20240520103000\r\n"; return s; }()},
        {"month 0x13", 2002, Join({{0x00, 0x00, 0x30, 0x39}, {0x00, 0x30, 0x10, 0x20, 0x13}, {0x24}}), ""},
        {"minute 0x61", 2002, Join({{0x00, 0x00, 0x30, 0x39}, {0x00, 0x61, 0x10, 0x20, 0x05}, {0x24}}), ""},
        {"empty slot", 2002, Join({Bytes(7, 0xFF), {0x20, 0x05, 0x24}}), ""},
        {"year is BCD", 2002, Join({{0x00, 0x00, 0x30, 0x39}, kBcdTime, {0x09}}), "0000012345,20090520103000\r\n"},
    };
    // Each case gets its own model through Opened, while the date stays at the default 15 March
    // 2024.
    for (const auto& c : cases) {
        EXPECT_EQ(Decode(bridge::Decoder2002, Frame(c.records), Opened(c.model)), c.expected) << c.what;
    }
}

// ---- Positioning models, backup records, the 1107 page ----------------------

TEST(Decoder8001, Records) {
    // 17-byte position: month, day, hour, minute, second, coordinate 1, coordinate 2, unused
    const Bytes position = Join({{0x05, 0x14, 0x0A, 0x1E, 0x00}, kCoord1, kCoord2, Bytes(4, 0x00)});
    // 11-byte event: id low, id high, hour, minute, second, month, day, events
    const Bytes event = {0x5A, 0x3C, 0x0A, 0x1E, 0x00, 0x05, 0x14, 0x01, 0x00, 0x00, 0x80};
    // A position record prints coordinate 2 before coordinate 1, followed by two fixed 0.0 fields.
    const std::string positionLine = "A,0520103000,116.415296,30.000000,0.0,0.0\r\n";
    // 0x80 in the last event byte prints as 32, so events here are listed up to limit 32.
    const std::string eventLine = "B,3C5A,0520103000,(1.32.)\r\n";
    // The area length picks the layout. 34 = 2×17 gives positions and 33 = 3×11 gives events. 27
    // fits neither and reads as two 11-byte events, dropping 5 bytes. In events only bytes 5 and 6
    // are checked as month and day, so 0x0D 0x20 in bytes 0–1 print as the identifier "200D".
    ExpectLines(bridge::Decoder8001, {
        {"area 34: two positions", Repeat(position, 2), positionLine + positionLine},
        {"area 33: three events", Repeat(event, 3), eventLine + eventLine + eventLine},
        {"area 27: two events, rest ignored", Join({Repeat(event, 2), Bytes(5, 0x00)}), eventLine + eventLine},
        {"negative coordinate", Join({{0x05, 0x14, 0x0A, 0x1E, 0x00}, {0xFF, 0xFF, 0xFF, 0xFF}, kCoord2, Bytes(4, 0)}),
         "A,0520103000,116.415296,-0.000001,0.0,0.0\r\n"},
        {"position month 13", Join({{0x0D, 0x14, 0x0A, 0x1E, 0x00}, kCoord1, kCoord2, Bytes(4, 0x00)}), ""},
        {"position second 61", Join({{0x05, 0x14, 0x0A, 0x1E, 0x3D}, kCoord1, kCoord2, Bytes(4, 0x00)}), ""},
        {"event month in byte 5", {0x5A, 0x3C, 0x0A, 0x1E, 0x00, 0x0D, 0x14, 0x00, 0x00, 0x00, 0x00}, ""},
        {"event day in byte 6", {0x5A, 0x3C, 0x0A, 0x1E, 0x00, 0x05, 0x20, 0x00, 0x00, 0x00, 0x00}, ""},
        {"event bytes 0-1 are no date", {0x0D, 0x20, 0x0A, 0x1E, 0x00, 0x05, 0x14, 0x00, 0x00, 0x00, 0x00},
         "B,200D,0520103000,()\r\n"},
    });
}

// The seven header bytes are read as signed values. Year must be 0–99 and hour, minute and second
// must be 0–60, but month and day are not checked: 0x80 and 0xFF print as −128 and −1. For G, the
// month byte 0x35 and day byte 0x9E give month 5, day 30 and index 20. Letters other than A, B and
// G give nothing.
TEST(Decoder8002, Records) {
    // type, year, month, day, hour, minute, second, then coordinates or identifier and events
    const Bytes time = {0x18, 0x05, 0x14, 0x0A, 0x1E, 0x00};
    ExpectLines(bridge::Decoder8002, {
        {"A position", Join({{'A'}, time, kCoord1, kCoord2}), "A,240520103000,116.415296,30.000000\r\n"},
        {"B reading", Join({{'B'}, time, {0x5A, 0x3C, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00}}),
         "B,3C5A,240520103000,(1.9.17.25.)\r\n"},
        {"G index 20", Join({{'G', 0x18, 0x35, 0x9E, 0x0A, 0x1E, 0x00}, kCoord1, kCoord2}),
         "G,240530103000,116.415296,30.000000,20\r\n"},
        {"G index 1", Join({{'G', 0x18, 0x05, 0x1E, 0x0A, 0x1E, 0x00}, kCoord1, kCoord2}),
         "G,240530103000,116.415296,30.000000,01\r\n"},
        {"G index 32", Join({{'G', 0x18, 0xF5, 0x9E, 0x0A, 0x1E, 0x00}, kCoord1, kCoord2}),
         "G,240530103000,116.415296,30.000000,32\r\n"},
        {"signed month and day", Join({{'A', 0x18, 0x80, 0xFF, 0x0A, 0x1E, 0x00}, kCoord1, kCoord2}),
         "A,24-128-1103000,116.415296,30.000000\r\n"},
        {"limits accepted", Join({{'A', 0x63, 0x05, 0x14, 0x3C, 0x3C, 0x3C}, kCoord1, kCoord2}),
         "A,990520606060,116.415296,30.000000\r\n"},
        {"year 100", Join({{'A', 0x64, 0x05, 0x14, 0x0A, 0x1E, 0x00}, kCoord1, kCoord2}), ""},
        {"negative year", Join({{'A', 0x80, 0x05, 0x14, 0x0A, 0x1E, 0x00}, kCoord1, kCoord2}), ""},
        {"negative hour", Join({{'A', 0x18, 0x05, 0x14, 0xFF, 0x1E, 0x00}, kCoord1, kCoord2}), ""},
        {"minute 61", Join({{'A', 0x18, 0x05, 0x14, 0x0A, 0x3D, 0x00}, kCoord1, kCoord2}), ""},
        {"negative second", Join({{'A', 0x18, 0x05, 0x14, 0x0A, 0x1E, 0xC4}, kCoord1, kCoord2}), ""},
        {"other letter", Join({{'C'}, time, kCoord1, kCoord2}), ""},
    });
}

// Records are 16 bytes. The first field maps E→0, F→1, D→2 and I→3. The second field is the signed
// last byte, so 0xFE prints as −2. F prints the identifier bytes swapped. The year is 2000 plus
// the signed byte, so 0xFF gives 1999 and 0x80 gives 1872, and no field is range-checked. G and H
// give no line.
TEST(Decoder3001, Records) {
    const Bytes time = {0x18, 0x05, 0x14, 0x0A, 0x1E, 0x00};
    const Bytes reading = {0x5A, 0x3C, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00};
    ExpectLines(bridge::Decoder3001, {
        {"D position, signed byte 15", Join({{'D'}, time, kCoord1, kCoord2, {0xFE}}),
         "2,-2,FFFF,116.415296,30.000000,20240520103000,()\r\n"},
        {"E reading", Join({{'E'}, time, reading, {0x07}}), "0,7,3C5A,0,0,20240520103000,(1.9.17.25.)\r\n"},
        {"F reading, other byte order", Join({{'F'}, time, reading, {0x07}}),
         "1,7,5A3C,0,0,20240520103000,(1.9.17.25.)\r\n"},
        {"I position index 20", Join({{'I', 0x18, 0x35, 0x9E, 0x0A, 0x1E, 0x00}, kCoord1, kCoord2, {0x07}}),
         "3,7,FFFF,116.415296,30.000000,20240530103000,(20)\r\n"},
        {"signed time, no range check", Join({{'D', 0xFF, 0x05, 0x14, 0x80, 0x1E, 0x00}, kCoord1, kCoord2, {0x07}}),
         "2,7,FFFF,116.415296,30.000000,19990520-1283000,()\r\n"},
        {"negative year", Join({{'E', 0x80, 0x05, 0x14, 0x0A, 0x1E, 0x00}, reading, {0x00}}),
         "0,0,3C5A,0,0,18720520103000,(1.9.17.25.)\r\n"},
        {"G gives no line", Join({{'G'}, time, kCoord1, kCoord2, {0x07}}), ""},
        {"H gives no line", Join({{'H'}, time, kCoord1, kCoord2, {0x07}}), ""},
    });
}

// The letter picks the layout. A is a position with the second identifier printed as FFFFFFFF. B
// and C are readings whose events list up to 32. D takes a voltage string from bytes 1–4 and
// zeroes both identifiers. E prints the two 4-byte values at 11–18 as coordinates, second first.
// Time bytes are signed and unchecked, so 0xFF gives year 1999 and −1 elsewhere.
TEST(Decoder8004, Records) {
    // type, identifier (4), year, month, day, hour, minute, second, 4 + 4 bytes
    const Bytes id = {0x01, 0x02, 0x03, 0x04};
    const Bytes time = {0x18, 0x05, 0x14, 0x0A, 0x1E, 0x00};
    const Bytes second = {0x0A, 0x0B, 0x0C, 0x0D};
    const Bytes events = {0x01, 0x01, 0x01, 0x01};
    ExpectLines(bridge::Decoder8004, {
        {"A position", Join({{'A'}, id, time, kCoord1, kCoord2}),
         "2,01020304,FFFFFFFF,116.415296,30.000000,20240520103000\r\n"},
        {"B reading", Join({{'B'}, id, time, second, events}),
         "0,01020304,0A0B0C0D,0,0,20240520103000,(1.9.17.25.)\r\n"},
        {"C reading", Join({{'C'}, id, time, second, {0x00, 0x00, 0x00, 0xC0}}),
         "1,01020304,0A0B0C0D,0,0,20240520103000,(31.32.)\r\n"},
        {"D low voltage", Join({{'D', '3', '4', '8', 0x00}, time, kCoord1, kCoord2}),
         "3,00000000,00000000,116.415296,30.000000,20240520103000(LOWVOLTAGE:3.48)\r\n"},
        {"E manual alarm", Join({{'E'}, id, time, kCoord1, {0xFF, 0xFF, 0xFF, 0xFF}}),
         "4,01020304,00000000,-0.000001,30.000000,20240520103000(MANUALALARM)\r\n"},
        {"signed time bytes, no range check", Join({{'A'}, id, Bytes(6, 0xFF), kCoord1, kCoord2}),
         "2,01020304,FFFFFFFF,116.415296,30.000000,1999-1-1-1-1-1\r\n"},
        {"other letter", Join({{'F'}, id, time, kCoord1, kCoord2}), ""},
    });
}

// The 1107 page reply: three bytes between the command and the records.
Bytes Page(const Bytes& records) { return Frame(records, 0x85, 3); }

// Records are 20 bytes: a 4-byte identifier, the plain-binary time and ten bytes printed as hex.
// The time prints as year, month, day, hour, minute, second. Only an 0xFF month or day skips the
// record. An 0xFF second and year print as 255, giving "25505201030255".
TEST(Decoder1107, Records) {
    // identifier, second, minute, hour, day, month, year, ten trailing bytes
    const Bytes tail = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};
    const struct {
        const char* what;
        Bytes record;
        std::string expected;
    } cases[] = {
        {"record", Join({{0x12, 0x34, 0x56, 0x78}, kTime, tail}), "12345678,240520103000,0102030405060708090A\r\n"},
        {"FF month", Join({{0x12, 0x34, 0x56, 0x78}, {0x00, 0x1E, 0x0A, 0x14, 0xFF, 0x18}, tail}), ""},
        {"FF day", Join({{0x12, 0x34, 0x56, 0x78}, {0x00, 0x1E, 0x0A, 0xFF, 0x05, 0x18}, tail}), ""},
        {"other FF bytes are printed", Join({{0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0x1E, 0x0A, 0x14, 0x05, 0xFF}, tail}),
         "FFFFFFFF,25505201030255,0102030405060708090A\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(Decode(bridge::Decoder1107, Page(c.record)), c.expected) << c.what;
}

// 100 records × 20 bytes = 2000 record bytes, plus the 12 bytes of framing a three-byte-filler
// page carries, gives 2012.
TEST(Decoder1107, FullPageHoldsAtMostOneHundredRecords) {
    const Bytes record = Join({{0x00, 0x00, 0x00, 0x01}, kTime, Bytes(10, 0xAB)});
    const std::string line = "00000001,240520103000,ABABABABABABABABABAB\r\n";
    const Bytes page = Page(Repeat(record, 100));
    ASSERT_EQ(page.size(), 2012u);
    std::string hundred;
    for (int i = 0; i < 100; ++i) hundred += line;
    EXPECT_EQ(Decode(bridge::Decoder1107, page), hundred);

    // One byte short of the full page leaves 99 whole records.
    const Bytes shorter(page.begin(), page.end() - 1);
    // Every record here is identical. Dropping one line's worth from the front of the expected
    // text therefore leaves exactly the 99 lines that the shortened page can still hold.
    EXPECT_EQ(Decode(bridge::Decoder1107, shorter), hundred.substr(line.size()));
}

// ---- Every decoder on short and garbage blocks ------------------------------

TEST(AllDecoders, ShortAndGarbageBlocksAreSafe) {
    const struct {
        const char* name;
        Decoder decoder;
    } decoders[] = {
        {"Default", bridge::DecoderDefault}, {"1001", bridge::Decoder1001}, {"1002", bridge::Decoder1002},
        {"1101", bridge::Decoder1101},       {"1102", bridge::Decoder1102}, {"1103", bridge::Decoder1103},
        {"1104", bridge::Decoder1104},       {"1105", bridge::Decoder1105}, {"2001", bridge::Decoder2001},
        {"2002", bridge::Decoder2002},       {"8001", bridge::Decoder8001}, {"8002", bridge::Decoder8002},
        {"3001", bridge::Decoder3001},       {"8004", bridge::Decoder8004}, {"1107", bridge::Decoder1107},
    };
    // One context has no model and an all-zero date. The other selects the auto-detected 2001/2002
    // form, so both branches of the year logic run on garbage.
    const DecodeContext contexts[] = {Opened(0, 0, 0, 0), Opened(20012002, 2024, 3, 15)};
    // A fixed seed makes the random blocks the same on every run, so a failure repeats.
    std::mt19937 random(20240315);
    for (const auto& d : decoders) {
        for (const DecodeContext& context : contexts) {
            // Lengths from 0 to 120 cover blocks shorter than any frame header as well as areas
            // that leave partial records.
            for (int length = 0; length <= 120; ++length) {
                // Fill 0 gives all 0xFF (the empty-slot pattern), fill 1 gives all zeros, and
                // fills 2 and 3 give random bytes.
                for (int fill = 0; fill < 4; ++fill) {
                    // Each block is allocated at its exact length, so any read past the end shows
                    // under AddressSanitizer. Length 0 still gives a pointer to pass.
                    std::unique_ptr<uint8_t[]> block(new uint8_t[static_cast<size_t>(length)]);
                    for (int i = 0; i < length; ++i) {
                        block[i] = fill == 0 ? 0xFF : fill == 1 ? 0x00 : static_cast<uint8_t>(random());
                    }
                    // `out` starts non-empty to check that a decoder appends to what is already
                    // there and never clears or overwrites it.
                    std::string out = "kept";
                    d.decoder(block.get(), length, context, out);
                    ASSERT_EQ(out.compare(0, 4, "kept"), 0) << d.name << " length " << length;
                    if (out.size() > 4) {
                        // Whatever a decoder added must end in CR LF. A line cut off partway
                        // through fails here.
                        ASSERT_EQ(out.compare(out.size() - 2, 2, "\r\n"), 0) << d.name << " length " << length;
                    }
                    // A block shorter than the 11 bytes of framing that a record block carries
                    // around its records has no room for a record. It must therefore add nothing.
                    if (length < 11) {
                        ASSERT_EQ(out, "kept") << d.name << " length " << length;
                    }
                }
            }
        }
    }
}

}  // namespace
