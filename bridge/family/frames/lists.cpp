// Site, event and telephone lists: parsed from the page's text into the
// object's tables, then sent in the frames each model takes.
#include <algorithm>
#include <cstring>

#include "bridge/ansi_text.h"
#include "bridge/link/frame.h"
#include "bridge/list_text.h"
#include "bridge/result_codes.h"
#include "bridge/decode/site_decoders.h"
#include "bridge/family/frames/frame_recorders.h"

namespace bridge {

namespace {

constexpr int kEventName = 12;
constexpr uint32_t kBeforeSitesMs = 100;
constexpr int kClearTimeout = 60000;
constexpr int kEraseTimeout = 40000;
constexpr size_t kListenerEntry = 13;
constexpr size_t kOneFrameListeners = 51;
constexpr size_t kSiteName = 12;
constexpr int kListItems = 5000;

// The text after the list's marker line ("EM" and its CR LF or LF); empty
// when the marker line is all there is.
std::string AfterMarkerLine(const std::string& text) {
    // Only the first line feed matters, so "EM\r\nA\nB" yields "A\nB"; a marker line ending in CR
    // LF loses its CR with it.
    const size_t lf = text.find('\n');
    return lf == std::string::npos ? std::string() : text.substr(lf + 1);
}

// The entries between the commas of a listeners text (none for an empty text).
std::vector<std::string> CommaEntries(const std::string& text) {
    std::vector<std::string> entries;
    if (text.empty()) return entries;
    size_t at = 0;
    for (;;) {
        const size_t comma = text.find(',', at);
        // Every comma closes an entry, so "a,,b" gives "a", "" and "b", and a trailing comma in
        // "a," gives a last empty entry; empty entries pass the 13-byte check and go out as
        // zero-filled fields.
        entries.push_back(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return entries;
}

// A text shorter than the prefix compares unequal, so "E" does not start with "EM".
bool StartsWith(const std::string& text, const char* prefix) { return text.compare(0, std::strlen(prefix), prefix) == 0; }

}  // namespace

int FrameRecorders::ParseSites(const std::string& text) {
    // The table is rebuilt zeroed so that rows left by an earlier, longer list never reach an
    // upload, which sends rows by index up to the returned count.
    siteTable_ = FixedTable<5000, 29>();
    const bool model8004 = Profile().lists.siteUpload == SiteUpload::Model8004;
    int count = 0;
    for (const std::string& line : ListLines(text)) {
        // An empty line, a lone CR, or a single character before its line feed is no site.
        if (line.empty() || line[0] == '\r' || line.size() == 1) continue;
        // The check runs only when another site line arrives, so exactly 5000 sites are accepted
        // and the 5001st makes the whole list fail with -1.
        if (count == FixedTable<5000, 29>::kEntries) return -1;  // more than the recorder keeps
        BuildSiteRecord(ParseSiteLine(line), model8004,
                        [this](const std::string& name) { return RecorderName(name, kSiteName); }, siteTable_.Entry(count));
        ++count;
    }
    return count;
}

int FrameRecorders::ParseEvents(const std::string& text) {
    // Unlike sites, event names beyond 32 are dropped silently and blank lines are not counted;
    // the zeroed table pads each name shorter than 12 bytes with zeros.
    eventTable_ = FixedTable<32, 16>();
    int count = 0;
    for (const std::string& line : ListLines(text)) {
        if (count == FixedTable<32, 16>::kEntries) break;
        // The first blank-delimited word, at most 12 characters.
        const size_t start = line.find_first_not_of(" \t\r\v\f");
        if (start == std::string::npos) continue;
        // For a line with no trailing blank, find_first_of gives npos, so min with the size ends
        // the word at the end of the line: "  Gate open\r" gives "Gate".
        const size_t end = std::min(line.find_first_of(" \t\r\v\f", start), line.size());
        const std::string name = RecorderName(line.substr(start, end - start), kEventName);
        std::memcpy(eventTable_.Entry(count), name.data(), std::min<size_t>(name.size(), kEventName));
        ++count;
    }
    return count;
}

std::string FrameRecorders::RecorderName(const std::string& name, size_t limitBytes) const {
    // A converted name is GBK whatever the system's code page: cut by GBK's rule.
    const bool converted = context_.nameConversionMode == 2 && context_.codePages != nullptr;
    return CutAtCharacter(context_.NameForRecorder(name), limitBytes, converted ? nullptr : context_.codePages);
}

bool FrameRecorders::ListParse(const std::string& text, int max, std::vector<std::vector<uint8_t>>* items) {
    // The output is emptied first, so an empty text yields no items and true; SetSitus and
    // SetEvents then send only the clearing header.
    items->clear();
    if (text.empty()) return true;
    const ListsRow& lists = Profile().lists;
    const bool hex = Profile().lists.siteUpload == SiteUpload::Model8004;
    // The first line, then further lines while more than 3 characters remain and a line feed follows.
    size_t at = 0;
    for (;;) {
        // More items than the recorder keeps: refused, not cut.
        if (static_cast<int>(items->size()) == max) return false;
        const size_t end = text.find('\n', at);
        std::vector<uint8_t> item;
        if (!ListItem(text.substr(at, end == std::string::npos ? std::string::npos : end - at), lists.itemSize, hex,
                      &item)) {
            return false;
        }
        items->push_back(std::move(item));
        if (end == std::string::npos) break;
        at = end + 1;
        // Worked example: for "A\nBCDE\n", after "A" at is 2, five characters remain and a line
        // feed follows, so "BCDE" is read; at then becomes 7, nothing remains and the loop stops.
        if (text.size() - at <= 3 || text.find('\n', at) == std::string::npos) break;
    }
    return true;
}

long FrameRecorders::ListUpload(const std::vector<std::vector<uint8_t>>& items, uint8_t command) {
    const int size = Profile().lists.itemSize;
    const int perFrame = Profile().lists.itemsPerFrame;
    const int count = static_cast<int>(items.size());
    // Worked example: 7 items at 3 per frame give 3 blocks, and the last block holds one item and
    // two FF-filled slots. No items give 0 blocks, so only the header with count 0 goes out: this
    // is how a list is cleared.
    const int blocks = (count + perFrame - 1) / perFrame;
    if (!Request(command, Word(blocks), 9).Ok()) return kResultNoReply;
    for (int j = 0; j < blocks; ++j) {
        std::vector<uint8_t> payload = Word(j);
        payload.resize(2 + static_cast<size_t>(size * perFrame), 0xFF);  // empty places stay FF
        for (int k = 0; k < perFrame && j * perFrame + k < count; ++k) {
            const std::vector<uint8_t>& item = items[static_cast<size_t>(j * perFrame + k)];
            // An item longer than the profile's item size is cut to it, and a shorter one leaves
            // the rest of its slot FF.
            std::copy_n(item.begin(), std::min<size_t>(item.size(), static_cast<size_t>(size)),
                        payload.begin() + 2 + k * size);
        }
        if (!Request(command, payload, 9).Ok()) return kResultNoReply;
    }
    // The header and the data blocks, counted as frames sent: 1 for a clearing upload.
    return blocks + 1;
}

long FrameRecorders::SiteUpload(int count, uint8_t command) {
    if (count == 0) return 0;
    if (!Request(command, Word(count), 9).Ok()) return kResultNoReply;
    for (int i = 0; i < count; ++i) {
        const uint8_t* r = siteTable_.Entry(i);
        // id, coordinate 2, coordinate 1, number, events, name
        std::vector<uint8_t> payload = WordThen(i, r, r + 2);
        payload.reserve(2 + 2 + 4 + 4 + 1 + 4 + 12);
        payload.insert(payload.end(), r + 20, r + 24);
        payload.insert(payload.end(), r + 16, r + 20);
        payload.push_back(r[24]);
        payload.insert(payload.end(), r + 25, r + 29);
        payload.insert(payload.end(), r + 4, r + 16);
        if (!Request(static_cast<uint8_t>(command + 0x10), payload, 9, 1000, 3, ReplyCommand(command)).Ok()) {
            return kResultNoReply;
        }
    }
    return count;
}

long FrameRecorders::CompactSiteUpload(int count, int perFrame) {
    if (count == 0) return 0;
    const int frames = (count + perFrame - 1) / perFrame;
    if (!Request(0x08, Word(frames), 9).Ok()) return kResultNoReply;
    const bool swapped = Profile().lists.siteIdHighFirst;
    int next = 0;
    for (int j = 0; j < frames; ++j) {
        std::vector<uint8_t> payload = Word(j);
        // Worked example: 5 sites at 2 per frame give 3 frames, the last with one site; each site
        // takes 18 bytes: the 2-byte identifier, in swapped order when siteIdHighFirst is set, the
        // 12 name bytes and record bytes 25-28.
        for (int k = 0; k < std::min(perFrame, 2) && next < count; ++k, ++next) {
            const uint8_t* r = siteTable_.Entry(next);
            payload.push_back(swapped ? r[1] : r[0]);
            payload.push_back(swapped ? r[0] : r[1]);
            payload.insert(payload.end(), r + 4, r + 16);
            payload.insert(payload.end(), r + 25, r + 29);
        }
        if (!Request(0x18, payload, 9, 1000, 3, 0x88).Ok()) return kResultNoReply;
    }
    return count;
}

long FrameRecorders::PositionSiteUpload(int count, uint8_t command) {
    if (count == 0) return 0;
    if (!Request(command, Word(count), 9).Ok()) return kResultNoReply;
    for (int i = 0; i < count; ++i) {
        const uint8_t* r = siteTable_.Entry(i);
        // Here the same command carries the count header and each data frame: the index word,
        // record bytes 0-3, 20-23, 16-19 and 24, 15 bytes in all.
        std::vector<uint8_t> payload = WordThen(i, r, r + 4);
        payload.reserve(2 + 4 + 4 + 4 + 1);
        payload.insert(payload.end(), r + 20, r + 24);
        payload.insert(payload.end(), r + 16, r + 20);
        payload.push_back(r[24]);
        if (!Request(command, payload, 9).Ok()) return kResultNoReply;
    }
    return count;
}

// The count of 0 with the long timeout is the whole request; the result is the count that Request
// reports for the reply.
long FrameRecorders::ClearList(uint8_t command) { return Request(command, Word(0), 9, kClearTimeout).count; }

long FrameRecorders::PositionSites(const std::string& text) {
    const bool em = StartsWith(text, "EM");
    if (text.size() <= 1 || (!em && !StartsWith(text, "GPS"))) return kResultBadPositionSite;
    const bool model3001 = Profile().lists.siteUpload == SiteUpload::Position;
    // Position profiles take 7 for GPS and 8 for EM; other profiles 6 and 7, so a Model8004
    // profile sending "GPS..." uses 6.
    const uint8_t command = static_cast<uint8_t>((model3001 ? 7 : 6) + (em ? 1 : 0));
    // A text of at most 5 characters, such as "EM\r\n" or "GPS\r\n", is a marker line alone and
    // clears the list.
    if (text.size() <= 5) return ClearList(command);
    const size_t lf = text.find('\n');
    if (lf == std::string::npos || text.size() - (lf + 1) <= 10) return 0;
    const int n = ParseSites(text.substr(lf + 1));
    if (n < 0) return kResultOutOfRange;
    if (n == 0) return 0;
    // On Position profiles an EM list goes one site per frame through headers 0x08 and 0x18, and a
    // GPS list through SiteUpload with 0x07, so its data frames are 0x17.
    if (model3001) return command == 8 ? CompactSiteUpload(n, 1) : SiteUpload(n, 0x07);
    return PositionSiteUpload(n, command);
}

long FrameRecorders::SetSitus(const std::string& value) {
    // Without a source the terminals answer as their other list methods do.
    context_.clock.Sleep(kBeforeSitesMs);
    const ListsRow& lists = Profile().lists;
    switch (lists.siteUpload) {
        case SiteUpload::Position:
            return PositionSites(value);
        case SiteUpload::Model8004: {
            if (value.empty()) return kResultTextMissing;
            if (!StartsWith(value, "EM")) return PositionSites(value);
            // Every item is read before the list is cleared: a bad one sends nothing.
            std::vector<std::vector<uint8_t>> items;
            // ListParse reads everything before ListUpload sends anything, so a malformed or
            // 5001st item returns out of range with the recorder's list untouched. "EM" alone
            // parses to no items and only clears.
            if (!ListParse(AfterMarkerLine(value), kListItems, &items)) return kResultOutOfRange;
            long r = ListUpload({}, lists.listCommand);
            if (r >= 0 && value.size() >= 4) r = ListUpload(items, lists.listCommand);
            return r;
        }
        case SiteUpload::List: {
            std::vector<std::vector<uint8_t>> items;
            // Values shorter than 4 characters are not parsed, so the upload after the clear is
            // skipped and they only clear.
            if (value.size() >= 4 && !ListParse(value, kListItems, &items)) return kResultOutOfRange;
            long r = ListUpload({}, lists.listCommand);
            if (r >= 0 && value.size() >= 4) r = ListUpload(items, lists.listCommand);
            return r;
        }
        case SiteUpload::Compact:
        case SiteUpload::Standard:
            break;
    }
    const bool compact = lists.siteUpload == SiteUpload::Compact;
    if (value.empty()) {
        // An empty list clears the recorder's.
        return compact ? Request(0x08, Word(0), 9, 30000).count : Request(0x0D, {}, 9, kClearTimeout).count;
    }
    // A non-empty text under 10 characters sends nothing and returns 0, leaving the recorder's
    // list as it was.
    if (value.size() < 10) return 0;
    const int n = ParseSites(value);
    if (n < 0) return kResultOutOfRange;
    if (n == 0) return 0;
    // Compact profiles carry two sites per frame; the standard upload uses header 0x08 and data
    // frames 0x18.
    return compact ? CompactSiteUpload(n, 2) : SiteUpload(n, 0x08);
}

long FrameRecorders::ErasureSitus() {
    return Request(Profile().lists.siteErase, {}, 9, kEraseTimeout).count;
}

std::string FrameRecorders::GetSitus() {
    const ListsRow& lists = Profile().lists;
    const Reply count = Request(lists.siteRequest, {}, 11);
    if (!count.Ok()) return "error";
    // The block count is reply bytes 5 and 6, low byte first.
    const int blocks = count.At(5) | (count.At(6) << 8);
    std::string text;
    std::vector<uint8_t> block(static_cast<size_t>(lists.siteBlockLength));
    DecodeContext context;
    context.openedModel = State().openedModel;
    for (int j = 0; j < blocks; ++j) {
        const int n = BlockRead(block.data(), lists.siteBlockLength, lists.siteBlockCommand);
        if (n <= 0) return "error";  // not "", which a page cannot tell from an empty list
        // The time is taken anew for each block, just before it is decoded.
        context.now = context_.clock.Now();
        DecodeSites(lists.siteLines, State().currentModel, block.data(), n, context, text);
    }
    // The capacity-0 read comes only after at least one block; a list of 0 blocks returns "" with
    // no further read.
    if (blocks > 0) BlockRead(block.data(), 0, lists.siteBlockCommand);
    return text;
}

long FrameRecorders::SetEvents(long etype, const std::string& value) {
    const ListsRow& lists = Profile().lists;
    if (lists.eventUpload == EventUpload::List) {
        std::vector<std::vector<uint8_t>> items;
        // At most 32 items; a value of 3 characters or fewer is not parsed and only clears.
        if (value.size() > 3 && !ListParse(value, 32, &items)) return kResultOutOfRange;
        long r = ListUpload({}, lists.eventListCommand);
        if (r >= 0 && value.size() > 3) r = ListUpload(items, lists.eventListCommand);
        return r;
    }
    if (value.empty()) {
        // Only these two types set the flag; ErasureEvents reads it on Header3001 profiles to
        // choose command 0x09 for 0 and 0x0D for 1, and any other type leaves the earlier choice.
        if (etype == 3001) State().eventKindFlag = 0;
        if (etype == 30011) State().eventKindFlag = 1;
        return ErasureEvents();
    }
    const int n = ParseEvents(value);
    if (n == 0) return 0;
    const EventCommands commands = EventCommandsFor(State().currentModel, etype);
    // Worked example: 40 lines give 32 names from ParseEvents; with atMost 16, the header carries
    // 16 and 16 name frames follow, while 32 is returned.
    const int sent = commands.atMost > 0 ? std::min(n, commands.atMost) : n;
    if (!Request(commands.header, Word(sent), 9).Ok()) return kResultNoReply;
    for (int i = 0; i < sent; ++i) {
        // Each name frame is the index word and the 12 zero-padded name bytes.
        const std::vector<uint8_t> payload = WordThen(i, eventTable_.Entry(i), eventTable_.Entry(i) + kEventName);
        if (!Request(commands.data, payload, 9, 1000, 3, commands.reply).Ok()) return kResultNoReply;
    }
    return n;  // the full count, also when fewer were sent
}

long FrameRecorders::ErasureEvents() {
    // Replacing with no names: the type-0 events on model 9000, all on 9001.
    switch (Profile().lists.eventErase) {
        case EventErase::Header07:
            return Request(0x07, Word(0), 9, kEraseTimeout).count;
        case EventErase::Header3001:
            return Request(State().eventKindFlag == 0 ? 0x09 : 0x0D, Word(0), 9, kEraseTimeout).count;
        case EventErase::List:
            return ListUpload({}, Profile().lists.eventListCommand);
        case EventErase::Plain0E:
            break;
    }
    return Request(0x0E, {}, 9, kEraseTimeout).count;
}

long FrameRecorders::SetListenersNumber(const std::string& localNumber, const std::string& centerNumber,
                               const std::string& listenersNumber) {
    const ListsRow& lists = Profile().lists;
    switch (lists.listeners) {
        case Listeners::PhoneNumbers: {
            // Both numbers must fit before the first goes out.
            if (listenersNumber.size() > kPhoneNumberText) return kResultOutOfRange;
            long r = SetMsgCenterNum(centerNumber);
            if (r > 0) r = SetReceiveNum(listenersNumber);
            return r;
        }
        case Listeners::OneFrame: {
            // "listeners""centre", both texts together at most 51 characters; longer ones are refused.
            if (listenersNumber.size() + centerNumber.size() > kOneFrameListeners) return kResultOutOfRange;
            // Worked example: listeners "123" and centre "45" give "\"123\"\"45\"", 11 characters;
            // the four quotes are not counted against the 51.
            const std::string text = "\"" + listenersNumber + "\"\"" + centerNumber + "\"";
            return Request(lists.listenersCommand, Characters(text, text.size()), 9).count;
        }
        case Listeners::Entries:
            break;
    }
    // The local and centre numbers, then the entries between the commas, each
    // in a 13-byte field; one that does not fit is refused, never cut.
    const std::vector<std::string> entries = CommaEntries(listenersNumber);
    // Every field is checked before the header goes out, so a refused list sends no frame.
    if (localNumber.size() > kListenerEntry || centerNumber.size() > kListenerEntry) return kResultOutOfRange;
    for (const std::string& entry : entries) {
        if (entry.size() > kListenerEntry) return kResultOutOfRange;
    }
    // Worked example: "111,222" gives 4 entries in all: local, centre, 111 and 222; an empty
    // listeners text still sends the local and centre numbers.
    const int total = 2 + static_cast<int>(entries.size());
    if (!Request(0x70, Word(total), 9).Ok()) return kResultNoReply;
    for (int j = 0; j < total; ++j) {
        const std::string& text = j == 0 ? localNumber : j == 1 ? centerNumber : entries[static_cast<size_t>(j - 2)];
        std::vector<uint8_t> payload = Word(j);
        const std::vector<uint8_t> field = Field(text, kListenerEntry);
        payload.insert(payload.end(), field.begin(), field.end());
        // Each 0x71 frame is the index word and a 13-byte zero-padded field, 15 bytes in all.
        if (!Request(0x71, payload, 9).Ok()) return kResultNoReply;
    }
    return total;
}

}  // namespace bridge
