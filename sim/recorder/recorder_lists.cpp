#include "sim/recorder/recorder_lists.h"

#include <algorithm>
#include <cstdio>

#include "sim/recorder/model_bits.h"

namespace sim {

namespace {

using namespace model_bits;

// Rows for several models at once. A 1107 is served as an 8004 (kOf8004)
// but for the shape of its collected sites.
enum : uint32_t {
    // SiteUpload(0x08) for SetSitus, bare 0x0D for an empty one.
    kFullSites = k1101 | k1102 | k2001 | k2002 | k8001 | k8002 | k8003 | kOthers,
    // The site request is 0x05 (and the site erase 0x0C).
    kSiteRequest05 = k2001 | k2002 | k8001 | k8002 | k8003 | kOthers,
    kEvents07 = k0 | k1001 | k1002 | k8002 | k8003,           // events on 0x07/0x17
    kEvents50 = k1101 | k1102 | k2001 | k2002 | k8001 | kOther,  // events on 0x50/0x51
    kPhones70 = kAll & ~(k1001 | k1102 | k1103 | kOf8004),    // numbers on 0x70/0x71
    kGuards16 = kAll & ~(k3001 | k1103 | kOf8004),             // guards on 0x06/0x16, 5 a frame
};

using Bytes = std::vector<uint8_t>;

struct FormatRow {
    uint32_t models;
    RecorderLists::SiteFormat format;
};
// request, block command, block length, entry size
const FormatRow kSiteFormats[] = {
    {k1001 | k1002, {0x0C, 0x9C, 59, 2}},
    {k1102 | k1103, {0x0C, 0x95, 63, 13}},
    {k3001, {0x02, 0x92, 63, 13}},
    {k8004, {0x03, 0x83, 63, 13}},
    {k1107, {0x03, 0x83, 51, 4}},
    {kSiteRequest05, {0x05, 0x95, 63, 13}},
};
// 1101: its bare 0x05 is the record-count request.
constexpr RecorderLists::SiteFormat kNoSiteRequest = {0, 0x95, 63, 13};
constexpr int kBlockOverhead = 11;  // frame marks, length, command, index, checksum, CR LF

enum ListKind { kNoList, kSites, kSiteItems, kEvents, kEvents2, kEventItems, kGuards, kGuardItems, kFont };

void Clear(ListState& s, int kind) {
    switch (kind) {
        case kSites: s.sites.clear(); break;
        case kSiteItems: s.siteItems.clear(); break;
        case kEvents: s.events.clear(); break;
        case kEvents2: s.events2.clear(); break;
        case kEventItems: s.eventItems.clear(); break;
        case kGuards: s.guards.clear(); break;
        case kGuardItems: s.guardItems.clear(); break;
        case kFont: s.font.clear(); s.fontCommand = 0; break;
        default: break;
    }
}

BlockList& ItemList(ListState& s, int kind) {
    return kind == kSiteItems ? s.siteItems : kind == kEventItems ? s.eventItems : s.guardItems;
}

// How a request's payload must look for a row to take it.
enum class Shape {
    kPlain,
    kIndexed,  // a count or index first (2 bytes little-endian), below 0x1400
    kQuoted,   // "FIRST""SECOND" with the quotes
};
struct Rule {
    size_t min;
    size_t max;
    size_t step;
    Shape shape;
};
constexpr Rule kBare = {0, 0, 1, Shape::kPlain};
constexpr Rule kCount = {2, 2, 1, Shape::kIndexed};
constexpr Rule kLargeCount = {2, 2, 1, Shape::kPlain};  // a font file may take more blocks
constexpr Rule kQuoted = {4, 65535, 1, Shape::kQuoted};
constexpr Rule Indexed(size_t n) { return {n, n, 1, Shape::kIndexed}; }
constexpr Rule Steps(size_t min, size_t max, size_t step) { return {min, max, step, Shape::kIndexed}; }
constexpr Rule Exactly(size_t n) { return {n, n, 1, Shape::kPlain}; }
// No list has 0x1400 entries; a text's second byte is at least 0x20.
constexpr uint8_t kIndexHighLimit = 0x14;

// "FIRST""SECOND": a quote, FIRST, two quotes, SECOND, a quote.
bool SplitQuoted(const Bytes& p, std::string* first, std::string* second) {
    if (p.size() < 4 || p.front() != '"' || p.back() != '"') return false;
    const auto close = std::find(p.begin() + 1, p.end() - 1, '"');
    if (close + 1 >= p.end() - 1 || close[1] != '"') return false;
    if (std::find(close + 2, p.end() - 1, '"') != p.end() - 1) return false;
    first->assign(p.begin() + 1, close);
    second->assign(close + 2, p.end() - 1);
    return true;
}

bool Accepts(const Rule& rule, const Bytes& p) {
    if (p.size() < rule.min || p.size() > rule.max || (p.size() - rule.min) % rule.step != 0) return false;
    switch (rule.shape) {
        case Shape::kPlain: return true;
        case Shape::kIndexed: return p.size() >= 2 && p[1] < kIndexHighLimit;
        case Shape::kQuoted: {
            std::string a, b;
            return SplitQuoted(p, &a, &b);
        }
    }
    return false;
}

struct Request {
    ListState& state;
    uint8_t command;
    const Bytes& payload;
    int arg;
    size_t& sitesPerFrame;  // of the compact upload going on
    size_t Index() const { return payload[0] | payload[1] << 8; }
    // The bytes after the index.
    const uint8_t* Data() const { return payload.data() + 2; }
    size_t DataSize() const { return payload.size() - 2; }
};

template <typename T>
void Place(std::vector<T>& list, size_t index, T value) {
    if (list.size() <= index) list.resize(index + 1);
    list[index] = std::move(value);
}

bool AllFF(const Bytes& b) {
    return std::all_of(b.begin(), b.end(), [](uint8_t x) { return x == 0xFF; });
}
// Empty places of the last block stay FF: they are no items.
void TrimEmpty(BlockList& list) {
    while (!list.empty() && AllFF(list.back())) list.pop_back();
}

std::string Text(const uint8_t* p, size_t n) {
    std::string text;
    for (size_t i = 0; i < n && p[i] != 0; ++i) text.push_back(static_cast<char>(p[i]));
    return text;
}
std::string Hex(const uint8_t* p, size_t n) {
    std::string text;
    char two[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02X", p[i]);
        text += two;
    }
    return text;
}
int32_t BigEndian32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                                static_cast<uint32_t>(p[2]) << 8 | p[3]);
}

// --- handlers: each stores what one frame carries --------------------------

// A count of 0 clears the row's list; another count waits for the data.
void CountHeader(Request& r) {
    if (r.Index() == 0) Clear(r.state, r.arg);
}
void EraseSites(Request& r) {
    r.state.sites.clear();
    r.state.siteItems.clear();
    r.state.collected.clear();
}
void EraseEvents(Request& r) {
    r.state.events.clear();
    r.state.events2.clear();
    r.state.eventItems.clear();
}

// Site record bytes 0-1, 20-23 (coordinate 2), 16-19 (coordinate 1), 24
// (number), 25-28 (events), 4-15 (name).
void FullSite(Request& r) {
    const uint8_t* d = r.Data();
    ReceivedSite site;
    site.form = ReceivedSite::Form::kFull;
    site.id = Hex(d + 1, 1) + Hex(d, 1);  // the id's low byte comes first
    site.coord2 = BigEndian32(d + 2);
    site.coord1 = BigEndian32(d + 6);
    site.number = d[10];
    std::copy(d + 11, d + 15, site.events.begin());
    site.name = Text(d + 15, 12);
    site.bytes.assign(d, d + r.DataSize());
    if (r.Index() == 0) r.state.sites.clear();
    Place(r.state.sites, r.Index(), std::move(site));
}

// Up to two sites of 18 bytes: id (2), name (12), events (4). As many sites
// a frame as frame 0 carried (2; 1 when a sender puts one in each frame), so
// frame j starts at that many times j; frames after the last site carry
// none. arg 1: the id's high byte comes first (3001).
void CompactSites(Request& r) {
    const size_t count = r.DataSize() / 18;
    if (r.Index() == 0) {
        r.state.sites.clear();
        r.sitesPerFrame = std::max<size_t>(count, 1);
    }
    for (size_t s = 0; s < count; ++s) {
        const uint8_t* d = r.Data() + 18 * s;
        ReceivedSite site;
        site.form = ReceivedSite::Form::kCompact;
        site.id = r.arg == 1 ? Hex(d, 2) : Hex(d + 1, 1) + Hex(d, 1);
        site.name = Text(d + 2, 12);
        std::copy(d + 14, d + 18, site.events.begin());
        site.bytes.assign(d, d + 18);
        Place(r.state.sites, r.sitesPerFrame * r.Index() + s, std::move(site));
    }
}

// 8004: id (4 bytes in text order), coordinate 2, coordinate 1, number.
void PositionSite(Request& r) {
    const uint8_t* d = r.Data();
    ReceivedSite site;
    site.form = ReceivedSite::Form::kPosition;
    site.id = Hex(d, 4);
    site.coord2 = BigEndian32(d + 4);
    site.coord1 = BigEndian32(d + 8);
    site.number = d[12];
    site.bytes.assign(d, d + r.DataSize());
    if (r.Index() == 0) r.state.sites.clear();
    Place(r.state.sites, r.Index(), std::move(site));
}

// arg 0: the event names, 1: the second event list.
void EventName(Request& r) {
    std::vector<std::string>& list = r.arg == 1 ? r.state.events2 : r.state.events;
    if (r.Index() == 0) list.clear();
    Place(list, r.Index(), Text(r.Data(), 12));
}

// ListUpload blocks: ten items of 4 bytes (payload 42), or eight of 6 (50, a 1104).
void Items(Request& r) {
    BlockList& list = ItemList(r.state, r.arg);
    const size_t size = r.DataSize() == 48 ? 6 : 4;
    const size_t perBlock = r.DataSize() / size;
    if (r.Index() == 0) list.clear();
    for (size_t k = 0; k < perBlock; ++k) {
        const uint8_t* item = r.Data() + size * k;
        Place(list, r.Index() * perBlock + k, Bytes(item, item + size));
    }
    TrimEmpty(list);
}

// 13 text bytes: 0 the local number, 1 the centre number, then the listeners.
void Phone(Request& r) {
    Telephones& t = r.state.telephones;
    const std::string text = Text(r.Data(), 13);
    const size_t j = r.Index();
    if (j == 0) {
        t.listeners.clear();
        t.local = text;
    } else if (j == 1) {
        t.centre = text;
    } else {
        Place(t.listeners, j - 2, text);
    }
}
// "LISTENERS""CENTRE" in one frame.
void PhonesQuoted(Request& r) {
    std::string listeners, centre;
    SplitQuoted(r.payload, &listeners, &centre);
    r.state.telephones = {"", centre, {listeners}};
}

// Ten items: code byte 0, code byte 1, name address high, low.
void DefectCodes(Request& r) {
    if (r.Index() == 0) r.state.defectCodes.clear();
    for (size_t k = 0; k < 10; ++k) {
        const uint8_t* item = r.Data() + 4 * k;
        Place(r.state.defectCodes, r.Index() * 10 + k, Bytes(item, item + 4));
    }
    TrimEmpty(r.state.defectCodes);
}
// Two 20-byte slots; the bytes not written are FF.
void DefectNames(Request& r) {
    if (r.Index() == 0) r.state.defectNames.clear();
    for (size_t k = 0; k < 2; ++k) {
        const uint8_t* slot = r.Data() + 20 * k;
        const uint8_t* end = std::find(slot, slot + 20, 0xFF);
        Place(r.state.defectNames, r.Index() * 2 + k, Bytes(slot, std::find(slot, end, 0x00)));
    }
    TrimEmpty(r.state.defectNames);
}

// 3001: the decimal identifier's low byte, 8 name bytes, 4 zero bytes.
void Guard3001(Request& r) {
    if (r.Index() == 0) r.state.guards.clear();
    Place(r.state.guards, r.Index(), ReceivedGuard{std::to_string(r.Data()[0]), Text(r.Data() + 1, 8)});
}
// Up to five guards of 10 bytes: identifier low byte, high byte, 8 name bytes.
void Guards(Request& r) {
    if (r.Index() == 0) r.state.guards.clear();
    for (size_t k = 0; k < r.DataSize() / 10; ++k) {
        const uint8_t* d = r.Data() + 10 * k;
        Place(r.state.guards, r.Index() * 5 + k, ReceivedGuard{Hex(d + 1, 1) + Hex(d, 1), Text(d + 2, 8)});
    }
}

// 32 font bytes at 32 x index.
void FontBlock(Request& r) {
    std::vector<uint8_t>& font = r.state.font;
    if (r.Index() == 0) {
        font.clear();
        r.state.fontCommand = r.command;
    }
    const size_t at = 32 * r.Index();
    if (font.size() < at + 32) font.resize(at + 32, 0xFF);
    std::copy(r.Data(), r.Data() + 32, font.begin() + static_cast<long>(at));
}

using Handler = void (*)(Request&);

struct Row {
    uint32_t models;
    uint8_t command;
    Rule payload;
    Handler handler;
    int arg;
    int replyCommand;     // kFlip: the request's with the top bit flipped
    bool shared = false;  // the settings take it too (and reply)
};
constexpr int kFlip = -1;

// The first row whose models, command byte and payload rule fit is taken;
// where order matters the comment says why.
const Row kRows[] = {
    // models                    cmd   payload           handler       arg          reply
    // Sites: SiteUpload (0x08 header, 0x18 data of 27 bytes), CompactSiteUpload
    // (0x08, 0x18 with up to two 18-byte sites), 3001's GPS sites (0x07,
    // 0x17), 8004's position sites (0x06 header and data), the site lists of
    // 1103 (0x41) and 8004 ("EM", 0x07).
    {kAll & ~(k1103 | kOf8004),  0x08, kCount,           CountHeader,  kSites,      kFlip},
    {kFullSites,                 0x18, Indexed(29),      FullSite,     0,           0x88},
    {k1001 | k1002,              0x18, Steps(2, 38, 18), CompactSites, 0,           0x88},
    {k3001,                      0x18, Steps(2, 38, 18), CompactSites, 1,           0x88},
    // 0x07 with 2 bytes is also the defect-name header of 3001 and 8004.
    {k3001,                      0x07, kCount,           CountHeader,  kSites,      kFlip},
    {k3001,                      0x17, Indexed(29),      FullSite,     0,           0x87},
    {kOf8004,                    0x06, kCount,           CountHeader,  kSites,      kFlip},
    {kOf8004,                    0x06, Indexed(15),      PositionSite, 0,           kFlip},
    {kOf8004,                    0x07, kCount,           CountHeader,  kSiteItems,  kFlip},
    {kOf8004,                    0x07, Indexed(42),      Items,        kSiteItems,  kFlip},
    {k1103,                      0x41, kCount,           CountHeader,  kSiteItems,  kFlip},
    {k1103,                      0x41, Steps(42, 50, 8), Items,        kSiteItems,  kFlip},
    // Site erase: ErasureSitus, and SetSitus without text on the SiteUpload models.
    {kAll & ~(k3001 | kOf8004),  0x0D, kBare,            EraseSites,   0,           kFlip},
    {k3001,                      0x03, kBare,            EraseSites,   0,           kFlip},
    {kOf8004,                    0x08, kBare,            EraseSites,   0,           kFlip},
    {kSiteRequest05 | k1101,     0x0C, kBare,            EraseSites,   0,           kFlip},

    // Event names: 12 bytes a frame, or list items on 1103 and 8004. The
    // event headers come before the defect headers of the same byte: a count
    // of 0 is ErasureEvents.
    {kEvents07,                  0x07, kCount,           CountHeader,  kEvents,     kFlip},
    {kEvents07,                  0x17, Indexed(14),      EventName,    0,           0x87},
    {k8002,                      0x19, Indexed(14),      EventName,    1,           0x99},
    {k3001,                      0x09, kCount,           CountHeader,  kEvents,     kFlip},
    {k3001,                      0x19, Indexed(14),      EventName,    0,           0x89},
    {k3001,                      0x0D, kCount,           CountHeader,  kEvents2,    kFlip},
    {k3001,                      0x1D, Indexed(14),      EventName,    1,           0x8D},
    {k1,                         0x40, kCount,           CountHeader,  kNoList,     kFlip, true},
    {k1,                         0x41, Indexed(14),      EventName,    0,           0xC1},
    {kEvents50,                  0x50, kCount,           CountHeader,  kEvents,     kFlip},
    {kEvents50,                  0x51, Indexed(14),      EventName,    0,           0xD1},
    {k1103,                      0x42, kCount,           CountHeader,  kEventItems, kFlip},  // before the font header
    {k1103,                      0x42, Steps(42, 50, 8), Items,        kEventItems, kFlip},
    {kOf8004,                    0x15, kCount,           CountHeader,  kEventItems, kFlip},
    {kOf8004,                    0x15, Indexed(42),      Items,        kEventItems, kFlip},
    {kAll & ~(k1001 | k1002 | k3001 | k1103), 0x0E, kBare, EraseEvents, 0,         kFlip},

    // Telephone numbers: one quoted frame, or a header and 13-byte frames.
    {k1102 | k1103,              0x79, kQuoted,          PhonesQuoted, 0,           kFlip},
    {kOf8004,                    0x36, kQuoted,          PhonesQuoted, 0,           kFlip},
    {kPhones70,                  0x70, kCount,           CountHeader,  kNoList,     kFlip},
    {kPhones70,                  0x71, Indexed(15),      Phone,        0,           kFlip},

    // Defect codes (0x09, 0x19) and names (0x07, 0x17), every model. 8004's
    // 2-byte 0x09 stays the settings' mode value.
    {kAll & ~kOf8004,            0x09, kCount,           CountHeader,  kNoList,     kFlip},
    {kAll,                       0x19, Indexed(42),      DefectCodes,  0,           0x89},
    {kAll,                       0x07, kCount,           CountHeader,  kNoList,     kFlip},
    {kAll,                       0x17, Indexed(42),      DefectNames,  0,           0x87},

    // Guards: one a frame (3001), five a frame, or list items (1103, 8004).
    {k3001,                      0x06, kCount,           CountHeader,  kGuards,     kFlip},
    {k3001,                      0x16, Indexed(15),      Guard3001,    0,           0x86},
    {k1103,                      0x40, kCount,           CountHeader,  kGuardItems, kFlip, true},
    {k1103,                      0x40, Steps(42, 50, 8), Items,        kGuardItems, kFlip},
    {kOf8004,                    0x0C, kCount,           CountHeader,  kGuardItems, kFlip},
    {kOf8004,                    0x0C, Indexed(42),      Items,        kGuardItems, kFlip},
    {kGuards16,                  0x06, kCount,           CountHeader,  kGuards,     kFlip},
    {kGuards16,                  0x16, Steps(12, 52, 10), Guards,     0,           0x86},

    // Font library: raw (0x42) or from a text file (0x43), 32 bytes a block.
    // No text shares these bytes, so any block number goes.
    {kAll,                       0x42, kLargeCount,      CountHeader,  kFont,       kFlip},
    {kAll,                       0x42, Exactly(34),      FontBlock,    0,           kFlip},
    {kAll,                       0x43, kLargeCount,      CountHeader,  kFont,       kFlip},
    {kAll,                       0x43, Exactly(34),      FontBlock,    0,           kFlip},
};

// The collected entries joined, in blocks of whole entries, the last one
// filled up with FF.
BlockList CutIntoBlocks(const BlockList& entries, const RecorderLists::SiteFormat& format) {
    Bytes all;
    for (const Bytes& entry : entries) all.insert(all.end(), entry.begin(), entry.end());
    const size_t area = static_cast<size_t>(format.blockLength - kBlockOverhead);
    BlockList blocks;
    for (size_t at = 0; at < all.size(); at += area) {
        const size_t end = std::min(all.size(), at + area);
        Bytes block(all.begin() + static_cast<long>(at), all.begin() + static_cast<long>(end));
        block.resize(area, 0xFF);
        blocks.push_back(std::move(block));
    }
    return blocks;
}

std::string Degrees(int32_t micro) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", micro / 1e6);
    return text;
}
std::string EventNumbers(const std::array<uint8_t, 4>& bits) {
    std::string text;
    for (int n = 1; n <= 32; ++n) {
        if ((bits[static_cast<size_t>((n - 1) / 8)] >> ((n - 1) % 8)) & 1) {
            text += (text.empty() ? "" : ",") + std::to_string(n);
        }
    }
    return text;
}
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

RecorderLists::RecorderLists(int model) : models_(model_bits::Of(model)) {}

RecorderLists::SiteFormat RecorderLists::CollectedSiteFormat() const {
    for (const FormatRow& row : kSiteFormats) {
        if (row.models & models_) return row.format;
    }
    return kNoSiteRequest;
}

ListAnswer RecorderLists::Handle(uint8_t command, const std::vector<uint8_t>& payload) {
    ListAnswer answer;
    const SiteFormat format = CollectedSiteFormat();
    if (format.request != 0 && command == format.request && payload.empty()) {
        siteBlocks_ = CutIntoBlocks(state_.collected, format);
        answer.kind = ListAnswer::Kind::kUpload;
        answer.blocks = &siteBlocks_;
        answer.blockCommand = format.blockCommand;
        return answer;
    }
    for (const Row& row : kRows) {
        if ((row.models & models_) == 0 || command != row.command || !Accepts(row.payload, payload)) continue;
        Request request{state_, command, payload, row.arg, sitesPerFrame_};
        row.handler(request);
        answer.kind = row.shared ? ListAnswer::Kind::kShared : ListAnswer::Kind::kReply;
        answer.replyCommand = row.replyCommand == kFlip ? static_cast<uint8_t>(command ^ 0x80)
                                                        : static_cast<uint8_t>(row.replyCommand);
        return answer;
    }
    return answer;
}

std::string RecorderLists::Describe() const {
    const ListState& s = state_;
    std::string out;
    auto line = [&out](const std::string& text) { out += text + "\n"; };
    auto items = [&](const char* what, const BlockList& list) {
        line(std::string(what) + ": " + std::to_string(list.size()));
        for (const Bytes& item : list) {
            line("  " + (item.empty() ? std::string("(empty)") : Hex(item.data(), item.size())));
        }
    };
    auto names = [&](const char* what, const std::vector<std::string>& list) {
        line(std::string(what) + ": " + std::to_string(list.size()));
        for (size_t i = 0; i < list.size(); ++i) line("  " + std::to_string(i + 1) + " " + Quoted(list[i]));
    };

    // Sites in the page's line form, id,name,coord1,coord2,number(events);
    // "-" where the frame does not carry the field.
    line("sites received: " + std::to_string(s.sites.size()));
    for (const ReceivedSite& site : s.sites) {
        if (site.bytes.empty()) {
            line("  (empty)");
            continue;
        }
        switch (site.form) {
            case ReceivedSite::Form::kFull:
                line("  " + site.id + "," + site.name + "," + Degrees(site.coord1) + "," + Degrees(site.coord2) + "," +
                     std::to_string(site.number) + "(" + EventNumbers(site.events) + ")");
                break;
            case ReceivedSite::Form::kCompact:
                line("  " + site.id + "," + site.name + ",-,-,-(" + EventNumbers(site.events) + ")");
                break;
            case ReceivedSite::Form::kPosition:
                line("  " + site.id + ",-," + Degrees(site.coord1) + "," + Degrees(site.coord2) + "," +
                     std::to_string(site.number) + "(-)");
                break;
        }
    }
    items("site list items", s.siteItems);
    const SiteFormat format = CollectedSiteFormat();
    Bytes collected;
    for (const Bytes& entry : s.collected) collected.insert(collected.end(), entry.begin(), entry.end());
    const size_t size = static_cast<size_t>(format.entrySize);
    line("collected sites: " + std::to_string(collected.size() / size) + " (entries of " + std::to_string(size) +
         " bytes" + (collected.size() % size ? ", " + std::to_string(collected.size() % size) + " bytes over" : "") +
         (format.request ? ")" : "; not served: the site request is the record request)"));
    for (size_t at = 0; at < collected.size(); at += size) {
        line("  " + Hex(collected.data() + at, std::min(size, collected.size() - at)));
    }
    names("events", s.events);
    names("second event list", s.events2);
    items("event list items", s.eventItems);
    line("telephone numbers: local " + Quoted(s.telephones.local) + ", centre " + Quoted(s.telephones.centre) +
         ", " + std::to_string(s.telephones.listeners.size()) + " listener entries");
    for (const std::string& listener : s.telephones.listeners) line("  " + Quoted(listener));
    line("defects: " + std::to_string(s.defectCodes.size()) + " codes, " + std::to_string(s.defectNames.size()) +
         " names");
    for (size_t i = 0; i < std::max(s.defectCodes.size(), s.defectNames.size()); ++i) {
        const Bytes* code = i < s.defectCodes.size() ? &s.defectCodes[i] : nullptr;
        const Bytes* name = i < s.defectNames.size() ? &s.defectNames[i] : nullptr;
        std::string text = "  ";
        text += code && code->size() == 4 ? "code " + Hex(code->data(), 2) + " address " +
                                                std::to_string((*code)[2] << 8 | (*code)[3])
                                          : std::string("code -");
        text += name ? " name " + Quoted(std::string(name->begin(), name->end())) : std::string(" name -");
        line(text);
    }
    line("guards: " + std::to_string(s.guards.size()));
    for (const ReceivedGuard& guard : s.guards) line("  " + guard.id + "," + guard.name);
    items("guard list items", s.guardItems);
    line("font: " + std::to_string(s.font.size()) + " bytes" +
         (s.fontCommand == 0x42 ? " (raw font, 0x42)" : s.fontCommand == 0x43 ? " (text font, 0x43)" : ""));
    return out;
}

}  // namespace sim
