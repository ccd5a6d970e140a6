/*
 * Looks up what the settings methods send for a model: a switch for SetEvents' command bytes, and
 * two tables for SetModel's mode values and GetParamter's parameter numbers. Each table is built
 * once on first use and scanned from the top, so the first matching row wins and row order decides
 * precedence. Values says which argument values a row accepts, and HasModel checks the model
 * column. ModeCommandFor handles two mode values before reaching its table; a value no row takes
 * leaves the default ModeCommand, whose frame is None.
 */
#include "bridge/model/settings_tables.h"

#include <initializer_list>
#include <vector>

namespace bridge {

namespace {

// kBand and kInterval are checked before the table on every model. kAnyValue marks an unbounded
// Values, so Range starts at -0x7FFFFFFE to avoid being read as Any.
constexpr long kBand = 255;
constexpr long kInterval = 0xFFFF0;
constexpr long kAnyValue = -0x7FFFFFFF;

// Which mode values a row takes: a list, a range, or every value.
struct Values {
    std::vector<long> list;
    long from = kAnyValue;
    long to = kAnyValue;
    // A non-empty list decides alone. Without a list, a from of kAnyValue matches everything
    // whatever to holds. Example: Range(-0x7FFFFFFE, 15) takes 3 but not 16.
    bool Has(long value) const {
        if (!list.empty()) {
            for (long v : list) {
                if (v == value) return true;
            }
            return false;
        }
        return from == kAnyValue || (value >= from && value <= to);
    }
};

// An empty initializer list leaves list empty, so Has falls through to the unbounded range and
// matches every value.
Values List(std::initializer_list<long> values) { return {values, kAnyValue, kAnyValue}; }
Values Range(long from, long to) { return {{}, from, to}; }
Values Any() { return {}; }

// A command byte taken from the mode value itself (plus an offset).
constexpr int kFixed = -1;

struct ModeRow {
    std::vector<int> models;
    Values values;
    ModeFrame frame;
    uint8_t command;
    // With an offset, the command is the mode value plus the offset. On 2002, mode 2 gives 2 + 55
    // = 57 (0x39) and reads the value back; mode 7 gives 62 (0x3E).
    int commandFromMode;  // kFixed, or the offset added to the mode value
    int replyLength;
    int timeout;
    int tries;
    int expected;         // -1: command XOR 0x80
    int minimum;
    int maximum;          // -1: no limit
    bool readBack;
};

// First matching row wins: specific values before "any" on the same model.
const std::vector<ModeRow>& ModeTable() {
    // 2002's rows for 0, 2, 3, 56-60 come before its Any row. Moving Any up would send the offset
    // command for those values too.
    static const std::vector<ModeRow> rows = {
        // model(s)             values                     frame                command offset reply timeout tries expected range   readBack
        {{1102, 1103}, List({37, 38, 67, 71}), ModeFrame::Low, 0, 0, 10, 1000, 3, -1, 0, -1, false},
        {{1102}, List({69}), ModeFrame::HighLow, 0x45, kFixed, 11, 1000, 3, -1, 0, -1, false},
        {{1001}, List({36, 0xFFF0}), ModeFrame::ModeAndLow, 0x24, kFixed, 11, 1000, 3, -1, 0, -1, false},
        {{1001}, List({35, 0xFFF1}), ModeFrame::ModeAndLow, 0x23, kFixed, 11, 1000, 3, -1, 0, -1, false},
        {{1001}, Any(), ModeFrame::ModeAndLow, 0x22, kFixed, 11, 1000, 3, -1, 0, -1, false},
        {{1101, 1102, 1103}, List({36, 0xFFF0}), ModeFrame::ModeAndLow, 0x24, kFixed, 11, 0, 5, -1, 0, -1, false},
        {{1101, 1102, 1103}, List({35, 0xFFF1}), ModeFrame::ModeAndLow, 0x23, kFixed, 11, 0, 5, -1, 0, -1, false},
        {{1101, 1102, 1103}, Any(), ModeFrame::ModeAndLow, 0x22, kFixed, 11, 0, 5, -1, 0, -1, false},
        {{2001}, List({80}), ModeFrame::Low, 0x50, kFixed, 11, 30000, 3, -1, 0, -1, false},
        {{2001}, List({0}), ModeFrame::Empty, 0x22, kFixed, 11, 30000, 3, -1, 0, -1, false},
        {{2001}, Range(-0x7FFFFFFE, 15), ModeFrame::Empty, 0x21, kFixed, 11, 30000, 3, -1, 0, -1, false},
        {{2001}, Any(), ModeFrame::Empty, 0x22, kFixed, 11, 30000, 3, -1, 0, -1, false},
        {{2002}, List({0}), ModeFrame::Low, 0x36, kFixed, 10, 1000, 3, -1, 0, -1, false},
        {{2002}, List({3}), ModeFrame::Clamped, 0x3A, kFixed, 10, 1000, 3, -1, 0, -1, false},
        {{2002}, List({56, 59}), ModeFrame::Low, 0, 0, 10, 1000, 3, -1, 0, -1, false},
        {{2002}, List({58}), ModeFrame::LowHigh, 0x3A, kFixed, 10, 1000, 3, -1, 0, -1, false},
        {{2002}, List({60}), ModeFrame::Flag, 0x3C, kFixed, 10, 1000, 3, -1, 0, -1, false},
        {{2002}, List({2}), ModeFrame::Low, 0, 55, 10, 1000, 3, -1, 0, -1, true},  // reads the value back
        {{2002}, Any(), ModeFrame::Low, 0, 55, 10, 1000, 3, -1, 0, -1, false},
        {{3001, 8002}, List({0}), ModeFrame::LowHigh, 0x24, kFixed, 9, 1000, 3, -1, 0, 3600, false},
        {{3001, 8002}, List({1}), ModeFrame::Low, 0x25, kFixed, 9, 1000, 3, -1, 1, 17, false},
        {{8003}, List({0}), ModeFrame::Empty, 0x11, kFixed, 9, 1000, 3, -1, 0, -1, false},
        {{8003}, Any(), ModeFrame::Empty, 0x10, kFixed, 9, 1000, 3, -1, 0, -1, false},
        {{8004}, List({9, 13}), ModeFrame::LowHigh, 0, 0, 10, 1000, 3, -1, 0, -1, false},
        {{8004}, List({12, 14, 15, 16, 17, 18, 19, 22, 23, 57, 59, 61, 65}), ModeFrame::Low, 0, 0, 10, 1000, 3, -1, 0,
         -1, false},
    };
    return rows;
}

struct ParamRow {
    // Because the first match wins, a model-specific row hides a shared one. Parameter 61 reads as
    // Byte on 8004 and as FlagFiveFour on any other model.
    std::vector<int> models;  // empty: every model not matched before
    Values params;
    ParamRead read;
};

// First matching row wins: the rows of 1102, 1103 and 8004 come before the
// rows that every model shares.
const std::vector<ParamRow>& ParamTable() {
    static const std::vector<ParamRow> rows = {
        {{1102, 1103, 8004}, List({0}), ParamRead::List},
        {{1103}, List({7}), ParamRead::GsmOrGprs},
        {{8004}, List({27}), ParamRead::GsmOrGprs},
        {{8004}, List({20, 26, 28, 65}), ParamRead::FlagOneZero},
        {{8004}, List({61}), ParamRead::Byte},
        {{8004}, List({58, 60, 80, 81, 82}), ParamRead::ByteOrWord},
        {{8004}, List({83}), ParamRead::TwoBytes},
        {{8004}, List({25}), ParamRead::DateTime},
        {{8004}, Range(84, 92), ParamRead::Payload},
        {{8004}, List({62, 63, 64}), ParamRead::Download},
        {{1103}, List({104, 106}), ParamRead::TwoBytes},
        {{1103}, List({108}), ParamRead::Byte},
        {{1103}, List({70, 96, 97, 98, 99, 100, 101, 102, 103, 107}), ParamRead::Payload},
        {{}, List({39, 55}), ParamRead::FlagOneZero},
        {{}, List({61}), ParamRead::FlagFiveFour},
        {{}, List({40, 49, 51, 53}), ParamRead::Payload},
    };
    return rows;
}

// An empty list never matches, which is why ParamReadFor tests for emptiness before calling this.
bool HasModel(const std::vector<int>& models, int model) {
    for (int m : models) {
        if (m == model) return true;
    }
    return false;
}

}  // namespace

// The event type only changes the answer for models 0, 1001, 1002, 3001, 3002 and 8002. Example:
// 1001 with 80021 gives header 0x09 and data 0x17. Any model not listed gets 0x50/0x51 with at
// most 8 names.
EventCommands EventCommandsFor(int model, long etype) {
    // Event types: 30011 the second event list of 3001; 80021 the second of 8002 (and of 1001/1002).
    switch (model) {
        case 0:
        case 1001:
        case 1002:
            return {static_cast<uint8_t>(etype == 80021 ? 0x09 : 0x07), 0x17, 0x87, 0};
        case 1:
            return {0x40, 0x41, 0xC1, 0};
        case 3001:
        case 3002:
            return etype == 30011 ? EventCommands{0x0D, 0x1D, 0x8D, 0} : EventCommands{0x09, 0x19, 0x89, 0};
        case 8002:
            return etype == 80021 ? EventCommands{0x09, 0x19, 0x99, 0} : EventCommands{0x07, 0x17, 0x87, 0};
        case 8003:
            return {0x07, 0x17, 0x87, 0};
        default:
            return {0x50, 0x51, 0xD1, 8};
    }
}

ModeCommand ModeCommandFor(int model, long imodel) {
    ModeCommand command;
    // Mode 255 is treated the same way on every model: command 0x41, expected 0xC1, a 0 timeout
    // and 5 tries. Reply length keeps the default of 9.
    if (imodel == kBand) {
        command.frame = ModeFrame::Band;
        command.command = 0x41;
        command.timeout = 0;
        command.tries = 5;
        command.expected = 0xC1;
        return command;
    }
    if (imodel == kInterval) {
        command.frame = ModeFrame::Interval;
        // Only the frame and command are set. Reply length 9, 1000 ms and 3 tries come from the
        // defaults.
        command.command = model == 8004 ? 0x09 : 0x40;
        return command;
    }
    for (const ModeRow& row : ModeTable()) {
        if (!HasModel(row.models, model) || !row.values.Has(imodel)) continue;
        command.frame = row.frame;
        command.command = row.commandFromMode == kFixed ? row.command
                                                        : static_cast<uint8_t>((imodel + row.commandFromMode) & 0xFF);
        // commandFits is computed on the sum before masking. On 2002, mode 250 gives 305, which is
        // sent as 0x31 and flagged as not fitting.
        if (row.commandFromMode != kFixed) {
            const long byte = imodel + row.commandFromMode;
            command.commandFits = byte >= 0 && byte <= 0xFF;
        }
        command.replyLength = row.replyLength;
        command.timeout = row.timeout;
        command.tries = row.tries;
        command.expected = row.expected;
        command.minimum = row.minimum;
        command.maximum = row.maximum;
        command.readBack = row.readBack;
        return command;
    }
    // Example: mode 10 on 8004 matches no row and falls through to here.
    return command;  // ModeFrame::None: nothing is sent
}

// Parameter 0 on 2002 returns None, because the List row only covers 1102, 1103 and 8004 and no
// shared row lists 0.
ParamRead ParamReadFor(int model, long param) {
    for (const ParamRow& row : ParamTable()) {
        if (!row.models.empty() && !HasModel(row.models, model)) continue;
        if (row.params.Has(param)) return row.read;
    }
    return ParamRead::None;
}

}  // namespace bridge
