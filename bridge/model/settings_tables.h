// What the settings methods send, by model: the columns that belong to one
// model row (terminal number, clock, communication parameters) and the two
// tables keyed by a model and a method argument (SetModel's mode values,
// GetParamter's parameter numbers).
#pragma once

#include <cstdint>

#include "bridge/decode/site_decoders.h"

namespace bridge {

// How GetTermno reads the number from its reply (the payload starts at byte 5).
enum class TermnoText {
    Bcd,            // "%04d" of the BCD digits of byte 6, then of byte 5
    BigEndian,      // bytes 5-8 as a big-endian number, "%0<digits>ld", negative as 0
    Characters,     // eleven characters from byte 7
    NumberAndName,  // the payload up to its second ':'
    LittleEndian,   // "%04d" of bytes 5-6 little-endian
};

// How SetTermno packs the number.
enum class TermnoPayload {
    Bcd,            // BCD(N mod 100), BCD(N / 100)
    BigEndian,      // N as 4 bytes big-endian
    LittleEndian,   // N as 2 bytes little-endian
    NumberAndName,  // two frames: 0x20 with "%04d" of N, 0x21 with a 13-byte name
};

// Which layout the communication parameters take.
enum class CommGroup {
    Series1000,      // 1001: quoted "host""port" text, the 1000-series command bytes
    Series1000Slow,  // 1101-1103: as 1001, with 500 ms windows and more tries
    PositionPair,    // 3001, 8002: host and port in frames of fixed width
    Model8004,       // 8004: plain texts, its own command bytes
    Other,           // no server address
};

// What SetParamter and the parameter-0 list of GetParamter do.
enum class ParamGroup {
    None,      // nothing is sent
    TimeList,  // 1002: the patrol times
    Lists,     // 2002, 1102, 1103, 8004: the five-text list, long texts, the GSM flag
};

struct SettingsRow {
    uint8_t termnoGetCommand;
    int termnoGetReply;
    TermnoText termnoText;
    int termnoDigits;  // for TermnoText::BigEndian
    uint8_t termnoSetCommand;
    TermnoPayload termnoPayload;
    int termnoSetReply;
    uint8_t clockCommand;
    CommGroup comm;
    ParamGroup params;
    uint8_t listCommand;     // SetParamter(0)'s frames (0x36; 0x37 on 8004)
    uint8_t listReadCommand; // GetParamter(0)'s frames (0x37; 0x38 on 8004); 0: no list to read
    int gsmParam;            // SetParamter's GSM flag parameter (6 on 1103, 24 on 8004); 0: none
    bool testCommand;        // TestCommand is served (a recorder opened as 1107)
};

// How SetSitus sends a site list.
enum class SiteUpload {
    Standard,   // a header with the count, one 38-byte frame per site (0x08 / 0x18)
    Compact,    // two sites per frame, 18 bytes each (1001, 1002)
    Position,   // "EM"/"GPS" texts, tag or position sites (3001)
    Model8004,  // "EM" lists of tags, "GPS" position sites
    List,       // a list of tag identifiers (1103, command 0x41)
};

enum class EventUpload { Names, List };
enum class EventErase { Header07, Header3001, List, Plain0E };
enum class Listeners { PhoneNumbers, OneFrame, Entries };
enum class Guards { Hex, Decimal, List };

// The lists of a model: sites, events, telephone numbers, guards.
struct ListsRow {
    SiteUpload siteUpload;
    uint8_t siteRequest;      // GetSitus's count request
    int siteBlockLength;
    uint8_t siteBlockCommand;
    SiteLines siteLines;
    uint8_t siteErase;        // ErasureSitus's command
    EventUpload eventUpload;
    EventErase eventErase;
    Listeners listeners;
    uint8_t listenersCommand; // the one-frame list (0x79; 0x36 on 8004)
    Guards guards;
    uint8_t listCommand;      // list uploads: sites (0x41 on 1103, 0x07 on 8004)
    uint8_t eventListCommand; // 0x42 on 1103, 0x15 on 8004
    uint8_t guardListCommand; // 0x40 on 1103, 0x0C on 8004
    int itemSize;             // list items: 6 bytes from 12 hex digits (opened 1104), else 4
    int itemsPerFrame;        // 8 for 6-byte items, else 10
    bool siteIdHighFirst = false;  // compact site frames carry the id high byte first (3001)
};

// The event frames of SetEvents on a current model for an event type.
struct EventCommands {
    uint8_t header;
    uint8_t data;
    uint8_t reply;  // expected for the data frames
    int atMost;     // names sent at most (0: all)
};
EventCommands EventCommandsFor(int model, long etype);

// SetModel: what a mode value sends on a model.
enum class ModeFrame {
    None,          // nothing is sent
    Band,          // 255: the GSM band name in quotes, command 0x41
    Interval,      // 0xFFFF0: shuttime as 2 bytes big-endian
    Low,           // payload: the low byte of shuttime
    HighLow,       // payload: high byte, low byte
    LowHigh,       // payload: low byte, high byte
    ModeAndLow,    // payload: the low byte of the mode value, then of shuttime
    Empty,         // no payload
    Clamped,       // shuttime as 2 bytes little-endian, 200 when outside 1-1000
    Flag,          // 1 when shuttime > 4, else 0
};

struct ModeCommand {
    ModeFrame frame = ModeFrame::None;
    uint8_t command = 0;
    int replyLength = 9;
    int timeout = 1000;
    int tries = 3;
    int expected = -1;     // -1: the command XOR 0x80
    int minimum = 0;       // shuttime's range where the Part limits it (else -1006)
    int maximum = -1;      // -1: no limit
    bool readBack = false; // a positive result becomes reply byte 5
    bool commandFits = true;  // false: the command byte taken from the mode value would not hold it
};

// The frame SetModel(imodel, shuttime) sends on current model `model`.
ModeCommand ModeCommandFor(int model, long imodel);

// GetParamter: how a parameter is read on a model.
enum class ParamRead {
    None,          // nothing is sent, the text stays as it was
    List,          // the parameter-0 list
    GsmOrGprs,     // one byte: "GSM" or "GPRS"
    FlagOneZero,   // the payload, its first character "1" or "0" by byte 5
    FlagFiveFour,  // the payload, its first character "5" or "4" by byte 5
    Byte,          // "%d" of byte 5
    ByteOrWord,    // "%d" of byte 5, of bytes 5-6 big-endian when the length field is 3
    TwoBytes,      // "%d,%d" of bytes 5 and 6
    DateTime,      // "20%02d-%02d-%02d %02d:%02d:%02d" of bytes 10 down to 5
    Payload,       // the payload as it is
    Download,      // a list downloaded block by block
};

ParamRead ParamReadFor(int model, long param);

}  // namespace bridge
