// The lists and tables a simulated recorder is loaded with (sites, event
// names, telephone numbers, list items, defect codes and names, guards, a
// font) and the sites it collected on patrol, with the frames that carry
// them, model by model. Like recorder_settings.h, the recorder's reading of
// the protocol is kept here apart from the bridge's, so that a wrong byte on
// either side shows up as an unanswered frame.
//
// One table in recorder_lists.cpp maps (models, command byte, payload rule)
// to a handler; the first row that fits is taken. An upload is a header
// (the command and a 2-byte count, little-endian) and data frames (a command,
// a 2-byte index, the data). Every frame is acknowledged with the reply the
// bridge expects: the command with its top bit flipped, or for data frames
// the command the sender names (0x18 -> 0x88, 0x17 -> 0x87, 0x19 -> 0x89,
// 0x1D -> 0x8D, 0x41 -> 0xC1, 0x51 -> 0xD1, 0x16 -> 0x86; 8002's second event
// list 0x19 -> 0x99).
//
// What is kept: a data frame with index 0 starts its list anew (a frame sent
// again after a lost reply lands on its own place, so nothing doubles); a
// header with count 0 clears its list (the clear and erase forms of the
// list methods are such headers); a header with another count changes
// nothing, because several headers are shared by two lists (see below) and
// only the data frames that follow tell which one is meant. The bare erase
// commands clear the uploaded sites, the site list items and the collected
// sites (0x0D, 0x03 on 3001, 0x08 on 8004, 0x0C on 1101 and the models
// whose site request is 0x05), or the event lists (0x0E).
//
// Collected sites (what GetSitus reads): entries of 2 bytes (1001, 1002),
// 4 bytes (1107) or 13 bytes (the others), as SetCollectedSites gives them,
// joined and cut into blocks of whole entries, the last one filled up with
// FF (an all-FF entry is skipped by the reader). Request, block command and
// block length per model: 1001/1002 0x0C, 0x9C, 59; 1102/1103-1106 0x0C,
// 0x95, 63; 3001/3002 0x02, 0x92, 63; 8004 0x03, 0x83, 63; 1107 0x03, 0x83,
// 51; 2001-2003, 8001-8003 and unlisted codes 0x05, 0x95, 63. The blocks go
// through the recorder's upload conversation (acknowledge, repeat, a final
// acknowledge).
//
// The same byte means different things per model, and on one model the
// payload length tells them apart (headers and data frames also need a
// count or index below 0x1400, the font's excepted: no other list is that
// long, and a text's second byte is above it):
//   - 1101 has no site request of its own: a bare 0x05 is its record-count
//     request (GetRecords and GetSitus send the same frame), so it serves
//     its records, as before.
//   - 2001's bare 0x05 (not its clock, which has 7 bytes) is the site
//     request; 8004's bare 0x03 is its site request, 2001/2002/8001-8003's
//     the record request (recorder_sim.cpp asks about records first).
//   - 0x07 with 2 bytes: event header (1001, 1002, 8002, 8003, code 0), site
//     header (3001 GPS sites), site-list header (8004 "EM" list), and on
//     every model the defect-name header; 0x17 data frames tell them apart
//     by length: 14 event name, 29 site (3001), 42 defect names. A count of 0
//     clears the events (1001, 1002, 8002, 8003, 0), the sites (3001) or the
//     site list items (8004).
//   - 0x09 with 2 bytes: 3001's event header and everyone's defect-code
//     header (0x19 data: 14 event name, 42 defect codes); on 8004/1107 it
//     stays the settings' mode value (its reply is the same bare 0x89), and
//     the defect blocks that follow are taken on their own. 0x09 01 00 is a
//     defect header here, not a one-character receiving number (that
//     character would be NUL).
//   - 0x40 with 2 bytes on 1103 (guard list header) and on code 1 (event
//     header) is also the interval mode value of the settings: both take it
//     (the mode value is stored, a count of 0 clears the guard items) and
//     the settings' reply, the same bare 0xC0, goes back.
//   - 0x41 on 1103 (site list header and blocks) and on code 1 (event names)
//     against the GSM band text of every model: the band text starts with a
//     double quote and a printable character, so its "index" is too high.
//   - 0x42 with 2 bytes on 1103: event list header (count 0 clears the
//     event items), elsewhere the raw font header (count 0 clears the
//     font); 0x42 data: 34 bytes a font block, 42 or 50 (1103) event items.
//     A bare 0x42 stays the backup-count request.
//   - 0x06 with 2 bytes: 8004's position-site header, the others' guard
//     header (1103 has its guards on 0x40); a bare 0x06 stays the record
//     count. 0x06 with 15 bytes on 8004 is a position site.
//   - 0x0C bare: site request on 1001, 1002, 1102, 1103, site erase on 1101
//     and where the site request is 0x05; with 2 or 42 bytes on 8004: guard
//     items.
//   - 0x08 with 2 bytes: the site header (CompactSiteUpload, SiteUpload,
//     3001's "EM" sites), on 8004 bare: its site erase. 0x18: 29 bytes a
//     site (SiteUpload), 2, 20 or 38 bytes up to two compact sites (1001,
//     1002, 3001).
//   - 0x0D bare: site erase (all but 3001, 8004); 0x0D with 2 bytes on 3001:
//     header of its second event list.
//   - 0x16: 15 bytes a 3001 guard (decimal identifier), 12..52 bytes up to
//     five guards of the other models.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/recorder/recorder_settings.h"

namespace sim {

// One site as an upload frame carried it, with the fields read back.
struct ReceivedSite {
    enum class Form {
        kFull,      // 27 bytes (0x18, 3001's 0x17): id, coordinates, number, events, name
        kCompact,   // 18 bytes (0x18 of 1001, 1002, 3001): id, name, events
        kPosition,  // 13 bytes (8004's 0x06): 4-byte id, coordinates, number
    };
    Form form = Form::kFull;
    std::string id;                 // hex digits as the page wrote them ("0A1B"; 8004: eight)
    std::string name;               // up to 12 bytes, without its NUL padding
    int32_t coord1 = 0;             // degrees x 10^6, as sent (full and position forms)
    int32_t coord2 = 0;
    int number = 0;                 // full and position forms
    std::array<uint8_t, 4> events{};  // event bits: event n is bit (n-1)%8 of byte (n-1)/8
    std::vector<uint8_t> bytes;     // the entry as received, after the frame's index
};

struct ReceivedGuard {
    std::string id;    // hex digits as written ("0A1B"); 3001: the decimal number
    std::string name;  // up to 8 bytes
};

struct Telephones {
    std::string local;
    std::string centre;
    std::vector<std::string> listeners;  // 1102/1103/8004: the one text as sent
};

// Everything the list and table methods load into a recorder, and the sites
// it collected. Tests and tools may read and preset any field.
struct ListState {
    std::vector<ReceivedSite> sites;
    BlockList siteItems;    // 1103 (0x41), 8004 "EM" list (0x07): items of 4 or 6 bytes
    std::vector<std::string> events;   // event names (up to 12 bytes each)
    std::vector<std::string> events2;  // second event list: 3001 type 30011 (0x1D), 8002 type 80021 (0x19)
    BlockList eventItems;   // 1103 (0x42), 8004 (0x15)
    Telephones telephones;  // 0x70/0x71, or 0x79 (8004: 0x36)
    BlockList defectCodes;  // 4 bytes each: code byte 0, code byte 1, name address (big-endian)
    BlockList defectNames;  // each 20-byte slot up to its first FF (flags '#', '"' or '@' first)
    std::vector<ReceivedGuard> guards;
    BlockList guardItems;   // 1103 (0x40), 8004 (0x0C)
    std::vector<uint8_t> font;  // font bytes in block order
    uint8_t fontCommand = 0;    // 0x42 raw font file, 0x43 text font file
    BlockList collected;    // collected site entries, served to the site request
};

// What the recorder does with one request frame.
struct ListAnswer {
    enum class Kind {
        kNotMine,  // not a list frame of this model: the caller goes on
        kReply,    // answer `replyCommand` without payload
        kShared,   // taken, and the settings may take it too: their reply if
                   // they answer, else `replyCommand`
        kUpload,   // answer with the block count of `blocks` and serve them
                   // with `blockCommand` through the acknowledge conversation
    };
    Kind kind = Kind::kNotMine;
    uint8_t replyCommand = 0;
    const BlockList* blocks = nullptr;
    uint8_t blockCommand = 0;
};

class RecorderLists {
public:
    // `model` is the recorder's own model code, as for RecorderSimulator.
    explicit RecorderLists(int model);

    // One well-formed request: its command byte and payload.
    ListAnswer Handle(uint8_t command, const std::vector<uint8_t>& payload);

    ListState& State() { return state_; }
    const ListState& State() const { return state_; }

    // The collected site entries (2, 4 or 13 bytes each by model; a line of
    // a record file's [sites] section may hold one entry or several).
    void SetCollectedSites(BlockList entries) { state_.collected = std::move(entries); }

    // How this model serves its collected sites; request 0 when it has no
    // site request of its own (1101).
    struct SiteFormat {
        uint8_t request;
        uint8_t blockCommand;
        int blockLength;  // whole frame: 11 bytes around the entries
        int entrySize;
    };
    SiteFormat CollectedSiteFormat() const;

    // What the recorder holds, one item a line, for people (tgate --dump).
    std::string Describe() const;

private:
    uint32_t models_;
    ListState state_;
    BlockList siteBlocks_;  // the collected sites as last served
    size_t sitesPerFrame_ = 2;  // compact site frames: as many as frame 0 carried
};

}  // namespace sim
