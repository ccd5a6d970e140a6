// What a simulated recorder holds besides its records (terminal number,
// clock, mode values, communication parameters, lists) and which settings
// frames it answers, model by model. The recorder's reading of the protocol
// is kept here on its own, apart from the bridge's tables, so that a wrong
// entry on either side shows up as a failed exchange.
//
// One table in recorder_settings.cpp maps (models, command byte range,
// payload rule) to a handler and to the longest reply the bridge reads for
// that request. The first row that fits is taken: the same byte means
// different things per model (3 asks 1001..1103 for their terminal number
// but 2001/2002/8001-8003 for their record blocks), and on one model the
// payload tells requests apart (0x19 on 8004: 7 bytes set the clock, none
// asks for it).
//
// Replies. A write is answered with its own payload, cut to what the
// bridge reads for that request (a 9-byte read gets a bare reply, the
// clock's 16-byte read gets all 7 bytes back, a mode value's 10-byte read
// its one byte). A read is answered with the value held. The reply command
// is the request's with the top bit flipped, except 0x99 (answered 0x8E).
// A value never written reads as two zero bytes.
//
// Where the bridge may send one byte with the same payload shape for two
// requests, the simulator takes one meaning (rows' order, noted there):
//   - 8004 0x09 with 2 bytes is a mode value (SetModel 9 or 0xFFFF0), never a
//     one-digit receiving number; its reply is bare, to fit both reads.
//   - 1107 0x09 (the raw test command): 2 bytes as above, a counted text
//     (length byte + text) is the receiving number, a well-formed barback
//     request (below) is answered as the recorder does, anything else is
//     echoed back whole (up to 1015 bytes).
//   - 8004 0x41 without payload is the parameter-65 query, not an empty
//     GSM band; 8004 0x37 without payload clears the parameter-0 list (it is
//     also what a parameter-55 query would send); 8004 0x27 without payload
//     is the parameter-39 query, not an empty fifth dial field.
//   - 2002 0x30/0x32/0x34 with exactly 30/20/20 bytes are dial fields, other
//     lengths numbered parameters 48/50/52.
//   - 1001..1103 0x09: a text "\"HOST\"\"PORT\"" is the server address,
//     otherwise a counted text is the receiving number.
//
// 1107's barback id rides in the raw test command, in an envelope of its
// own that ends with the XOR of the bytes before it:
//   request  5A 26 00 LL CC data... X   LL = bytes of CC and data
//            read:  CC 02, no data       5A 26 00 01 02 7F
//            write: CC 01, data D1 D2 D3 (the id, stored as given)
//   reply    A5 62 00 LL data... 90 00 X   LL = bytes of data and status
//            read:  A5 62 00 05 D1 D2 D3 90 00 X
//            write: A5 62 00 02 90 00 55
// Only those two requests, with a right length and check byte, are taken;
// any other payload is echoed as before.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace sim {

// A calendar time of the recorder's clock.
struct ClockFields {
    int year = 0;    // four digits
    int month = 0;   // 1..12
    int day = 0;     // 1..31
    int hour = 0;    // 0..23
    int minute = 0;  // 0..59
    int second = 0;  // 0..59
    bool operator==(const ClockFields& o) const {
        return year == o.year && month == o.month && day == o.day && hour == o.hour && minute == o.minute &&
               second == o.second;
    }
    bool operator!=(const ClockFields& o) const { return !(*this == o); }
};

// Record-block lists: each entry is the record area of one block.
using BlockList = std::vector<std::vector<uint8_t>>;

// Everything a recorder holds that the settings frames write or read. Tests
// and tools may read and preset any field.
struct RecorderState {
    // The terminal number. 1001/1002 carry it as 4 BCD digits, 1101..1103,
    // 2002, 8004 as 32 bits, 3001/8002 as four characters, the rest as 16 bits;
    // each reads back what it can carry of this one number.
    int64_t terminalNumber = 1234;
    // 3001/8002 only: the name written after the number (up to 13 characters).
    std::string terminalName = "SIM";

    // The clock: `clockSeconds` (seconds since 1970-01-01 00:00:00, no zone)
    // held at virtual time `clockSetMicros`; it runs on with virtual time
    // unless `clockFixed`. Use RecorderSettings' clock functions.
    int64_t clockSeconds = 1781251200;  // 2026-06-12 08:00:00
    uint64_t clockSetMicros = 0;
    bool clockFixed = false;

    // Server address and domain name, as the last frames gave them.
    std::string serverHost;
    long serverPort = 0;
    std::string domainName;
    // Dial-up fields: access point, user, password, PIN 1, PIN 2 (a field sent
    // as FF fill is held as an empty text).
    std::array<std::string, 5> dialFields;
    std::string messageCentreNumber;
    std::string receivingNumber;

    // The value held under each settings command byte: written by mode frames
    // (SetModel) and numbered-parameter frames, read by parameter queries.
    // The GSM band text is held under 0x41.
    std::map<uint8_t, std::vector<uint8_t>> parameters;
    // Parameter 0 of 2002/1102/1103/8004: index -> text (at most 27
    // characters each, what one 36-byte reply carries).
    std::map<int, std::string> parameterList;
    // 1002: the times of day (hour, minute) in the order received.
    std::vector<std::pair<int, int>> timeList;
    bool gsm = false;  // GSM (true) or GPRS (false)
    // 8004: the lists served for parameters 62, 63 and 64, in that order.
    std::array<BlockList, 3> lists;
    // 1107: the barback id, three bytes (0-99 each when the bridge wrote it).
    std::array<uint8_t, 3> barbackId = {12, 34, 56};
};

// What the recorder does with one request frame.
struct SettingsAnswer {
    enum class Kind {
        kNotMine,  // not a settings request of this model: the caller goes on
        kReply,    // answer `replyCommand` with `payload`
        kNoReply,  // taken (perhaps with an effect), left unanswered
        kUpload,   // answer with the block count of `blocks` and serve them
                   // through the acknowledge/repeat conversation
    };
    Kind kind = Kind::kNotMine;
    uint8_t replyCommand = 0;
    std::vector<uint8_t> payload;
    const BlockList* blocks = nullptr;
};

class RecorderSettings {
public:
    // `model` is the recorder's own model code, as for RecorderSimulator.
    explicit RecorderSettings(int model);

    // One well-formed request: its command byte and payload, handled at
    // virtual time `nowMicros`.
    SettingsAnswer Handle(uint8_t command, const std::vector<uint8_t>& payload, uint64_t nowMicros);

    RecorderState& State() { return state_; }
    const RecorderState& State() const { return state_; }

    // The clock at virtual time `nowMicros`, and at the last request handled.
    ClockFields ClockAt(uint64_t nowMicros) const;
    ClockFields Clock() const { return ClockAt(lastMicros_); }
    // Stops the clock at `time` (until a clock frame sets another time, which
    // then stays fixed too); false, and nothing changed, for an impossible date.
    bool FixClock(const ClockFields& time);
    // Sets the clock to `time` at virtual time `nowMicros`; it runs on unless fixed.
    bool SetClock(const ClockFields& time, uint64_t nowMicros);

    // The value held under `command`: two zero bytes when never written.
    std::vector<uint8_t> Parameter(uint8_t command) const;
    // An 8004 list: `param` 62, 63 or 64.
    void SetList(int param, BlockList blocks);

private:
    uint32_t models_;  // the table's model bits this recorder answers as
    RecorderState state_;
    uint64_t lastMicros_ = 0;
};

}  // namespace sim
