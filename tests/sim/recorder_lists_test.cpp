// The simulated recorder's lists: each model acknowledges the list and table
// uploads with the replies the protocol names and keeps what they carried,
// the erase and clear frames empty them, and the collected sites come back
// in the model's own blocks. The frames are built here, not by the bridge,
// so both sides are checked against the protocol on their own.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sim/recorder/record_file.h"
#include "sim/recorder/recorder_sim.h"
#include "tests/sim/recorder_exchange.h"
#include "tests/support/recorder_frame.h"

namespace {

using Bytes = std::vector<uint8_t>;
using sim::ListState;

// Copies the characters only, with no terminating zero, so Text("Gate") is the four bytes G a t e.
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }
// Joins the parts in the order given. Frames below are built by nesting it, for example
// Cat({Word(0), Full(kGate)}) is the index word followed by the 27-byte site record.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// Cuts or fills the text to exactly `width` bytes. Padded("Gate", 12) is four letters and eight
// zero bytes, and a longer text loses its tail. Defect names pass 0xFF as the fill instead of
// zero.
Bytes Padded(const std::string& text, size_t width, uint8_t fill = 0) {
    Bytes out = Text(text);
    out.resize(width, fill);
    return out;
}
// Low byte first, so Word(8200) (0x2008) gives 08 20. Only values up to 0xFFFF fit.
Bytes Word(int value) { return {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)}; }
// High byte first, through the unsigned cast. Gate's coord1 116500000 gives 06 F1 A6 20, and
// Dock's -1000000 gives its two's complement FF F0 BD C0.
Bytes Be32(int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
            static_cast<uint8_t>(v)};
}

using testing_support::Frame;

// A recorder of `model`, awake, and a clock for the frames sent to it.
struct Bench {
    // A sleeping model spends virtual time up to 1000000 waking, so the clock starts at 2000000
    // and the first frame arrives after the wake-up. An awake model starts at 0, and its first
    // frame arrives at 100000.
    explicit Bench(int model) : recorder(model) {
        if (testing_support::Wake(recorder) > 0) now = 2000000;
    }
    // Sends one frame and takes every reply byte queued.
    Bytes Ask(const Bytes& frame) {
        // Each frame comes 100000 microseconds after the one before, so arrival times always rise
        // and the recorder sees separate frames.
        now += 100000;
        return testing_support::Ask(recorder, frame, now);
    }
    // Reads the lists as they stand at the call. The checks take it once, after every step of an
    // upload.
    const ListState& State() const { return recorder.Lists().State(); }

    sim::RecorderSimulator recorder;
    uint64_t now = 0;
};

// A site record's frame forms, from its fields.
struct Site {
    // With id0 = 0x1B and id1 = 0x0A the recorder reports the id as "0A1B", the high byte printed
    // first.
    uint8_t id0, id1;  // record bytes 0 and 1 (the id's low byte first)
    std::string name;
    // Coordinates in millionths: 116500000 is 116.5, and Describe prints it as 116.500000.
    int32_t coord1, coord2;
    uint8_t number;
    // A bit mask: Gate's 0x05 sets bits 0 and 2, which the comments below list as events 1 and 3,
    // and Dock's 0x80 in byte 3 is bit 31, event 32.
    Bytes events;  // 4 bytes
};
// Gate carries positive coordinates and Dock negative ones, so both signs of Be32 are exercised.
// Their ids differ in which byte is high, which shows the byte order.
const Site kGate = {0x1B, 0x0A, "Gate", 116500000, 39900000, 1, {0x05, 0, 0, 0}};  // 0A1B,Gate,116.5,39.9,1(1,3)
const Site kDock = {0x02, 0xC0, "Dock", -1000000, 2500000, 7, {0, 0, 0, 0x80}};   // C002,Dock,-1,2.5,7(32)
// SiteUpload: bytes 0-1, 20-23, 16-19, 24, 25-28, 4-15.
Bytes Full(const Site& s) {
    // 2 + 4 + 4 + 1 + 4 + 12 = 27 bytes: id, coord2, coord1, number, events, name. FullSites
    // compares a stored record against this exact sequence.
    return Cat({{s.id0, s.id1}, Be32(s.coord2), Be32(s.coord1), {s.number}, s.events, Padded(s.name, 12)});
}
// CompactSiteUpload: the two id bytes, the name, the events (3001: id high byte first).
Bytes Compact(const Site& s, bool highFirst = false) {
    // 2 + 12 + 4 = 18 bytes, with no coordinates or number. With highFirst Gate's id goes out as
    // 0A 1B, and the recorder must still report it as "0A1B".
    return Cat({highFirst ? Bytes{s.id1, s.id0} : Bytes{s.id0, s.id1}, Padded(s.name, 12), s.events});
}
// PositionSiteUpload of 8004: bytes 0-3 (id in text order), 20-23, 16-19, 24.
Bytes Position(const Bytes& id4, const Site& s) { return Cat({id4, Be32(s.coord2), Be32(s.coord1), {s.number}}); }

// A ListUpload block: `items` of `size` bytes, FF after them up to `perBlock`.
Bytes ItemBlock(int index, const std::vector<Bytes>& items, size_t size, size_t perBlock) {
    // The index word comes first, then the items back to back. The block is filled with 0xFF to 2
    // + size * perBlock bytes: 4-byte items ten a block make 42 bytes, and two items leave 32
    // bytes of FF.
    Bytes out = Word(index);
    for (const Bytes& item : items) out.insert(out.end(), item.begin(), item.end());
    // resize also cuts off items beyond perBlock, so a block never outgrows its fixed length.
    out.resize(2 + size * perBlock, 0xFF);
    return out;
}
// The index word and a 12-byte zero-padded name. "Broken lamp" is 11 letters and one zero.
Bytes Name12(int index, const std::string& name) { return Cat({Word(index), Padded(name, 12)}); }

// One upload: the frames in order and the bare reply command each expects.
struct Step {
    // The whole frame as sent, built with Frame from a command byte and payload.
    Bytes frame;
    // The reply is a bare frame of this command, with no payload. The test compares it with
    // Frame(reply).
    uint8_t reply;
};

// What an upload left in the recorder's lists.
using Check = std::function<void(const ListState&)>;

// An upload a model takes, and what it keeps of it.
struct Upload {
    // Label for SCOPED_TRACE, printed with the model number when a step or check fails.
    const char* what;
    // Sent in order to one fresh recorder. Each step's reply is checked before the next frame goes
    // out.
    std::vector<Step> steps;
    // Run once, after the last step.
    Check check;
};

// ---- the frames and checks the models share ----

const Bytes kItemA4 = {0x12, 0x34, 0x56, 0x78}, kItemB4 = {0x00, 0x00, 0x00, 0x2A};
// Six bytes, so only one fits a frame the way ListUpload builds it, with eight places a block.
const Bytes kItemA6 = {0x00, 0x00, 0x12, 0x34, 0x56, 0x78};

// The expected event bytes are always Gate's 05 00 00 00. The `events` text is only printed beside
// a failure.
Check OneSite(const char* id, const char* name, const char* events) {
    return [=](const ListState& s) {
        ASSERT_EQ(s.sites.size(), 1u);
        EXPECT_EQ(s.sites[0].id, id);
        EXPECT_EQ(s.sites[0].name, name);
        EXPECT_EQ(s.sites[0].events, (std::array<uint8_t, 4>{0x05, 0, 0, 0})) << events;
    };
}

// Gate and Dock, uploaded whole.
void FullSites(const ListState& s) {
    // Gate's fields are read one by one. Dock's raw bytes must equal Full(kDock), that is the data
    // frame's payload after its index word.
    ASSERT_EQ(s.sites.size(), 2u);
    EXPECT_EQ(s.sites[0].form, sim::ReceivedSite::Form::kFull);
    EXPECT_EQ(s.sites[0].id, "0A1B");
    EXPECT_EQ(s.sites[0].name, "Gate");
    EXPECT_EQ(s.sites[0].coord1, 116500000);
    EXPECT_EQ(s.sites[0].coord2, 39900000);
    EXPECT_EQ(s.sites[0].number, 1);
    EXPECT_EQ(s.sites[1].id, "C002");
    // A negative coordinate survives the big-endian round trip as -1000000, not as a large
    // unsigned value.
    EXPECT_EQ(s.sites[1].coord1, -1000000);
    EXPECT_EQ(s.sites[1].events, (std::array<uint8_t, 4>{0, 0, 0, 0x80}));
    EXPECT_EQ(s.sites[1].bytes, Full(kDock));
}

// SiteUpload: a header with the count, a data frame a site.
std::vector<Step> SiteUpload(uint8_t header, uint8_t data, uint8_t reply) {
    // The header's count is 2 and the data frames carry indices 0 and 1. Every frame, header
    // included, expects the same reply byte.
    return {{Frame(header, Word(2)), reply},
            {Frame(data, Cat({Word(0), Full(kGate)})), reply},
            {Frame(data, Cat({Word(1), Full(kDock)})), reply}};
}
// The defaults 0x08, 0x18 and 0x88 are the frames most models share. An unlisted model gets them
// too.
Upload Sites(uint8_t header = 0x08, uint8_t data = 0x18, uint8_t reply = 0x88) {
    return {"sites", SiteUpload(header, data, reply), FullSites};
}

// Event names: a header with the count, a data frame a name.
std::vector<Step> EventUpload(uint8_t header, uint8_t data, uint8_t dataReply) {
    // The header's reply is always header ^ 0x80 (0x07 gives 0x87, 0x40 gives 0xC0). The data
    // reply is passed in because models differ: 1002 answers data 0x17 with 0x87, while 3001
    // answers data 0x19 with 0x89, the header's reply.
    return {{Frame(header, Word(2)), static_cast<uint8_t>(header ^ 0x80)},
            {Frame(data, Name12(0, "Fire")), dataReply},
            {Frame(data, Name12(1, "Broken lamp")), dataReply}};
}
// `second` picks events2, the list a model keeps for its other event type, instead of events.
Check Events(bool second = false) {
    return [=](const ListState& s) {
        EXPECT_EQ(second ? s.events2 : s.events, (std::vector<std::string>{"Fire", "Broken lamp"}));
    };
}

// ListUpload: ListUpload(0) clears, then a header and the blocks, one reply
// byte for all; two 4-byte items or one 6-byte item.
std::vector<Step> ListUpload(uint8_t command, size_t size) {
    // Eight 6-byte places (50-byte block) or ten 4-byte places (42-byte block).
    const size_t perBlock = size == 6 ? 8 : 10;
    // One command byte carries the clear, the header and the block, so all three steps expect the
    // same reply.
    const uint8_t reply = static_cast<uint8_t>(command ^ 0x80);
    // The block frame also begins with 00 00, its index 0, so only its length sets it apart from
    // the clearing ListUpload(0).
    const std::vector<Bytes> items = size == 6 ? std::vector<Bytes>{kItemA6} : std::vector<Bytes>{kItemA4, kItemB4};
    return {{Frame(command, Word(0)), reply},
            {Frame(command, Word(1)), reply},
            {Frame(command, ItemBlock(0, items, size, perBlock)), reply}};
}
// The default expects the two 4-byte items alone. The FF places after them in the block must not
// become items.
Check Items(sim::BlockList ListState::*list, sim::BlockList items = {kItemA4, kItemB4}) {
    return [=](const ListState& s) { EXPECT_EQ(s.*list, items); };
}

// Defects: the same frames on every model. 3 defects: codes 12 34
// (address 0), 12 00 (20), 30 00 (40); names with their flags.
Upload Defects(const char* what = "defects") {
    // Header 0x09 with count 1, then one block: 2 index bytes and three 4-byte codes, filled with
    // FF to 42 bytes, ten places. Each code ends in a big-endian address, 00 00, 00 14 (20) and 00
    // 28 (40), one step per 20-byte name.
    Bytes codes = Cat({Word(0), {0x12, 0x34, 0x00, 0x00, 0x12, 0x00, 0x00, 0x14, 0x30, 0x00, 0x00, 0x28}});
    codes.resize(42, 0xFF);
    // Name header 0x07 with count 2, so two 42-byte frames of two 20-byte places each. The second
    // place of frame 1 is all FF and must not become a name.
    const Bytes names0 = Cat({Word(0), Padded("#@Lamp", 20, 0xFF), Padded("#\"Door", 20, 0xFF)});
    const Bytes names1 = Cat({Word(1), Padded("Glass", 20, 0xFF), Bytes(20, 0xFF)});
    return {what,
            {{Frame(0x09, Word(1)), 0x89},
             {Frame(0x19, codes), 0x89},
             {Frame(0x07, Word(2)), 0x87},
             {Frame(0x17, names0), 0x87},
             {Frame(0x17, names1), 0x87}},
            [](const ListState& s) {
                // Only the three written codes come back. The seven FF places after them are not
                // kept.
                EXPECT_EQ(s.defectCodes, (sim::BlockList{{0x12, 0x34, 0x00, 0x00},
                                                         {0x12, 0x00, 0x00, 0x14},
                                                         {0x30, 0x00, 0x00, 0x28}}));
                // The flag characters '#', '@' and '"' stay part of the stored name, and the FF
                // fill is dropped.
                EXPECT_EQ(s.defectNames, (sim::BlockList{Text("#@Lamp"), Text("#\"Door"), Text("Glass")}));
            }};
}

// Two guards, five a frame: 0A1B "Gate kee", C002 "Dock".
const Bytes kGuardBlock = Cat({Word(0), {0x1B, 0x0A}, Padded("Gate kee", 8), {0x02, 0xC0}, Padded("Dock", 8)});

// Two blocks of a raw font: 00..1F, then four AA.
Bytes FontBlock(int index) {
    // 2 + 32 = 34 bytes. Block 0 holds 00 to 1F, and block 1 holds AA AA AA AA then 28 FF. A font
    // keeps the FF bytes, unlike the lists: 1101 expects 64 font bytes, and font[35] is block 1's
    // fourth byte, 0xAA.
    Bytes block = Word(index);
    for (int i = 0; i < 32; ++i) block.push_back(index == 0 ? static_cast<uint8_t>(i) : (i < 4 ? 0xAA : 0xFF));
    return block;
}

// ---- each model's uploads ----

std::vector<Upload> UploadsOfCode0() { return {{"events", EventUpload(0x07, 0x17, 0x87), Events()}}; }

// Code 1 uses 0x40 and 0x41, answered with 0xC0 and 0xC1.
std::vector<Upload> UploadsOfCode1() { return {{"events", EventUpload(0x40, 0x41, 0xC1), Events()}}; }

// 1001 packs compact sites several to a frame. Frame 0 holds Gate and Dock, places 0 and 1, and
// frame 1 places Gate again at 2, so three sites are kept.
std::vector<Upload> UploadsOf1001() {
    return {
        {"two compact sites a frame",
         {{Frame(0x08, Word(2)), 0x88},
          {Frame(0x18, Cat({Word(0), Compact(kGate), Compact(kDock)})), 0x88},
          {Frame(0x18, Cat({Word(1), Compact(kGate)})), 0x88}},
         [](const ListState& s) {
             ASSERT_EQ(s.sites.size(), 3u);
             EXPECT_EQ(s.sites[1].id, "C002");
             EXPECT_EQ(s.sites[2].form, sim::ReceivedSite::Form::kCompact);
         }},
        {"events", EventUpload(0x07, 0x17, 0x87), Events()},
        Defects(),
        {"guards, five a frame", {{Frame(0x06, Word(1)), 0x86}, {Frame(0x16, kGuardBlock), 0x86}},
         [](const ListState& s) {
             // Guards are 10 bytes: a 2-byte id, low byte first, and an 8-byte name. "Gate kee"
             // fills its name exactly.
             ASSERT_EQ(s.guards.size(), 2u);
             EXPECT_EQ(s.guards[0].id, "0A1B");
             EXPECT_EQ(s.guards[1].id, "C002");
             EXPECT_EQ(s.guards[1].name, "Dock");
         }},
    };
}

// 1002 takes event names on header 0x09 but data 0x17. The replies are 0x89 to the header and 0x87
// to each name.
std::vector<Upload> UploadsOf1002() {
    return {
        {"compact sites", {{Frame(0x08, Word(1)), 0x88}, {Frame(0x18, Cat({Word(0), Compact(kGate)})), 0x88}},
         OneSite("0A1B", "Gate", "1,3")},
        {"events of type 80021: header 0x09", EventUpload(0x09, 0x17, 0x87), Events()},
    };
}

// 1101's raw font uses 0x42 for its header (count 2) and its two blocks. fontCommand keeps which
// command carried it, so 0x42 here and 0x43 for 8004's text font.
std::vector<Upload> UploadsOf1101() {
    return {
        Sites(),
        {"events", EventUpload(0x50, 0x51, 0xD1), Events()},
        Defects(),
        {"raw font",
         {{Frame(0x42, Word(2)), 0xC2}, {Frame(0x42, FontBlock(0)), 0xC2}, {Frame(0x42, FontBlock(1)), 0xC2}},
         [](const ListState& s) {
             // Two blocks of 32 bytes each. font[31] is block 0's last byte, 31.
             ASSERT_EQ(s.font.size(), 64u);
             EXPECT_EQ(s.font[31], 31);
             EXPECT_EQ(s.font[35], 0xAA);
             EXPECT_EQ(s.fontCommand, 0x42);
         }},
    };
}

// All numbers are in one 0x79 frame as quoted strings: the first quoted number is a listener and
// the second the centre.
std::vector<Upload> UploadsOf1102() {
    return {
        Sites(),
        {"numbers in one frame", {{Frame(0x79, Text("\"13900001111\"\"13800138000\"")), 0xF9}},
         [](const ListState& s) {
             EXPECT_EQ(s.telephones.listeners, (std::vector<std::string>{"13900001111"}));
             EXPECT_EQ(s.telephones.centre, "13800138000");
         }},
    };
}

// 1103 uploads lists with ListUpload on one byte each: 0x41 sites, 0x42 events, 0x40 guards.
std::vector<Upload> UploadsOf1103() {
    return {
        {"site list", ListUpload(0x41, 4), Items(&ListState::siteItems)},
        {"event list", ListUpload(0x42, 4), Items(&ListState::eventItems)},
        Defects(),
        {"guard list", ListUpload(0x40, 4), Items(&ListState::guardItems)},
        {"raw font beside its event list", {{Frame(0x42, Word(1)), 0xC2}, {Frame(0x42, FontBlock(0)), 0xC2}},
         [](const ListState& s) {
             // 0x42 also carries the raw font. A 34-byte block holds a 32-byte font block, not an
             // event list block, so the event items stay empty.
             EXPECT_EQ(s.font.size(), 32u);
             EXPECT_TRUE(s.eventItems.empty());
         }},
    };
}

// Six-byte site items, eight places a block.
std::vector<Upload> UploadsOf1104() {
    return {{"site list of 6-byte items", ListUpload(0x41, 6), Items(&ListState::siteItems, {kItemA6})}};
}

// An empty pair of quotes still yields one listener, the empty string, not an empty list.
std::vector<Upload> UploadsOf1105() {
    return {{"numbers in one frame, both empty", {{Frame(0x79, Text("\"\"\"\"")), 0xF9}},
             [](const ListState& s) { EXPECT_EQ(s.telephones.listeners, (std::vector<std::string>{""})); }}};
}

// 1107 takes its site list on 0x07, which other models use for event names.
std::vector<Upload> UploadsOf1107() {
    return {{"EM site list", ListUpload(0x07, 4), Items(&ListState::siteItems)}, Defects()};
}

// 2001 sends numbers one a frame, each 13 bytes after the index word. Index 0 is the local number,
// 1 the centre and 2 a listener. The third uses all 13 characters, so nothing is padded.
std::vector<Upload> UploadsOf2001() {
    return {
        Sites(),
        {"numbers, one a frame",
         {{Frame(0x70, Word(3)), 0xF0},
          {Frame(0x71, Cat({Word(0), Padded("5550001", 13)})), 0xF1},
          {Frame(0x71, Cat({Word(1), Padded("13800138000", 13)})), 0xF1},
          {Frame(0x71, Cat({Word(2), Text("1390000111122")})), 0xF1}},
         [](const ListState& s) {
             EXPECT_EQ(s.telephones.local, "5550001");
             EXPECT_EQ(s.telephones.centre, "13800138000");
             EXPECT_EQ(s.telephones.listeners, (std::vector<std::string>{"1390000111122"}));
         }},
        {"raw font of 8200 blocks: block numbers above the lists'",
         {{Frame(0x42, Word(8200)), 0xC2},
          {Frame(0x42, FontBlock(0)), 0xC2},
          {Frame(0x42, Cat({Word(8199), Bytes(32, 0x5A)})), 0xC2}},
         [](const ListState& s) {
             // The header announces 8200 blocks, but only blocks 0 and 8199 are sent. The font
             // still spans 8200 * 32 = 262400 bytes, so blocks are placed by index, and the last
             // byte comes from block 8199.
             ASSERT_EQ(s.font.size(), 8200u * 32);
             EXPECT_EQ(s.font.back(), 0x5A);
         }},
    };
}

// 2002 is a model that needs waking, so Bench starts its frames at 2100000.
std::vector<Upload> UploadsOf2002() {
    return {
        {"events", EventUpload(0x50, 0x51, 0xD1), Events()},
        {"guards", {{Frame(0x06, Word(1)), 0x86}, {Frame(0x16, kGuardBlock), 0x86}},
         [](const ListState& s) { EXPECT_EQ(s.guards.size(), 2u); }},
    };
}

// 2003 takes the same site frames as the defaults. Only the label changes.
std::vector<Upload> UploadsOf2003() {
    Upload sites = Sites();
    sites.what = "sites (as 2002)";
    return {sites};
}

// 3001 sends a compact site's id high byte first. The header counts 2, but frame 1 is only an
// index word, so one site is kept.
std::vector<Upload> UploadsOf3001() {
    return {
        {"compact: id high byte first, empty frames after the last site",
         {{Frame(0x08, Word(2)), 0x88},
          {Frame(0x18, Cat({Word(0), Compact(kGate, true)})), 0x88},
          {Frame(0x18, Word(1)), 0x88}},
         OneSite("0A1B", "Gate", "1,3")},
        {"compact, two a frame: frame 1 holds site 2",
         {{Frame(0x08, Word(3)), 0x88},
          {Frame(0x18, Cat({Word(0), Compact(kGate, true), Compact(kDock, true)})), 0x88},
          {Frame(0x18, Cat({Word(1), Compact(kGate, true)})), 0x88},
          {Frame(0x18, Word(2)), 0x88}},
         [](const ListState& s) {
             // Header count 3: frame 0 holds two sites and frame 1 places Gate third. The trailing
             // empty frame 2 adds nothing.
             ASSERT_EQ(s.sites.size(), 3u);
             EXPECT_EQ(s.sites[1].id, "C002");
             EXPECT_EQ(s.sites[2].id, "0A1B");
         }},
        {"compact, one a frame: frame 1 holds site 1",
         {{Frame(0x08, Word(2)), 0x88},
          {Frame(0x18, Cat({Word(0), Compact(kGate, true)})), 0x88},
          {Frame(0x18, Cat({Word(1), Compact(kDock, true)})), 0x88}},
         [](const ListState& s) {
             // With one site in each frame, frame 1's Dock is the second site.
             ASSERT_EQ(s.sites.size(), 2u);
             EXPECT_EQ(s.sites[1].id, "C002");
         }},
        {"GPS sites on 0x07/0x17", SiteUpload(0x07, 0x17, 0x87), FullSites},
        {"events", EventUpload(0x09, 0x19, 0x89), Events()},
        Defects(),
        {"guards, decimal identifiers",
         {{Frame(0x06, Word(1)), 0x86}, {Frame(0x16, Cat({Word(0), {42}, Padded("Gate kee", 8), Bytes(4, 0)})), 0x86}},
         [](const ListState& s) {
             // 3001 guards have a one-byte id shown in decimal: byte 42 becomes "42", not "2A".
             // The name is 8 bytes and 4 zero bytes follow it.
             ASSERT_EQ(s.guards.size(), 1u);
             EXPECT_EQ(s.guards[0].id, "42");
             EXPECT_EQ(s.guards[0].name, "Gate kee");
         }},
    };
}

// 3002 stores these names in events2. Events(true) checks that list.
std::vector<Upload> UploadsOf3002() {
    return {{"events of type 30011", EventUpload(0x0D, 0x1D, 0x8D), Events(true)}};
}

std::vector<Upload> UploadsOf8001() { return {Sites(), {"events", EventUpload(0x50, 0x51, 0xD1), Events()}}; }

// 8002 keeps two event lists. 0x07/0x17 fill events and 0x09/0x19 fill events2, and the names on
// 0x19 are answered 0x99 while their header gets 0x89.
std::vector<Upload> UploadsOf8002() {
    return {
        {"events", EventUpload(0x07, 0x17, 0x87), Events()},
        {"events of type 80021", EventUpload(0x09, 0x19, 0x99), Events(true)},
    };
}

std::vector<Upload> UploadsOf8003() { return {Sites(), {"events", EventUpload(0x07, 0x17, 0x87), Events()}}; }

// 8004 uses 0x06 for both the header and the position sites. The 4 id bytes are kept in the order
// sent, so 12 34 56 78 reads "12345678".
std::vector<Upload> UploadsOf8004() {
    return {
        {"position sites",
         {{Frame(0x06, Word(1)), 0x86}, {Frame(0x06, Cat({Word(0), Position({0x12, 0x34, 0x56, 0x78}, kGate)})), 0x86}},
         [](const ListState& s) {
             ASSERT_EQ(s.sites.size(), 1u);
             EXPECT_EQ(s.sites[0].form, sim::ReceivedSite::Form::kPosition);
             EXPECT_EQ(s.sites[0].id, "12345678");
             EXPECT_EQ(s.sites[0].coord1, 116500000);
             EXPECT_EQ(s.sites[0].coord2, 39900000);
         }},
        {"EM site list", ListUpload(0x07, 4), Items(&ListState::siteItems)},
        {"event list", ListUpload(0x15, 4), Items(&ListState::eventItems)},
        {"numbers on 0x36", {{Frame(0x36, Text("\"139\"\"138\"")), 0xB6}},
         [](const ListState& s) { EXPECT_EQ(s.telephones.centre, "138"); }},
        Defects("defects (header taken as the mode value)"),
        {"guard list", ListUpload(0x0C, 4), Items(&ListState::guardItems)},
        {"text font", {{Frame(0x43, Word(32)), 0xC3}, {Frame(0x43, FontBlock(0)), 0xC3}},
         [](const ListState& s) {
             // 8004's text font goes on 0x43. A count of 32 with one 32-byte block gives 32 bytes.
             EXPECT_EQ(s.font.size(), 32u);
             EXPECT_EQ(s.fontCommand, 0x43);
         }},
    };
}

// A model the tables do not list takes the default frames.
std::vector<Upload> UploadsOfAnUnlistedModel() { return {Sites()}; }

// Model 4711 appears in no model table, so it shows the defaults. Each entry's function is called
// fresh in the test, so no Upload is shared.
const struct {
    int model;
    std::vector<Upload> (*uploads)();
} kUploadsByModel[] = {
    {0, UploadsOfCode0},    {1, UploadsOfCode1},    {1001, UploadsOf1001}, {1002, UploadsOf1002},
    {1101, UploadsOf1101},  {1102, UploadsOf1102},  {1103, UploadsOf1103}, {1104, UploadsOf1104},
    {1105, UploadsOf1105},  {1107, UploadsOf1107},  {2001, UploadsOf2001}, {2002, UploadsOf2002},
    {2003, UploadsOf2003},  {3001, UploadsOf3001},  {3002, UploadsOf3002}, {8001, UploadsOf8001},
    {8002, UploadsOf8002},  {8003, UploadsOf8003},  {8004, UploadsOf8004}, {4711, UploadsOfAnUnlistedModel},
};

// Each upload gets a new Bench, so no upload sees what an earlier one stored. Every step must get
// exactly one bare reply frame, and the check reads the lists once the steps are done.
TEST(RecorderListsTest, EachModelAcknowledgesItsUploadsAndKeepsWhatTheyCarried) {
    for (const auto& [model, uploads] : kUploadsByModel) {
        for (const Upload& upload : uploads()) {
            SCOPED_TRACE(std::to_string(model) + " " + upload.what);
            Bench bench(model);
            for (const Step& step : upload.steps) EXPECT_EQ(bench.Ask(step.frame), Frame(step.reply));
            upload.check(bench.State());
        }
    }
}

// The bridge sends a frame again when its reply was lost: what it carries
// lands on its own place. A new upload (its first data frame) replaces the
// list, also when it is shorter.
TEST(RecorderListsTest, AFrameSentAgainDoesNotDoubleAndANewUploadReplaces) {
    // Each case sends the header, the first data frame twice, then the rest, then starts over with
    // just the header and the first frame.
    struct Case {
        const char* what;
        int model;
        Bytes header;
        // Each frame is complete, made with Frame.
        std::vector<Bytes> data;  // frames of the first upload; the second is its first frame alone
        std::function<size_t(const ListState&)> count;
        // Counts include empty places. 8004's block 1 item lands at place 10 after nine FF places,
        // giving 11, while FF places after the last item are not counted.
        size_t full;       // after the first upload
        // For the telephone case this is 0, since frames 0 and 1 are the local and centre numbers
        // and only frames 2 and 3 are listeners.
        size_t firstOnly;  // after the second
    };
    const Bytes guards0 = Frame(0x16, Cat({Word(0), {0x1B, 0x0A}, Padded("Gate", 8)}));
    Bytes codes0 = Cat({Word(0), {0x12, 0x34, 0x00, 0x00}});
    // One code, then nine FF places. The second frame's 40 zero bytes are ten all-zero codes, so
    // 10 + 10 = 20 codes are counted.
    codes0.resize(42, 0xFF);
    Bytes font0 = Word(0);
    // Font blocks are 34 bytes here, the index word and 32 bytes. Two blocks give 64 bytes, and
    // one gives 32.
    font0.resize(34, 0x11);
    Bytes font1 = Word(1);
    font1.resize(34, 0x22);
    const Case cases[] = {
        {"1102 sites", 1102, Frame(0x08, Word(2)),
         {Frame(0x18, Cat({Word(0), Full(kGate)})), Frame(0x18, Cat({Word(1), Full(kDock)}))},
         [](const ListState& s) { return s.sites.size(); }, 2, 1},
        {"1101 events", 1101, Frame(0x50, Word(2)), {Frame(0x51, Name12(0, "Fire")), Frame(0x51, Name12(1, "Leak"))},
         [](const ListState& s) { return s.events.size(); }, 2, 1},
        {"8004 guard items", 8004, Frame(0x0C, Word(2)),
         {Frame(0x0C, ItemBlock(0, {{1, 2, 3, 4}}, 4, 10)), Frame(0x0C, ItemBlock(1, {{5, 6, 7, 8}}, 4, 10))},
         [](const ListState& s) { return s.guardItems.size(); }, 11, 1},  // 9 empty places between
        {"1001 guards", 1001, Frame(0x06, Word(2)),
         {guards0, Frame(0x16, Cat({Word(1), {0x02, 0xC0}, Padded("Dock", 8)}))},
         [](const ListState& s) { return s.guards.size(); }, 6, 1},  // 4 empty places between
        {"1101 defect codes", 1101, Frame(0x09, Word(2)),
         {Frame(0x19, codes0), Frame(0x19, Cat({Word(1), Bytes(40, 0)}))},
         [](const ListState& s) { return s.defectCodes.size(); }, 20, 1},
        {"1101 font", 1101, Frame(0x42, Word(2)), {Frame(0x42, font0), Frame(0x42, font1)},
         [](const ListState& s) { return s.font.size(); }, 64, 32},
        {"2001 telephone numbers", 2001, Frame(0x70, Word(4)),
         {Frame(0x71, Cat({Word(0), Padded("1", 13)})), Frame(0x71, Cat({Word(1), Padded("2", 13)})),
          Frame(0x71, Cat({Word(2), Padded("3", 13)})), Frame(0x71, Cat({Word(3), Padded("4", 13)}))},
         [](const ListState& s) { return s.telephones.listeners.size(); }, 2, 0},
    };
    // Sending frame 0 once before the loop and again in it is the repeat: a frame placed by its
    // own index must not add a second copy.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bench bench(c.model);
        bench.Ask(c.header);
        bench.Ask(c.data.front());
        // Only checks that some reply came back, since these frames' replies differ between cases.
        for (const Bytes& frame : c.data) EXPECT_FALSE(bench.Ask(frame).empty());
        EXPECT_EQ(c.count(bench.State()), c.full);
        // The same header starting over begins a new upload. Its first data frame replaces the old
        // list, even though it is shorter.
        bench.Ask(c.header);
        bench.Ask(c.data.front());
        EXPECT_EQ(c.count(bench.State()), c.firstOnly);
    }
}

// "noackfrom=K": list frames before K are answered; K and every frame after
// it, a list frame or not, go unanswered, though the recorder still hears them.
TEST(RecorderListsTest, NoAckFromStopsAnsweringAtListFrameK) {
    // k counts list frames only. With k = 0 all three go unanswered, with k = 2 the header and
    // "Fire" are answered, and "Leak" is not.
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        Bench bench(1101);
        // Answered before the fault is set, so the count of list frames starts with the 0x50
        // header.
        EXPECT_FALSE(bench.Ask(Frame(0x0A, {})).empty());  // the open command is no list frame
        ASSERT_TRUE(sim::ApplyFault(bench.recorder.Faults(), "noackfrom=" + std::to_string(k)));
        const std::vector<Bytes> frames = {Frame(0x50, Word(2)), Frame(0x51, Name12(0, "Fire")),
                                           Frame(0x51, Name12(1, "Leak"))};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(bench.Ask(frames[static_cast<size_t>(i)]).empty(), i >= k) << "frame " << i;
        }
        // Once answers stop, even the open command, which is no list frame, gets nothing.
        EXPECT_TRUE(bench.Ask(Frame(0x0A, {})).empty());
        // Both 0x51 frames are still counted as received, whether or not they were answered.
        EXPECT_EQ(bench.recorder.CommandsReceived(0x51), 2);
    }
    sim::RecorderFaults faults;
    // The fault can also be applied to a standalone RecorderFaults, without a recorder.
    EXPECT_TRUE(sim::ApplyFault(faults, "noackfrom=12"));
    EXPECT_EQ(faults.noAckFrom, 12);
    // A missing value, an empty one, a negative one or a non-number are each refused.
    for (const char* name : {"noackfrom", "noackfrom=", "noackfrom=-1", "noackfrom=x"}) {
        EXPECT_FALSE(sim::ApplyFault(faults, name)) << name;
    }
    // The help text must list the fault with its argument form.
    EXPECT_NE(std::string(sim::FaultNames()).find("noackfrom=K"), std::string::npos);
}

// Each case loads a list, sends an erase or clear, expects its bare reply and then finds the list
// empty.
TEST(RecorderListsTest, EraseAndClearFramesEmptyTheirLists) {
    struct Case {
        const char* what;
        int model;
        std::vector<Bytes> load;
        Bytes erase;
        uint8_t reply;
        std::function<bool(const ListState&)> empty;
    };
    const Bytes sites = Frame(0x18, Cat({Word(0), Full(kGate)}));
    const Bytes compact = Frame(0x18, Cat({Word(0), Compact(kGate)}));
    const Bytes gps3001 = Frame(0x17, Cat({Word(0), Full(kGate)}));
    const Bytes compact3001 = Frame(0x18, Cat({Word(0), Compact(kGate, true)}));
    const Bytes position = Frame(0x06, Cat({Word(0), Position({1, 2, 3, 4}, kGate)}));
    // A bare 42-byte block with one 4-byte item. Each case wraps it in its own command.
    const Bytes item = ItemBlock(0, {{1, 2, 3, 4}}, 4, 10);
    // The erase commands empty the recorder's site memory, collected sites too;
    // a clearing upload replaces the uploaded list only.
    const auto noSites = [](const ListState& s) { return s.sites.empty() && s.collected.empty(); };
    // The collected site must remain: a clearing upload is expected to leave it alone.
    const auto noUploadedSites = [](const ListState& s) { return s.sites.empty() && !s.collected.empty(); };
    const auto noSiteItems = [](const ListState& s) { return s.siteItems.empty(); };
    const auto noEvents = [](const ListState& s) { return s.events.empty() && s.events2.empty(); };
    const auto noEventItems = [](const ListState& s) { return s.eventItems.empty(); };
    const auto noGuards = [](const ListState& s) { return s.guards.empty(); };
    const auto noGuardItems = [](const ListState& s) { return s.guardItems.empty(); };
    const Bytes guards = Frame(0x16, Cat({Word(0), {0x1B, 0x0A}, Padded("Gate", 8)}));
    const Case cases[] = {
        // ErasureSitus per model (and SetSitus without text).
        {"1102 ErasureSitus", 1102, {sites}, Frame(0x0D), 0x8D, noSites},
        {"1001 ErasureSitus", 1001, {compact}, Frame(0x0D), 0x8D, noSites},
        {"1103 ErasureSitus", 1103, {Frame(0x41, item)}, Frame(0x0D), 0x8D, noSiteItems},
        {"1101 ErasureSitus", 1101, {sites}, Frame(0x0C), 0x8C, noSites},
        {"1101 SetSitus without text", 1101, {sites}, Frame(0x0D), 0x8D, noSites},
        {"2001 ErasureSitus", 2001, {sites}, Frame(0x0C), 0x8C, noSites},
        {"8003 ErasureSitus", 8003, {sites}, Frame(0x0C), 0x8C, noSites},
        {"3001 ErasureSitus", 3001, {gps3001}, Frame(0x03), 0x83, noSites},
        {"8004 ErasureSitus", 8004, {position, Frame(0x07, item)}, Frame(0x08), 0x88,
         [](const ListState& s) { return s.sites.empty() && s.siteItems.empty(); }},
        {"1002 SetSitus without text", 1002, {compact}, Frame(0x08, Word(0)), 0x88, noUploadedSites},
        {"3001 ClearList(7)", 3001, {gps3001}, Frame(0x07, Word(0)), 0x87, noUploadedSites},
        {"3001 ClearList(8)", 3001, {compact3001}, Frame(0x08, Word(0)), 0x88, noUploadedSites},
        {"8004 ClearList(6)", 8004, {position}, Frame(0x06, Word(0)), 0x86, noUploadedSites},
        {"8004 ListUpload(0, 7)", 8004, {Frame(0x07, item)}, Frame(0x07, Word(0)), 0x87, noSiteItems},
        {"1103 ListUpload(0, 0x41)", 1103, {Frame(0x41, item)}, Frame(0x41, Word(0)), 0xC1, noSiteItems},
        // ErasureEvents per model.
        {"1001 ErasureEvents", 1001, {Frame(0x17, Name12(0, "Fire"))}, Frame(0x07, Word(0)), 0x87, noEvents},
        {"3001 ErasureEvents, kind 0", 3001, {Frame(0x19, Name12(0, "Fire"))}, Frame(0x09, Word(0)), 0x89, noEvents},
        {"3001 ErasureEvents, kind 1", 3001, {Frame(0x1D, Name12(0, "Fire"))}, Frame(0x0D, Word(0)), 0x8D, noEvents},
        {"1101 ErasureEvents", 1101, {Frame(0x51, Name12(0, "Fire"))}, Frame(0x0E), 0x8E, noEvents},
        {"8002 ErasureEvents", 8002, {Frame(0x19, Name12(0, "Fire"))}, Frame(0x0E), 0x8E, noEvents},
        {"1103 ErasureEvents", 1103, {Frame(0x42, item)}, Frame(0x42, Word(0)), 0xC2, noEventItems},
        {"8004 ErasureEvents", 8004, {Frame(0x15, item)}, Frame(0x0E), 0x8E, noEventItems},
        // SetGuard without text.
        {"1101 guards cleared", 1101, {guards}, Frame(0x06, Word(0)), 0x86, noGuards},
        {"3001 guards cleared", 3001, {Frame(0x16, Cat({Word(0), {7}, Padded("Gate", 12)}))}, Frame(0x06, Word(0)),
         0x86, noGuards},
        {"1103 guard list cleared", 1103, {Frame(0x40, item)}, Frame(0x40, Word(0)), 0xC0, noGuardItems},
        {"8004 guard list cleared", 8004, {Frame(0x0C, item)}, Frame(0x0C, Word(0)), 0x8C, noGuardItems},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bench bench(c.model);
        // One 2-byte entry is enough for the collected list to be non-empty. The erase cases check
        // whether it survives.
        bench.recorder.Lists().SetCollectedSites({{0x12, 0xAB}});
        // The load frames go without a header. Stored data proves such a frame is accepted alone.
        for (const Bytes& frame : c.load) bench.Ask(frame);
        // Without this check a load that stored nothing would let every emptiness check pass by
        // itself.
        EXPECT_FALSE(c.empty(bench.State())) << "nothing was loaded";
        EXPECT_EQ(bench.Ask(c.erase), Frame(c.reply));
        EXPECT_TRUE(c.empty(bench.State()));
    }
}

// Collected sites come back in the model's blocks: the count (of blocks) in
// the reply to the request, then a block for each acknowledge frame, a
// repeat frame brings the last block again, and the final acknowledge
// frame ends the upload.
TEST(RecorderListsTest, CollectedSitesAreServedInEachModelsBlocks) {
    // blockLength is the whole reply frame. 11 of its bytes are not entries, the index word and
    // what Frame adds.
    struct Case {
        int model;
        uint8_t request;
        uint8_t blockCommand;
        size_t blockLength;
        size_t entrySize;
    };
    const Case cases[] = {
        {1001, 0x0C, 0x9C, 59, 2},  {1002, 0x0C, 0x9C, 59, 2},  {1102, 0x0C, 0x95, 63, 13},
        {1103, 0x0C, 0x95, 63, 13}, {1104, 0x0C, 0x95, 63, 13}, {3001, 0x02, 0x92, 63, 13},
        {3002, 0x02, 0x92, 63, 13}, {8004, 0x03, 0x83, 63, 13}, {1107, 0x03, 0x83, 51, 4},
        {2001, 0x05, 0x95, 63, 13}, {2002, 0x05, 0x95, 63, 13}, {2003, 0x05, 0x95, 63, 13},
        {8001, 0x05, 0x95, 63, 13}, {8002, 0x05, 0x95, 63, 13}, {8003, 0x05, 0x95, 63, 13},
        {4711, 0x05, 0x95, 63, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        Bench bench(c.model);
        // Entries that fit one block: (63 - 11) / 13 = 4, (59 - 11) / 2 = 24 and (51 - 11) / 4 =
        // 10.
        const size_t perBlock = (c.blockLength - 11) / c.entrySize;
        // One block and one entry more: the second block is filled up with FF.
        sim::BlockList entries;
        // perBlock + 1 entries, so there are two blocks. Entry i is filled with byte i + 1, so the
        // two blocks never look alike.
        for (size_t i = 0; i <= perBlock; ++i) {
            Bytes entry(c.entrySize, static_cast<uint8_t>(i + 1));
            entries.push_back(entry);
        }
        bench.recorder.Lists().SetCollectedSites(entries);
        // The table's request byte must match the format the model reports.
        EXPECT_EQ(bench.recorder.Lists().CollectedSiteFormat().request, c.request);

        // The count in the reply is of blocks: five 13-byte entries give 2, not 5.
        EXPECT_EQ(bench.Ask(Frame(c.request)), Frame(c.request ^ 0x80, Word(2)));
        Bytes area0, area1;
        for (size_t i = 0; i < perBlock; ++i) area0.insert(area0.end(), c.entrySize, static_cast<uint8_t>(i + 1));
        area1.assign(c.entrySize, static_cast<uint8_t>(perBlock + 1));
        // Block 1 holds the single extra entry, and FF fills the rest of its area.
        area1.resize(c.blockLength - 11, 0xFF);
        const Bytes block0 = Frame(c.blockCommand, Cat({Word(0), area0}));
        const Bytes block1 = Frame(c.blockCommand, Cat({Word(1), area1}));
        // Confirms the frames built here have the model's block length before they are compared
        // with the replies.
        ASSERT_EQ(block0.size(), c.blockLength);
        // 0x00 acknowledges and brings the next block, while 0xFF asks for the last one again
        // without moving on.
        EXPECT_EQ(bench.Ask(Frame(0x00)), block0);
        EXPECT_EQ(bench.Ask(Frame(0xFF)), block0);
        EXPECT_EQ(bench.Ask(Frame(0x00)), block1);
        EXPECT_EQ(bench.Ask(Frame(0xFF)), block1);   // also on 1002, whose records end without one
        // A 0x00 after the last block gets no reply and ends the upload, so the 0xFF after it has
        // no block left to repeat.
        EXPECT_EQ(bench.Ask(Frame(0x00)), Bytes{});  // the final acknowledgement
        EXPECT_EQ(bench.Ask(Frame(0xFF)), Bytes{});  // the upload is over
    }
}

// With nothing collected the count reply carries Word(0), and no block follows the acknowledge.
TEST(RecorderListsTest, NoCollectedSitesIsACountOfZero) {
    for (int model : {1002, 1102, 3001, 8004, 2001}) {
        SCOPED_TRACE(model);
        Bench bench(model);
        // The request byte is taken from the model's own format, not from a table here.
        const uint8_t request = bench.recorder.Lists().CollectedSiteFormat().request;
        EXPECT_EQ(bench.Ask(Frame(request)), Frame(request ^ 0x80, Word(0)));
        EXPECT_EQ(bench.Ask(Frame(0x00)), Bytes{});
    }
}

// 1101's site request is its record request: the same bare 0x05.
TEST(RecorderListsTest, The1101AnswersItsBare05WithRecords) {
    Bench bench(1101);
    // One 10-byte record block and one 13-byte collected site. The reply shows which one the bare
    // 0x05 serves.
    bench.recorder.SetBlocks({Bytes(10, 0x11)});
    bench.recorder.Lists().SetCollectedSites({Bytes(13, 0x22)});
    // A request of 0 here means the collected-site format offers no request byte of its own.
    EXPECT_EQ(bench.recorder.Lists().CollectedSiteFormat().request, 0);
    EXPECT_EQ(bench.Ask(Frame(0x05)), Frame(0x85, Word(1)));
    // The block carries the record's ten 0x11 bytes, not the collected site's 0x22.
    EXPECT_EQ(bench.Ask(Frame(0x00)), Frame(0x95, Cat({Word(0), Bytes(10, 0x11)})));
}

// A byte the lists share with the records or the settings keeps its other
// meaning where the payload says so.
TEST(RecorderListsTest, SharedCommandBytesKeepTheirOtherMeanings) {
    // Each case sends one frame whose command byte also belongs to a list, expects the reply given
    // and checks where the payload went.
    struct Case {
        const char* what;
        int model;
        Bytes request;
        Bytes reply;
        std::function<void(const sim::RecorderSimulator&)> check;
    };
    // No list was touched: none of the item lists and no font bytes.
    const auto nothingListed = [](const sim::RecorderSimulator& r) {
        const ListState& s = r.Lists().State();
        EXPECT_TRUE(s.siteItems.empty() && s.guardItems.empty() && s.eventItems.empty() && s.font.empty());
    };
    // Checks that the settings hold the payload as the parameter stored under `command`.
    const auto parameter = [](uint8_t command, Bytes value) {
        return [=](const sim::RecorderSimulator& r) { EXPECT_EQ(r.Settings().Parameter(command), value); };
    };
    // Payload length and form decide the meaning. 8004's 0x09 with two bytes is a mode value,
    // while 1101's 0x09 with 01 00 is a defect header, and with a length byte 3 and "123" it is a
    // receiving number.
    const Case cases[] = {
        {"8004 0x09 with 2 bytes: the mode value", 8004, Frame(0x09, {0x00, 0x05}), Frame(0x89),
         parameter(0x09, {0x00, 0x05})},
        {"1103 0x40 with 2 bytes: the interval too", 1103, Frame(0x40, {0x01, 0x2C}), Frame(0xC0),
         parameter(0x40, {0x01, 0x2C})},
        {"code 1 0x40: the interval too", 1, Frame(0x40, {0x00, 0x05}), Frame(0xC0), parameter(0x40, {0x00, 0x05})},
        {"1103 0x41 band text", 1103, Frame(0x41, Text("\"DCS_MODE\"")), Frame(0xC1),
         [&](const sim::RecorderSimulator& r) {
             // The quoted text belongs to the settings and must not land in the site list 0x41
             // also carries.
             nothingListed(r);
             EXPECT_EQ(r.Settings().Parameter(0x41), Text("\"DCS_MODE\""));
         }},
        {"1103 0x41 empty band text", 1103, Frame(0x41, Text("\"\"")), Frame(0xC1), parameter(0x41, Text("\"\""))},
        {"1101 0x09 01 00: a defect header, not a receiving number", 1101, Frame(0x09, {0x01, 0x00}), Frame(0x89),
         [](const sim::RecorderSimulator& r) { EXPECT_EQ(r.Settings().State().receivingNumber, ""); }},
        {"1101 receiving number", 1101, Frame(0x09, Cat({{3}, Text("123")})), Frame(0x89),
         [](const sim::RecorderSimulator& r) { EXPECT_EQ(r.Settings().State().receivingNumber, "123"); }},
        {"1001 domain name on 0x19", 1001, Frame(0x19, Cat({{4}, Text("a.b"), {0}})), Frame(0x99),
         [](const sim::RecorderSimulator& r) { EXPECT_EQ(r.Settings().State().domainName, "a.b"); }},
        {"2002 bare 0x42: backup count", 2002, Frame(0x42), Frame(0xC2, Word(0)), nothingListed},
        {"1102 0x43 with 1 byte: a mode", 1102, Frame(0x43, {1}), Frame(0xC3, {1}), parameter(0x43, {1})},
        {"1103 0x06 with 1 byte: the GSM flag", 1103, Frame(0x06, {1}), Frame(0x86, {1}), nothingListed},
        {"1101 bare 0x06: record count", 1101, Frame(0x06), Frame(0x86, Word(0)), nothingListed},
        {"8004 0x0C with 1 byte: a mode", 8004, Frame(0x0C, {3}), Frame(0x8C, {3}), parameter(0x0C, {3})},
        {"8004 bare 0x05: record blocks", 8004, Frame(0x05), Frame(0x85, Word(0)), nothingListed},
        {"2001 bare 0x03: record blocks", 2001, Frame(0x03), Frame(0x83, Word(0)), nothingListed},
        {"1102 bare 0x03: terminal number", 1102, Frame(0x03), Frame(0x83, {0x00, 0x00, 0x04, 0xD2}), nothingListed},
        {"3001 bare 0x05: erase records", 3001, Frame(0x05), Frame(0x85), nothingListed},
        {"1001 bare 0x0E is not its event erase", 1001, Frame(0x0E), {}, nothingListed},
        {"8004 bare 0x0D is not a site erase", 8004, Frame(0x0D), {}, nothingListed},
    };
    // Each case runs on a fresh recorder, so the check sees only what its one frame did.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bench bench(c.model);
        EXPECT_EQ(bench.Ask(c.request), c.reply);
        c.check(bench.recorder);
    }
}

// The first line is a record block. "[sites]" and "[backup]" start sections, '#' starts a comment,
// CRLF is accepted, and hex may be spaced or run together.
TEST(RecorderListsTest, ARecordFileCarriesCollectedSites) {
    std::string error;
    const auto file = sim::ParseRecordText(
        "00 1E 08 14 05 18 12 34 56 78 00 00\n"
        "[sites]\n"
        "# tag site, then a position site\n"
        "00 00 0A 1B 00 00 00 00 08 1E 00 05 14\n"
        "06F1A620 0260D360 09 00 00 05 14\r\n"
        "[backup]\n"
        "01 02\n"
        "[sites]\n"
        "FFFFFFFF FFFFFFFF 00 00 00 00 00\n",
        &error);
    ASSERT_TRUE(file) << error;
    EXPECT_EQ(file->blocks.size(), 1u);
    EXPECT_EQ(file->backupBlocks.size(), 1u);
    // Two "[sites]" sections add up to three sites, one after another, not one replacing the
    // other.
    ASSERT_EQ(file->sites.size(), 3u);
    // The second site, from the unspaced hex line, is 13 bytes.
    EXPECT_EQ(file->sites[1], (Bytes{0x06, 0xF1, 0xA6, 0x20, 0x02, 0x60, 0xD3, 0x60, 0x09, 0, 0, 0x05, 0x14}));
}

// 1102 also takes event names on 0x50/0x51, as the "events: 1" line shows.
TEST(RecorderListsTest, DescribeShowsWhatTheRecorderHolds) {
    Bench bench(1102);
    bench.Ask(Frame(0x08, Word(1)));
    bench.Ask(Frame(0x18, Cat({Word(0), Full(kGate)})));
    bench.Ask(Frame(0x50, Word(1)));
    bench.Ask(Frame(0x51, Name12(0, "Fire")));
    bench.recorder.Lists().SetCollectedSites({Bytes(13, 0)});
    const std::string text = bench.recorder.Describe();
    EXPECT_NE(text.find("recorder 1102\n"), std::string::npos) << text;
    // The stored id, the name, the coordinates printed from millionths with six decimals, the
    // number, and events 1 and 3 from mask 05.
    EXPECT_NE(text.find("sites received: 1\n  0A1B,Gate,116.500000,39.900000,1(1,3)\n"), std::string::npos) << text;
    // Events are listed from 1, with their names quoted.
    EXPECT_NE(text.find("events: 1\n  1 \"Fire\"\n"), std::string::npos) << text;
    // Collected entries are listed in hex, 13 zero bytes making 26 zeros, with the entry size in
    // the heading.
    EXPECT_NE(text.find("collected sites: 1 (entries of 13 bytes)\n  00000000000000000000000000\n"), std::string::npos)
        << text;
    // No frame set it, so 1234 is the terminal number the 1102 starts with.
    EXPECT_NE(text.find("settings: terminal number 1234"), std::string::npos) << text;
}

}  // namespace
