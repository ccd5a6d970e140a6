// Record line decoders of the 2000-series recorders: a short identifier and
// a packed BCD time stamp. Opened as 20012002 (auto-detect) the lines carry
// a year and a hexadecimal identifier.
#include "bridge/decode/decoder_util.h"
#include "bridge/decode/decoders.h"

namespace bridge {

using decoder_util::AllEqual;
using decoder_util::AppendFormat;
using decoder_util::BigEndianId;
using decoder_util::ForEachRecord;

namespace {

// Opened-model value that makes Decoder2001 print a two-digit year and makes Decoder2002 print the
// identifier of 10-byte records in hexadecimal.
constexpr int kAutoDetectModel = 20012002;

// Five time fields in the order the record stores them, smallest unit first.
struct BcdTime {
    int second, minute, hour, day, month;
};

// Reads five consecutive bytes through BcdValue; the callers point it at the tail of a record, and
// in 2002 records at the five bytes just before the year byte.
BcdTime ReadBcdTime(const uint8_t* bytes) {
    return {BcdValue(bytes[0]), BcdValue(bytes[1]), BcdValue(bytes[2]), BcdValue(bytes[3]), BcdValue(bytes[4])};
}

// Empty slots are FF in bytes 0-6; the rest must hold a plausible time.
bool Skipped(const uint8_t* record, const BcdTime& t) {
    // The FF test looks at the first seven bytes whatever the record size, so for 7-byte records
    // it covers the whole record.
    return AllEqual(record, 7, 0xFF) || !decoder_util::TimeInRange(t.month, t.day, t.hour, t.minute, t.second);
}

}  // namespace

// Records are a 2-byte identifier plus five time bytes (size 7) or a 4-byte identifier plus five
// time bytes (size 9); the time always sits in the last five bytes.
void Decoder2001(const uint8_t* block, int length, const DecodeContext& context, std::string& out) {
    const int size = decoder_util::AreaIsMultipleOf(length, 7) ? 7 : 9;
    const bool withYear = context.openedModel == kAutoDetectModel;
    ForEachRecord(block, length, size, [&](const uint8_t* r) {
        const BcdTime t = ReadBcdTime(r + size - 5);
        if (Skipped(r, t)) return;
        // Worked example: now is March 2024 and the record says November, so year = 2024 - 2000 -
        // 1 = 23.
        if (withYear) {
            // The recorder keeps no year: a month later than the current one
            // was recorded last year.
            const int year = context.now.year - 2000 - (t.month > context.now.month ? 1 : 0);
            // The 0000 prefix pads the 2-byte identifier to the eight hex digits of the 9-byte
            // lines.
            if (size == 7) {
                AppendFormat(out, "0000%02X%02X,%02d%02d%02d%02d%02d%02d\r\n", r[0], r[1], year, t.month, t.day,
                             t.hour, t.minute, t.second);
            } else {
                AppendFormat(out, "%02X%02X%02X%02X,%02d%02d%02d%02d%02d%02d\r\n", r[0], r[1], r[2], r[3], year,
                             t.month, t.day, t.hour, t.minute, t.second);
            }
        } else if (size == 7) {
            AppendFormat(out, "%02X%02X,%02d%02d%02d%02d%02d\r\n", r[0], r[1], t.month, t.day, t.hour, t.minute,
                         t.second);
        } else {
            // Without the auto-detect model, the 4-byte identifier is printed in decimal through
            // BigEndianId, padded to ten digits.
            AppendFormat(out, "%010" PRId64 ",%02d%02d%02d%02d%02d\r\n", BigEndianId(r), t.month, t.day, t.hour,
                         t.minute, t.second);
        }
    });
}

// Records are 11 bytes with a 5-byte identifier or 10 bytes with a 4-byte identifier; both end
// with five time bytes and then a year byte.
void Decoder2002(const uint8_t* block, int length, const DecodeContext& context, std::string& out) {
    const int size = decoder_util::AreaIsMultipleOf(length, 11) ? 11 : 10;
    const bool hexId = context.openedModel == kAutoDetectModel;
    ForEachRecord(block, length, size, [&](const uint8_t* r) {
        const BcdTime t = ReadBcdTime(r + size - 6);
        if (Skipped(r, t)) return;
        // The year byte is printed after a literal 20, so only two digits of the year are kept.
        const int year = BcdValue(r[size - 1]);
        // hexId only matters for 10-byte records; 11-byte identifiers are always printed in
        // hexadecimal.
        if (size == 11) {
            AppendFormat(out, "%02X%02X%02X%02X%02X,20%02d%02d%02d%02d%02d%02d\r\n", r[0], r[1], r[2], r[3], r[4],
                         year, t.month, t.day, t.hour, t.minute, t.second);
        } else if (hexId) {
            AppendFormat(out, "%02X%02X%02X%02X,20%02d%02d%02d%02d%02d%02d\r\n", r[0], r[1], r[2], r[3], year,
                         t.month, t.day, t.hour, t.minute, t.second);
        } else {
            AppendFormat(out, "%010" PRId64 ",20%02d%02d%02d%02d%02d%02d\r\n", BigEndianId(r), year, t.month, t.day,
                         t.hour, t.minute, t.second);
        }
    });
}

}  // namespace bridge
