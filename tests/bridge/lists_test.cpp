// The list and table methods frame by frame, against scripted replies on a
// fake clock: what each model is sent for sites, events, telephone numbers,
// defects, guards and fonts, and how collected sites are printed.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include "bridge/ansi_text.h"
#include "bridge/decode/site_decoders.h"
#include "bridge/list_text.h"
#include "sim/recorder/sim_serial.h"
#include "tests/bridge/scripted_bench.h"
#include "tests/support/sim_bench.h"

namespace {

using testing_support::Bench;
using Bytes = std::vector<uint8_t>;
using testing_support::Frame;
using testing_support::Text;

// Copies the text's bytes and pads them with zeros to width; a longer text is cut to width bytes,
// with no regard for character boundaries.
Bytes Padded(const std::string& text, size_t width) {
    Bytes bytes = Text(text);
    bytes.resize(width, 0);
    return bytes;
}
// Joins the parts in order into one byte vector, for payloads built from an index and a padded
// field.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The 12-byte name field of site and event frames: zero-padded, and a longer name is cut bytewise,
// so "A very long site name" becomes "A very long ".
Bytes Name12(const std::string& name) {
    Bytes bytes = Text(name);
    bytes.resize(12, 0);
    return bytes;
}

// Answers every request of a list with an empty reply of the right command.
void AnswerAll(Bench& bench, uint8_t reply, int count) {
    // Each Answer queues one scripted reply; a list upload needs as many as it sends frames, or
    // its later frames find no reply.
    for (int i = 0; i < count; ++i) bench.Answer(reply, {});
}

// The hex of ids and list items: either case; a missing or non-hex digit
// counts as 0 rather than failing the text.
TEST(HexBytes, MissingOrNonHexDigitsCountAsZero) {
    // Each row is a hex text, the digit offset to start at, how many bytes to read, and the bytes
    // expected.
    struct Case {
        const char* text;
        size_t at;
        size_t count;
        Bytes bytes;
    };
    const Case cases[] = {
        {"1A2b3C4d", 0, 4, {0x1A, 0x2B, 0x3C, 0x4D}},
        {"1A2b3C4d", 2, 1, {0x2B}},
        {"12345", 0, 3, {0x12, 0x34, 0x50}},      // an odd last digit is the high half
        {"12", 0, 3, {0x12, 0x00, 0x00}},         // past the end: zeros
        {"1G-x 9", 0, 3, {0x10, 0x00, 0x09}},     // non-hex digits, a blank: zeros
        {"", 4, 2, {0x00, 0x00}},
    };
    // Worked row: "12345" read as 3 bytes pairs "12" and "34", then "5" with an absent sixth digit
    // as 0, so the bytes are 0x12, 0x34, 0x50.
    for (const Case& c : cases) EXPECT_EQ(bridge::HexBytes(c.text, c.at, c.count), c.bytes) << c.text;
}

TEST(SetSitus, OneSiteFramesPerModel) {
    // One site line: id, name, two coordinates, then a number with its event list in parentheses.
    const std::string line = "0A1B,Gate,116.5,39.9,1(1,3)\n";
    // 1002: two sites a frame, 18 bytes each: id, name, events.
    Bench compact(1002);
    // Two replies: one for the header frame that carries the site count, one for the single data
    // frame.
    AnswerAll(compact, 0x88, 2);
    EXPECT_EQ(compact.gate->SetSitus(line), 1);
    // The data frame opens with block index 0 (two zero bytes), then the hex id "0A1B" with its
    // low byte first.
    Bytes site = {0x00, 0x00, 0x1B, 0x0A};
    const Bytes name = Name12("Gate");
    site.insert(site.end(), name.begin(), name.end());
    // Events are bits of a little-endian 32-bit mask: event 1 sets bit 0 and event 3 sets bit 2,
    // so the first byte is 0x05.
    site.insert(site.end(), {0x05, 0x00, 0x00, 0x00});  // events 1 and 3
    // The header frame 0x08 carries the count 1 as a little-endian 16-bit value, before the data
    // frame 0x18.
    EXPECT_EQ(compact.Sent(), (std::vector<Bytes>{Frame(0x08, {0x01, 0x00}), Frame(0x18, site)}));
    // Sleeps records the waits taken on the fake clock; the first one, between frames, must be
    // 100.
    EXPECT_EQ(compact.Sleeps().front(), 100u);

    // Others: a 38-byte frame per site: id, coordinate 2, coordinate 1, number, events, name.
    Bench standard(1101);
    AnswerAll(standard, 0x88, 2);
    EXPECT_EQ(standard.gate->SetSitus(line), 1);
    // Coordinates are scaled by 1,000,000 and sent big-endian, the second one first: 39.9 gives
    // 0x0260D360 and 116.5 gives 0x06F1A620, then the number 1 and the event mask 0x05.
    Bytes record = {0x00, 0x00, 0x1B, 0x0A, 0x02, 0x60, 0xD3, 0x60, 0x06, 0xF1, 0xA6, 0x20, 0x01, 0x05, 0x00, 0x00, 0x00};
    record.insert(record.end(), name.begin(), name.end());
    ASSERT_EQ(standard.Sent().size(), 2u);
    EXPECT_EQ(standard.Sent()[1], Frame(0x18, record));
    // The 29-byte payload (index 2, id 2, coordinates 8, number 1, events 4, name 12) plus five
    // leading and four trailing frame bytes makes 38.
    EXPECT_EQ(standard.Sent()[1].size(), 38u);
}

TEST(SetSitus, LinesAndLimits) {
    struct Case {
        const char* what;
        std::string text;
        Bytes header;  // the count in the header frame, empty: nothing sent
    };
    // 5000 copies of a valid line reach the limit exactly; one more line must be refused as a
    // whole.
    std::string most;
    for (int i = 0; i < 5000; ++i) most += "0001,N,1,1,1(1)\n";
    const std::string many = most + "0001,N,1,1,1(1)\n";
    const Case cases[] = {
        {"a text without a line feed is one line", "0A1B,Gate,116.5,39.9,1(1,3)", {0x01, 0x00}},
        {"a last line without its line feed is not read", "0A1B,A,1,1,1(1)\n0A1C,B,1,1,1(1)", {0x01, 0x00}},
        {"5000 lines store 5000 sites", most, {0x88, 0x13}},
        {"5001 lines are more than the recorder keeps: refused, nothing sent", many, {}},
        {"shorter than 10 characters: nothing", "0A1B,G\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bench bench(1101);
        const long result = bench.gate->SetSitus(c.text);
        if (c.header.empty()) {
            // Of the rows that send nothing, only the one over the limit reports -1006; the others
            // report 0.
            EXPECT_EQ(result, c.text == many ? -1006 : 0);
            EXPECT_TRUE(bench.Sent().empty());
        } else {
            ASSERT_FALSE(bench.Sent().empty());
            // The 5000-site count 0x1388 appears little-endian as 0x88, 0x13.
            EXPECT_EQ(bench.Sent()[0], Frame(0x08, c.header));
        }
    }
}

TEST(SetSitus, EventListedTwiceIsClearAndFieldsAreBounded) {
    // Two replies cover the header and the single data frame.
    Bench bench(1101);
    AnswerAll(bench, 0x88, 2);
    // Event 1 twice, 3 once; an id longer than its field; a name beyond 12 bytes.
    EXPECT_EQ(bench.gate->SetSitus("0A1B2C3D4E5F6A7B8C,A very long site name,0,0,2(1,3,1,40,2)\n"), 1);
    const Bytes& frame = bench.Sent()[1];
    // The 18-digit id is bounded to its two-byte field: only "0A1B" is kept, low byte first.
    EXPECT_EQ(frame[7], 0x1B);
    EXPECT_EQ(frame[8], 0x0A);
    // Frame: marks, length, command, index, then id 7-8, coordinates 9-16, number 17, events 18-21, name 22-33.
    EXPECT_EQ(frame[17], 0x02);
    // Events 1 and 3 give 0x05, but a second 1 clears bit 0 again, leaving 0x04; at 40, past the
    // 32 bits of the mask, reading stops, so the trailing 2 sets nothing.
    EXPECT_EQ(Bytes(frame.begin() + 18, frame.begin() + 22), (Bytes{0x04, 0, 0, 0}));  // only 3: 1 toggled twice, 40 ends the list
    EXPECT_EQ(Bytes(frame.begin() + 22, frame.begin() + 34), Text("A very long "));
}

TEST(SetSitus, ListsAndPositionSites) {
    // 1103: the list cleared, then the tag ids in blocks of 10.
    Bench list(1103);
    // Three replies: the clearing frame, the count frame, and one block of up to 10 ids.
    AnswerAll(list, 0xC1, 3);
    // Decimal tags become big-endian 32-bit values: 12345 is 0x00003039 and 67890 is 0x00010932.
    EXPECT_EQ(list.gate->SetSitus("12345\n67890\n"), 2);  // one block: header and block, b + 1
    ASSERT_EQ(list.Sent().size(), 3u);
    EXPECT_EQ(list.Sent()[0], Frame(0x41, {0, 0}));
    Bytes block = {0, 0, 0x00, 0x00, 0x30, 0x39, 0x00, 0x01, 0x09, 0x32};
    // Unused item slots are filled with 0xFF up to 10 items of 4 bytes, after the two index bytes,
    // making 42 bytes.
    block.resize(42, 0xFF);
    EXPECT_EQ(list.Sent()[2], Frame(0x41, block));

    // 1104: 6-byte ids from 12 hex digits, 8 a block.
    Bench wide(1104);
    AnswerAll(wide, 0xC1, 3);
    // Twelve hex digits give a 6-byte id kept in text order; the same id twice is still sent
    // twice.
    wide.gate->SetSitus("0102030405FF\n0102030405FF\n");
    Bytes wideBlock = {0, 0, 1, 2, 3, 4, 5, 0xFF, 1, 2, 3, 4, 5, 0xFF};
    // Eight 6-byte slots make 48 bytes, with 0xFF in the slots left empty.
    wideBlock.resize(2 + 48, 0xFF);
    EXPECT_EQ(wide.Sent()[2], Frame(0x41, wideBlock));

    // 8004 and 3001: EM and GPS texts.
    Bench empty(8004);
    // An empty text is refused with -1004 before anything is sent, since no replies are queued.
    EXPECT_EQ(empty.gate->SetSitus(""), -1004);
    Bench bad(3001);
    // For 3001 an unknown marker line such as "XY" is refused with -1005.
    EXPECT_EQ(bad.gate->SetSitus("XY\n0A1B,Gate,1,1,1(1)\n"), -1005);
    Bench clear(8004);
    clear.Answer(0x86, {});
    // A text of at most five characters, here the bare "GPS" marker, only clears the list with
    // frame 0x06 and reports 9.
    EXPECT_EQ(clear.gate->SetSitus("GPS"), 9);  // at most 5 characters: the list cleared
    EXPECT_EQ(clear.Sent()[0], Frame(0x06, {0, 0}));
    Bench position(8004);
    AnswerAll(position, 0x86, 2);
    EXPECT_EQ(position.gate->SetSitus("GPS\n01020304,Gate,116.5,39.9,1(1)\n"), 1);
    // A position site sends its 4-byte id in text order, the two scaled coordinates (39.9 first),
    // then the number; no name or event mask follows.
    EXPECT_EQ(position.Sent()[1], Frame(0x06, {0, 0, 1, 2, 3, 4, 0x02, 0x60, 0xD3, 0x60, 0x06, 0xF1, 0xA6, 0x20, 1}));
}

TEST(GetSitus, BlocksByModelAndTheirLines) {
    // Per model: the request command, the command of the block that answers it, the entry bytes
    // inside that block, and the text lines expected.
    struct Case {
        int etype;
        uint8_t request;
        uint8_t blockCommand;
        Bytes entries;
        std::string lines;
    };
    const Case cases[] = {
        {1001, 0x0C, 0x9C, {0x12, 0xAB, 0xFF, 0xFF}, "12AB\r\n"},
        {1107, 0x03, 0x83, {1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF}, "01020304\r\n"},
        // 8004: zero coordinate 2 but a non-zero hour: a position site.
        {8004, 0x03, 0x83, {0x06, 0xF1, 0xA6, 0x20, 0, 0, 0, 0, 9, 0, 0, 5, 20}, "GPS:FFFFFFFF,0.000000,116.500000,0520090000\r\n"},
        {8004, 0x03, 0x83, {1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 7, 5, 20}, "EM:01020304,0.000000,0.000000,0520000007\r\n"},
        // Other models print a tag-only entry with zero coordinates.
        {1101, 0x05, 0x95, {1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF, 9, 30, 0, 5, 20}, "0.000000,0.000000,0520093000\r\n"},
        {3001, 0x02, 0x92, {1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF, 9, 30, 0, 5, 20}, "01020304\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.etype);
        Bench bench(c.etype);
        // The first reply echoes the request with its top bit flipped and carries the block count
        // 1, little-endian.
        bench.Answer(static_cast<uint8_t>(c.request ^ 0x80), {1, 0});
        // Each block starts with its two-byte index, 0 here, before the entries.
        Bytes block = {0, 0};
        block.insert(block.end(), c.entries.begin(), c.entries.end());
        bench.Answer(Frame(c.blockCommand, block));
        EXPECT_EQ(bench.gate->GetSitus(), c.lines);
        EXPECT_EQ(bench.Sent().front(), Frame(c.request, {}));
        // After the last block the method sends an empty frame 0x00 as its acknowledgement.
        EXPECT_EQ(bench.Sent().back(), Frame(0x00, {}));  // the final acknowledgement
    }
    Bench none(1101);
    // A block count of 0 returns an empty string, and only the request is sent, with no
    // acknowledgement.
    none.Answer(0x85, {0, 0});
    EXPECT_EQ(none.gate->GetSitus(), "");
    EXPECT_EQ(none.Sent().size(), 1u);
    Bench failed(1101);
    // The count promises one block, but no block frame is scripted, so the read reports "error".
    failed.Answer(0x85, {1, 0});
    EXPECT_EQ(failed.gate->GetSitus(), "error");  // a block that never comes
}

TEST(SiteLines, A3001TagWithoutPositionCarriesTheHostTime) {
    // context.now is the host time that DecodeSites prints for a 3001 tag entry.
    bridge::DecodeContext context;
    context.now = {2026, 12, 13, 4, 5, 6, 0};
    // A raw 3001 block: two marker bytes, length, command 0x92, index 0, tag 0A 1B, six zero
    // coordinate bytes, time bytes, then two trailing bytes and CR LF.
    Bytes block = {0xD5, 0xD5, 16, 0, 0x92, 0, 0, 0x0A, 0x1B, 0, 0, 0, 0, 0, 0, 9, 30, 0, 5, 20, 0, 0, 0x0D, 0x0A};
    std::string out;
    bridge::DecodeSites(bridge::SiteLines::Default, 3001, block.data(), static_cast<int>(block.size()), context, out);
    // The block's own time bytes (9, 30, 0, 5, 20) are ignored; the line carries context.now's
    // month, day, hour, minute and second as MMDDhhmmss.
    EXPECT_EQ(out, "EM:0A1B,0.000000,0.000000,1213040506\r\n");
}

TEST(SetEvents, NamesAndErasure) {
    Bench names(8001);  // at most 8 names go, the count is all of them
    names.Answer(0xD0, {});
    AnswerAll(names, 0xD1, 8);
    std::string ten;
    for (int i = 0; i < 10; ++i) ten += "Event" + std::to_string(i) + "\n";
    // The count frame says 8, the frames sent stop at 8 names, but the return value counts all 10
    // lines.
    EXPECT_EQ(names.gate->SetEvents(0, ten), 10);
    ASSERT_EQ(names.Sent().size(), 9u);
    EXPECT_EQ(names.Sent()[0], Frame(0x50, {8, 0}));
    // Each name frame is the index, low byte first, then the 12-byte name.
    Bytes first = {0, 0};
    const Bytes name = Name12("Event0");
    first.insert(first.end(), name.begin(), name.end());
    EXPECT_EQ(names.Sent()[1], Frame(0x51, first));

    Bench erase3001(3001);
    erase3001.Answer(0x8D, {});
    // The event type 30011 with an empty text sends only the erase frame 0x0D and returns 9.
    EXPECT_EQ(erase3001.gate->SetEvents(30011, ""), 9);
    EXPECT_EQ(erase3001.Sent()[0], Frame(0x0D, {0, 0}));
    // That erase also sets the gate's event-kind flag to 1.
    EXPECT_EQ(erase3001.gate->EventKindFlag(), 1);

    Bench thirtyThree(1001);
    std::string many;
    for (int i = 0; i < 33; ++i) many += "E" + std::to_string(i) + "\n";
    thirtyThree.Answer(0x87, {});
    thirtyThree.gate->SetEvents(0, many);
    // 33 lines are cut to 32 names in the count frame rather than refused.
    EXPECT_EQ(thirtyThree.Sent()[0], Frame(0x07, {32, 0}));  // 32 names at most
}

TEST(SetListenersNumber, ThreeLayouts) {
    Bench oneFrame(1102);
    oneFrame.Answer(0xF9, {});
    // 1102 sends one frame: the list number and then the centre number, each in double quotes; the
    // local number "1" does not appear.
    EXPECT_EQ(oneFrame.gate->SetListenersNumber("1", "555", "123"), 9);
    EXPECT_EQ(oneFrame.Sent()[0], Frame(0x79, Text("\"123\"\"555\"")));

    Bench entries(2001);
    AnswerAll(entries, 0xF0, 1);
    AnswerAll(entries, 0xF1, 4);
    // The entries are local, centre, and then each comma-separated list item, so four in all; the
    // count frame says 4 and the method returns 4.
    EXPECT_EQ(entries.gate->SetListenersNumber("0101", "0202", "1234567890123,987"), 4);
    // An entry frame is its index (3 here) and a 13-byte zero-padded number; "987" fills three
    // bytes.
    Bytes second = {3, 0, '9', '8', '7'};
    second.resize(15, 0);
    EXPECT_EQ(entries.Sent()[0], Frame(0x70, {4, 0}));
    EXPECT_EQ(entries.Sent()[4], Frame(0x71, second));  // past the short text's end: nothing more

    Bench phones(1001);
    phones.Answer(0x8E, {});
    phones.Answer(0x89, {});
    EXPECT_EQ(phones.gate->SetListenersNumber("x", "13800", "555"), 9);
    // 1001's first frame 0x99 is the centre number's length, 5, and its digits; the local "x" and
    // the list "555" are not in it.
    EXPECT_EQ(phones.Sent()[0], Frame(0x99, {5, '1', '3', '8', '0', '0'}));
}

TEST(SetDefect, CodesNamesAndFlags) {
    Bench bench(1101);
    // SetDefect first erases the events (reply 0x8E), then sends the code header and blocks
    // (0x89), then the name header and blocks (0x87).
    bench.Answer(0x8E, {});  // the events erased first
    AnswerAll(bench, 0x89, 2);
    AnswerAll(bench, 0x87, 2);
    EXPECT_EQ(bench.gate->SetDefect("01020304;Leak;1;0\n"), 1);
    const std::vector<Bytes>& sent = bench.Sent();
    ASSERT_EQ(sent.size(), 5u);
    // The code "01020304" drops the zero digit of each pair and packs 1, 2, 3, 4 two to a byte,
    // giving 0x12, 0x34.
    Bytes codes = {0, 0, 0x12, 0x34, 0x00, 0x00};
    codes.resize(42, 0xFF);
    EXPECT_EQ(sent[2], Frame(0x19, codes));
    Bytes names = {0, 0, 0x23, 0x40, 'L', 'e', 'a', 'k', 0};
    names.resize(42, 0xFF);
    EXPECT_EQ(sent[4], Frame(0x17, names));

    struct Pack {
        const char* code;
        Bytes bytes;
    };
    // Leading zero pairs are skipped and the rest pack left-aligned: "00010203" gives 1, 2, 3 and
    // so 0x12, 0x30; "00000003" gives 0x30, 0x00.
    for (const Pack& p : {Pack{"00000102", {0x12, 0x00}}, Pack{"00000003", {0x30, 0x00}}, Pack{"00010203", {0x12, 0x30}}}) {
        Bench one(1101);
        one.Answer(0x8E, {});
        AnswerAll(one, 0x89, 2);
        one.gate->SetDefect(std::string(p.code) + ";X;0;0\n");
        // Bytes 7 and 8 of the first code block are the first entry's packed code, after the frame
        // head and the block index.
        EXPECT_EQ(Bytes(one.Sent()[2].begin() + 7, one.Sent()[2].begin() + 9), p.bytes) << p.code;
    }
    // 11 lines: two code blocks and six name blocks.
    Bench eleven(1101);
    eleven.Answer(0x8E, {});
    AnswerAll(eleven, 0x89, 3);
    AnswerAll(eleven, 0x87, 7);
    std::string lines;
    for (int i = 0; i < 11; ++i) lines += "01;D;0;1\n";
    EXPECT_EQ(eleven.gate->SetDefect(lines), 11);
    // Sent[0] is the erase; sent[1] is the code header with count 2, and sent[4] follows the two
    // code blocks as the name header with count 6.
    EXPECT_EQ(eleven.Sent()[1], Frame(0x09, {2, 0}));
    EXPECT_EQ(eleven.Sent()[4], Frame(0x07, {6, 0}));
}

TEST(SetGuard, TablesAndClearing) {
    Bench hex(1001);
    hex.Answer(0x86, {});
    hex.Answer(0x86, {});
    EXPECT_EQ(hex.gate->SetGuard("0A1B,Gate keeper\n"), 1);
    // A hex guard id goes low byte first, and the name is cut to 8 bytes: "Gate keeper" becomes
    // "Gate kee".
    EXPECT_EQ(hex.Sent()[1], Frame(0x16, {0, 0, 0x1B, 0x0A, 'G', 'a', 't', 'e', ' ', 'k', 'e', 'e'}));

    Bench clear3001(3001);
    clear3001.Answer(0x86, {});
    // For 3001 an empty guard text only sends the clearing frame 0x06 and returns 0.
    EXPECT_EQ(clear3001.gate->SetGuard(""), 0);
    EXPECT_EQ(clear3001.Sent(), (std::vector<Bytes>{Frame(0x06, {0, 0})}));

    Bench decimal(3001);
    AnswerAll(decimal, 0x86, 2);
    EXPECT_EQ(decimal.gate->SetGuard("2,Li\n"), 1);
    // 3001's guard id is one decimal byte, 2, followed by the name zero-padded to 10 bytes.
    Bytes frame = {0, 0, 2, 'L', 'i'};
    frame.resize(15, 0);
    EXPECT_EQ(decimal.Sent()[1], Frame(0x16, frame));
}

TEST(SetFontLib, RawAndTextFiles) {
    const std::string raw = ::testing::TempDir() + "font_raw.bin";
    {
        std::ofstream file(raw, std::ios::binary);
        // A raw font file of 33 bytes with values 0 to 32.
        for (int i = 0; i < 33; ++i) file.put(static_cast<char>(i));
    }
    Bench bench(1101);
    AnswerAll(bench, 0xC2, 2);
    // Starting at offset 1 sends bytes 1 to 32 and returns 66.
    EXPECT_EQ(bench.gate->SetFontLib(1, raw), 66);
    ASSERT_EQ(bench.Sent().size(), 2u);  // N = 32: one block
    // One block of 32 bytes after its two-byte index holds every byte from offset 1 to the end.
    Bytes block = {0, 0};
    for (int i = 1; i < 33; ++i) block.push_back(static_cast<uint8_t>(i));
    EXPECT_EQ(bench.Sent()[1], Frame(0x42, block));

    Bench past(1101);
    // An offset of 100 is beyond the 33-byte file, so the method returns 0 without writing.
    EXPECT_EQ(past.gate->SetFontLib(100, raw), 0);  // starts past the end: nothing is sent
    EXPECT_TRUE(past.Sent().empty());
    EXPECT_EQ(past.gate->SetFontLib(1, "/nonexistent/font"), 0);
    // An unopenable file gives 0 when the offset is 1 but -67 when the offset is 0.
    EXPECT_EQ(past.gate->SetFontLib(0, "/nonexistent/font"), -67);

    const std::string text = ::testing::TempDir() + "font_text.txt";
    {
        std::ofstream file(text);
        for (int line = 0; line < 4; ++line) {
            // std::hex sticks on the stream, so every value is written as hex: 40 comma-separated
            // values, 0x0 to 0x27, in four lines.
            for (int i = 0; i < 10; ++i) file << "0x" << std::hex << (line * 10 + i) << ",";
            file << "\n";
        }
    }
    Bench font(1101);
    AnswerAll(font, 0xC3, 33);
    // A text font returns 67 and is sent as a header and 32 blocks, whatever the file's length.
    EXPECT_EQ(font.gate->SetFontLib(0, text), 67);
    ASSERT_EQ(font.Sent().size(), 33u);
    Bytes second = {1, 0};
    // Block 1 carries values 32 to 39, then zeros up to 32 bytes.
    for (int i = 32; i < 40; ++i) second.push_back(static_cast<uint8_t>(i));
    second.resize(34, 0);
    EXPECT_EQ(font.Sent()[2], Frame(0x43, second));
    // Block 2 lies past the 40 values and holds only zeros.
    EXPECT_EQ(font.Sent()[3], Frame(0x43, [] { Bytes b = {2, 0}; b.resize(34, 0); return b; }()));
    std::remove(raw.c_str());
    std::remove(text.c_str());
}

// ---------------------------------------------------------------------------
// What callers send reaches the recorder exactly, or nothing is sent.

// A code page of one- and two-byte characters for the code-page path: a byte
// 0xC0..0xFF leads a two-byte character; a lead byte without its second byte
// reads as U+FFFD.
class PairCodePage : public platform::TextCodePages {
public:
    // Bytes below 0xC0 map to themselves; a lead byte takes the next byte with it into one UTF-16
    // unit, so two bytes count as one character.
    std::u16string ToUtf16(unsigned, const std::string& text) override {
        std::u16string out;
        for (size_t i = 0; i < text.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (c < 0xC0) {
                out.push_back(c);
            } else if (i + 1 < text.size()) {
                // The pre-increment consumes the second byte, so the loop resumes after the pair.
                out.push_back(static_cast<char16_t>(0x4E00 + (c << 8) + static_cast<unsigned char>(text[++i])));
            } else {
                out.push_back(0xFFFD);
            }
        }
        return out;
    }
    // Only ToUtf16 takes part in these tests; the other overrides return an empty text or their
    // input unchanged.
    std::string FromUtf16(unsigned, const std::u16string&, char) override { return {}; }
    std::string MapToSimplified(const std::string& text) override { return text; }
};

TEST(CutAtCharacter, CutsBeforeTheCharacterThatWouldCrossTheLimit) {
    struct Case {
        std::string text;
        size_t limit;
        // Without a code page object, CutAtCharacter treats bytes 0x81 to 0xFE as lead bytes.
        std::string gbk;       // without code pages: GBK's lead bytes 0x81..0xFE
        std::string codePage;  // PairCodePage: lead bytes 0xC0..0xFF
    };
    const Case cases[] = {
        {"ABCDEFGHIJKL", 12, "ABCDEFGHIJKL", "ABCDEFGHIJKL"},
        {"ABCDEFGHIJKLM", 12, "ABCDEFGHIJKL", "ABCDEFGHIJKL"},
        {"ABCDEFGHIJK\xD6\xD0", 12, "ABCDEFGHIJK", "ABCDEFGHIJK"},        // the lead byte would be 12th
        {"ABCDEFGHIJ\xD6\xD0X", 12, "ABCDEFGHIJ\xD6\xD0", "ABCDEFGHIJ\xD6\xD0"},  // ends on a boundary
        {"A\x90\x41\x42", 2, "A", "A\x90"},                                // 0x90 leads in GBK only
        {"\xD6\xD0\xCE\xC4", 3, "\xD6\xD0", "\xD6\xD0"},
        {"\xD6\xD0", 1, "", ""},
        {"", 8, "", ""},
    };
    PairCodePage codePage;
    for (const Case& c : cases) {
        EXPECT_EQ(bridge::CutAtCharacter(c.text, c.limit, nullptr), c.gbk) << c.text;
        EXPECT_EQ(bridge::CutAtCharacter(c.text, c.limit, &codePage), c.codePage) << c.text;
    }
}

// A list block of 4-byte items, FF after them up to 10 items.
Bytes ItemBlock(int index, const std::vector<Bytes>& items) {
    // Only the low byte of the index is written, followed by a zero high byte.
    Bytes out = {static_cast<uint8_t>(index), 0};
    for (const Bytes& item : items) out.insert(out.end(), item.begin(), item.end());
    // Two index bytes plus 10 four-byte items make 42; slots without an item stay 0xFF.
    out.resize(2 + 40, 0xFF);
    return out;
}

// The list and table uploads, their hostile inputs: each row either sends
// exactly the frames given or is refused with nothing sent.
using UploadCall = std::function<long(bridge::Tgate&)>;
// One row of an upload table: its description, the call to make, the result expected, and every
// frame expected.
struct UploadCase {
    const char* what;
    UploadCall call;
    long result;
    std::vector<Bytes> frames;  // empty: refused, nothing written
};

UploadCall Situs(std::string text) {
    // The text is captured by value, so the call can run after the case vector is built.
    return [text](bridge::Tgate& g) { return g.SetSitus(text); };
}
UploadCall Guards(std::string text) {
    return [text](bridge::Tgate& g) { return g.SetGuard(text); };
}
UploadCall EventItems(std::string text) {
    return [text](bridge::Tgate& g) { return g.SetEvents(0, text); };
}
UploadCall Listeners(std::string local, std::string centre, std::string list) {
    return [=](bridge::Tgate& g) { return g.SetListenersNumber(local, centre, list); };
}

// 1103's lists: decimal tag numbers, the list cleared first; the guard
// limit counts items, not bytes.
std::vector<UploadCase> UploadsOf1103() {
    // The big-endian bytes of 12345 and 67890.
    const Bytes n12345 = {0x00, 0x00, 0x30, 0x39}, n67890 = {0x00, 0x01, 0x09, 0x32};
    std::string crlf12, lf10;
    std::vector<Bytes> items12;
    for (int i = 0; i < 12; ++i) {
        crlf12 += "123400" + std::to_string(10 + i) + "\r\n";
        const uint32_t v = 12340010u + static_cast<uint32_t>(i);
        // Each item is 12340010 + i split big-endian, matching the decimal line written for it.
        items12.push_back({static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                           static_cast<uint8_t>(v)});
        if (i < 10) lf10 += "123400" + std::to_string(10 + i) + "\n";
    }
    // Twelve items fill block 0 with ten and leave two for block 1.
    const std::vector<Bytes> first10(items12.begin(), items12.begin() + 10);
    const std::vector<Bytes> last2(items12.begin() + 10, items12.end());
    return {
        {"decimal items, CR LF and LF mixed", Situs("12345\r\n67890\n"), 2,
         {Frame(0x41, {0, 0}), Frame(0x41, {1, 0}), Frame(0x41, ItemBlock(0, {n12345, n67890}))}},
        {"the largest item below the filler", Situs("4294967294\n"), 2,
         {Frame(0x41, {0, 0}), Frame(0x41, {1, 0}), Frame(0x41, ItemBlock(0, {{0xFF, 0xFF, 0xFF, 0xFE}}))}},
        {"not a number", Situs("abc\n12345\n"), -1006, {}},
        {"a bad item after good ones", Situs("12345\n67890\n-1\n12345\n"), -1006, {}},
        {"the filler FFFFFFFF", Situs("4294967295\n"), -1006, {}},
        {"20 digits", Situs("12345678901234567890\n"), -1006, {}},
        {"a blank line", Situs("12345\n\n67890\n"), -1006, {}},
        {"blanks around the number", Situs(" 12345\n"), -1006, {}},
        {"only the clear for a short text", Situs("1\n"), 1, {Frame(0x41, {0, 0})}},
        {"12 guards with CR LF", Guards(crlf12), 3,
         {Frame(0x40, {0, 0}), Frame(0x40, {2, 0}), Frame(0x40, ItemBlock(0, first10)), Frame(0x40, ItemBlock(1, last2))}},
        {"10 guards with LF only", Guards(lf10), 2,
         {Frame(0x40, {0, 0}), Frame(0x40, {1, 0}), Frame(0x40, ItemBlock(0, first10))}},
        {"a guard with hex digits", Guards("12345678\r\n1234abcd\r\n"), -1006, {}},
        {"an event item that is no number", EventItems("12\nabcd\n"), -1006, {}},
    };
}

// 8004's "EM" list: the marker line ends at its line feed.
std::vector<UploadCase> UploadsOf8004() {
    // The hex tag "0A1B2C3D" is sent in text order.
    const Bytes tags = {0x0A, 0x1B, 0x2C, 0x3D};
    const std::vector<Bytes> frames = {Frame(0x07, {0, 0}), Frame(0x07, {1, 0}), Frame(0x07, ItemBlock(0, {tags}))};
    return {
        {"EM, LF", Situs("EM\n0A1B2C3D\n"), 2, frames},
        {"EM, CR LF", Situs("EM\r\n0A1B2C3D\r\n"), 2, frames},
        {"EM, LF, one line without its line feed", Situs("EM\n0A1B2C3D"), 2, frames},
    };
}

// 3001's guards: a decimal identifier of one byte.
std::vector<UploadCase> UploadsOf3001() {
    // The guard frame: index 0, the one-byte id 255, then the name zero-padded to 10 bytes.
    Bytes guard255 = {0, 0, 0xFF, 'L', 'i'};
    guard255.resize(15, 0);
    return {
        {"guard identifier 255", Guards("255,Li\n"), 1, {Frame(0x06, {1, 0}), Frame(0x16, guard255)}},
        {"guard identifier 256", Guards("256,Li\n"), -1006, {}},
        {"guard identifier -1", Guards("-1,Li\n"), -1006, {}},
        {"guard identifier abc", Guards("abc,Li\n"), -1006, {}},
        {"a bad identifier after a good one", Guards("1,A\n2x,B\n"), -1006, {}},
    };
}

// 2001's telephone entries: between commas, each in 13 bytes.
std::vector<UploadCase> UploadsOf2001() {
    // An entry frame is the index and the number zero-padded to 13 bytes.
    const auto entry = [](uint8_t index, const std::string& number) {
        return Frame(0x71, Cat({{index, 0}, Padded(number, 13)}));
    };
    return {
        {"entries between commas", Listeners("1", "2", "13800138000,110,13911112222"), 5,
         {Frame(0x70, {5, 0}), entry(0, "1"), entry(1, "2"), entry(2, "13800138000"), entry(3, "110"),
          entry(4, "13911112222")}},
        {"an empty entry stays empty", Listeners("", "", "110,,120"), 5,
         {Frame(0x70, {5, 0}), entry(0, ""), entry(1, ""), entry(2, "110"), entry(3, ""), entry(4, "120")}},
        {"an entry of 14 characters", Listeners("1", "2", "110,12345678901234"), -1006, {}},
        {"a local number of 14 characters", Listeners("12345678901234", "2", "110"), -1006, {}},
        {"a centre number of 14 characters", Listeners("1", "12345678901234", ""), -1006, {}},
    };
}

// 1102's telephone numbers: one frame of 51 characters at the most.
std::vector<UploadCase> UploadsOf1102() {
    // The expected frame: the list in quotes, then the centre number in quotes, 51 characters
    // together.
    Bytes listenersFrame = Text("\"");
    listenersFrame.resize(1 + 49, '1');
    for (uint8_t b : Text("\"\"55\"")) listenersFrame.push_back(b);
    return {
        {"one frame: 51 characters together", Listeners("", "55", std::string(49, '1')), 9,
         {Frame(0x79, listenersFrame)}},
        {"one frame: 52 characters together", Listeners("", "555", std::string(49, '1')), -1006, {}},
        {"one frame: a listeners text of 52", Listeners("", "", std::string(52, '1')), -1006, {}},
    };
}

// 1101's defects: an empty text is refused, not one empty defect.
std::vector<UploadCase> UploadsOf1101() {
    return {{"no defects", [](bridge::Tgate& g) { return g.SetDefect(""); }, -1004, {}}};
}

TEST(ListUploads, ItemsReachTheRecorderExactlyOrNothingIsSent) {
    const struct {
        int etype;
        std::vector<UploadCase> (*cases)();
    } models[] = {{1103, UploadsOf1103}, {8004, UploadsOf8004}, {3001, UploadsOf3001},
                  {2001, UploadsOf2001}, {1102, UploadsOf1102}, {1101, UploadsOf1101}};
    // models pairs each recorder type with the function that builds its rows.
    for (const auto& [etype, cases] : models) {
        for (const UploadCase& c : cases()) {
            SCOPED_TRACE(std::to_string(etype) + " " + c.what);
            Bench bench(etype);
            // Each frame's reply: its command with the top bit flipped (guard data 0x16: 0x86).
            for (const Bytes& frame : c.frames) {
                // Byte 4 of a frame is its command; the reply flips the top bit, except guard data
                // 0x16, which is answered by 0x86.
                bench.Answer(frame[4] == 0x16 ? 0x86 : static_cast<uint8_t>(frame[4] ^ 0x80), {});
            }
            EXPECT_EQ(c.call(*bench.gate), c.result);
            // A refused row has no frames, so this also checks that nothing at all was written.
            EXPECT_EQ(bench.Sent(), c.frames);
        }
    }
}

// Names are cut to their field on a character boundary: a double-byte
// character across the limit is left out whole, never its lead byte alone.
TEST(ListNames, ADoubleByteCharacterAcrossTheLimitIsLeftOut) {
    struct Case {
        const char* what;
        int etype;
        std::function<long(bridge::Tgate&)> call;
        std::vector<uint8_t> replies;
        size_t frame;  // the frame holding the name
        size_t at;     // where the name starts in it
        Bytes name;
    };
    // A two-byte character whose lead byte 0xD6 falls in the non-GBK range of neither path.
    const std::string wide = "\xD6\xD0";
    // Wraps a name in a complete one-site line for 1101.
    const auto site = [](std::string name) {
        return [name](bridge::Tgate& g) { return g.SetSitus("0A1B," + name + ",1,1,1(1)\n"); };
    };
    const Case cases[] = {
        {"site, 12 bytes", 1101, site("ABCDEFGHIJK" + wide), {0x88, 0x88}, 1, 22, Padded("ABCDEFGHIJK", 12)},
        {"site, a character ending at byte 12", 1101, site("ABCDEFGHIJ" + wide + "X"), {0x88, 0x88}, 1, 22,
         Text("ABCDEFGHIJ" + wide)},
        {"event, 12 bytes", 1001, [wide](bridge::Tgate& g) { return g.SetEvents(0, "ABCDEFGHIJK" + wide + "\n"); },
         {0x87, 0x87}, 1, 7, Padded("ABCDEFGHIJK", 12)},
        {"guard, 8 bytes", 1001, [wide](bridge::Tgate& g) { return g.SetGuard("0A1B,ABCDEFG" + wide + "\n"); },
         {0x86, 0x86}, 1, 9, Padded("ABCDEFG", 8)},
        {"defect, 19 bytes", 1101,
         [wide](bridge::Tgate& g) { return g.SetDefect("01;ABCDEFGHIJKLMNOPQR" + wide + ";0;0\n"); },
         {0x8E, 0x89, 0x89, 0x87, 0x87}, 4, 7, Cat({Padded("ABCDEFGHIJKLMNOPQR", 19), {0xFF}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bench bench(c.etype);
        for (uint8_t reply : c.replies) bench.Answer(reply, {});
        EXPECT_EQ(c.call(*bench.gate), 1);
        // The frame must exist before it is indexed, so a shorter upload fails the case instead of
        // reading out of range.
        ASSERT_GT(bench.Sent().size(), c.frame);
        const Bytes& frame = bench.Sent()[c.frame];
        ASSERT_GE(frame.size(), c.at + c.name.size());
        EXPECT_EQ(Bytes(frame.begin() + static_cast<long>(c.at), frame.begin() + static_cast<long>(c.at + c.name.size())),
                  c.name);
    }
}

// The uploads against the simulated recorder when it stops acknowledging at
// frame k ("noackfrom=k"): for every k the method reports the missing reply,
// never success.
TEST(ListUploads, ARecorderThatStopsAcknowledgingIsAFailureAtEveryFrame) {
    struct Case {
        const char* what;
        int etype;
        std::function<long(bridge::Tgate&)> call;
    };
    // Twelve decimal items span two list blocks; six guards give several data frames.
    std::string items12, guards6;
    for (int i = 0; i < 12; ++i) items12 += std::to_string(1000 + i) + "\r\n";
    for (int i = 0; i < 6; ++i) guards6 += "0A1" + std::to_string(i) + ",G" + std::to_string(i) + "\n";
    const Case cases[] = {
        {"sites", 1101, [](bridge::Tgate& g) { return g.SetSitus("0A1B,Gate,116.5,39.9,1(1,3)\nC002,Dock,-1,2.5,7(32)\n"); }},
        {"events", 1101, [](bridge::Tgate& g) { return g.SetEvents(0, "Fire\nWater\n"); }},
        {"defects", 1101, [](bridge::Tgate& g) { return g.SetDefect("01;Leak;1;0\n02;Crack;0;0\n03;Rust;0;0\n"); }},
        {"guards", 1101, [guards6](bridge::Tgate& g) { return g.SetGuard(guards6); }},
        {"site list", 1103, [items12](bridge::Tgate& g) { return g.SetSitus(items12); }},
        {"guard list", 1103, [items12](bridge::Tgate& g) { return g.SetGuard(items12); }},
        {"event list", 1103, [](bridge::Tgate& g) { return g.SetEvents(0, "1\r\n2\r\n"); }},
        {"EM list", 8004, [](bridge::Tgate& g) { return g.SetSitus("EM\r\n0A1B2C3D\r\n01020304\r\n"); }},
        {"telephone entries", 2001, [](bridge::Tgate& g) { return g.SetListenersNumber("1", "2", "110,120,130"); }},
        {"listeners in one frame", 1102, [](bridge::Tgate& g) { return g.SetListenersNumber("", "555", "123"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // How many frames the upload takes when every one is acknowledged.
        size_t frames = 0;
        for (int k = -1; k < static_cast<int>(frames); ++k) {
            // Each run uses a fresh simulated recorder, so a fault set in one run does not carry
            // into the next.
            testing_support::SimBench bench(c.etype);
            bridge::Tgate gate(bench.environment);
            ASSERT_GT(gate.OpenUsb(c.etype), 0);
            // Frames received while opening the device are counted off, so frames counts only the
            // upload's own.
            const size_t before = bench.recorder.ReceivedFrames().size();
            if (k >= 0) {
                ASSERT_TRUE(sim::ApplyFault(bench.recorder.Faults(), "noackfrom=" + std::to_string(k)));
            }
            const long result = c.call(gate);
            if (k < 0) {
                EXPECT_GT(result, 0);
                // The fault-free run must report success and send at least one frame; that count
                // bounds the k runs.
                frames = bench.recorder.ReceivedFrames().size() - before;
                ASSERT_GT(frames, 0u);
            } else {
                // When acknowledgements stop at any frame, from the first to the last, the result
                // is -3001.
                EXPECT_EQ(result, -3001) << "no acknowledgement from frame " << k;
            }
        }
    }
}

// More items than the recorder keeps, and defect codes it cannot pack, are
// refused, not cut: nothing is sent.
TEST(ListLimits, MoreItemsThanTheRecorderKeepsAreRefusedUnsent) {
    // Repeats one line count times to build a text just over a limit.
    const auto lines = [](int count, const std::string& line) {
        std::string text;
        for (int i = 0; i < count; ++i) text += line;
        return text;
    };
    struct Case {
        const char* what;
        int model;
        std::function<long(bridge::Tgate&)> call;
    };
    const Case cases[] = {
        {"5001 guards (1101)", 1101, [&](bridge::Tgate& g) { return g.SetGuard(lines(5001, "0A1B,Li\r\n")); }},
        {"5001 guard items (1103)", 1103, [&](bridge::Tgate& g) { return g.SetGuard(lines(5001, "12345678\r\n")); }},
        {"33 event items (1103)", 1103, [&](bridge::Tgate& g) { return g.SetEvents(0, lines(33, "12345678\r\n")); }},
        {"1025 defects (1101)", 1101, [&](bridge::Tgate& g) { return g.SetDefect(lines(1025, "01;A;1;1\r\n")); }},
        {"a defect code with a sign", 1101, [](bridge::Tgate& g) { return g.SetDefect("01;A;1;1\n-5;B;0;0\n"); }},
        {"a defect code of 9 digits", 1101, [](bridge::Tgate& g) { return g.SetDefect("123456789;A;0;0\n"); }},
        {"a defect code with a letter", 1101, [](bridge::Tgate& g) { return g.SetDefect("1a;A;0;0\n"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No replies are queued, so a frame written before the refusal would still show up in
        // Sent.
        Bench bench(c.model);
        EXPECT_EQ(c.call(*bench.gate), -1006);
        EXPECT_TRUE(bench.Sent().empty());
    }
}

}  // namespace
