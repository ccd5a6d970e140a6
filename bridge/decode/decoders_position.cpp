// Record line decoders of the positioning recorders (3001, 8001-8004), the
// backup records and the 1107 page reply. Positions are two big-endian
// coordinates; every line prints the second one first.
#include "bridge/decode/decoder_util.h"
#include "bridge/decode/decoders.h"

namespace bridge {

using decoder_util::AppendFormat;
using decoder_util::ForEachRecord;
using decoder_util::SignedByte;

namespace {

// Position index 1-32 of the "G" (8002) and "I" (3001) records: bits 0-3 in
// the high nibble of the month byte, bit 4 in the top bit of the day byte.
int PositionIndex(uint8_t monthByte, uint8_t dayByte) {
    // Example: month byte 0x35 and day byte 0x92 give 3 + 16 + 1 = 20, while the callers print
    // month 5 and day 18 after masking those bits away.
    return ((monthByte >> 4) & 0x0F) + ((dayByte & 0x80) != 0 ? 16 : 0) + 1;
}

// Date and time of the 8002, 3001 and 8004 records, read as signed bytes.
struct SignedTime {
    // Fields in the byte order of the record, year first.
    int year, month, day, hour, minute, second;
};

// Reads six consecutive bytes through SignedByte, in the order of the struct's fields.
SignedTime ReadSignedTime(const uint8_t* bytes) {
    return {SignedByte(bytes[0]), SignedByte(bytes[1]), SignedByte(bytes[2]),
            SignedByte(bytes[3]), SignedByte(bytes[4]), SignedByte(bytes[5])};
}

}  // namespace

// Serves 8001 and 8003: 17-byte position records when the area is a multiple of 17, otherwise
// 11-byte event records, each with its own field layout.
void Decoder8001(const uint8_t* block, int length, const DecodeContext&, std::string& out) {
    const bool positions = decoder_util::AreaIsMultipleOf(length, 17);
    ForEachRecord(block, length, positions ? 17 : 11, [&](const uint8_t* r) {
        if (positions) {
            // Position records keep the time as plain binary in bytes 0-4, month first, and the
            // coordinates at bytes 5 and 9; the one at byte 9 is printed first.
            const int month = r[0], day = r[1], hour = r[2], minute = r[3], second = r[4];
            if (!decoder_util::TimeInRange(month, day, hour, minute, second)) return;
            AppendFormat(out, "A,%02d%02d%02d%02d%02d,%06f,%06f,0.0,0.0\r\n", month, day, hour, minute, second,
                         Coordinate(r + 9), Coordinate(r + 5));
        } else {
            // Event records put the identifier in bytes 0-1, printed r[1] first, and the time in
            // bytes 2-6 with the hour first; the event list starts at byte 7.
            const int hour = r[2], minute = r[3], second = r[4], month = r[5], day = r[6];
            if (!decoder_util::TimeInRange(month, day, hour, minute, second)) return;
            AppendFormat(out, "B,%02X%02X,%02d%02d%02d%02d%02d,(", r[1], r[0], month, day, hour, minute, second);
            out += FormatEventList(r + 7, 32);
            out += ")\r\n";
        }
    });
}

// 15-byte records: a kind letter in byte 0, the time in bytes 1-6, and either two coordinates at
// bytes 7 and 11 or an identifier at 7-8 with events from byte 9.
void Decoder8002(const uint8_t* block, int length, const DecodeContext&, std::string& out) {
    ForEachRecord(block, length, 15, [&](const uint8_t* r) {
        const SignedTime t = ReadSignedTime(r + 1);
        const auto valid = [](int v, int high) { return v >= 0 && v <= high; };
        // Month and day are not range-checked here, since in G records their upper bits carry the
        // position index.
        if (!valid(t.year, 99) || !valid(t.hour, 60) || !valid(t.minute, 60) || !valid(t.second, 60)) return;
        switch (r[0]) {
        case 'A':
            AppendFormat(out, "A,%02d%02d%02d%02d%02d%02d,%06f,%06f\r\n", t.year, t.month, t.day, t.hour, t.minute,
                         t.second, Coordinate(r + 11), Coordinate(r + 7));
            break;
        case 'B':
            AppendFormat(out, "B,%02X%02X,%02d%02d%02d%02d%02d%02d,(", r[8], r[7], t.year, t.month, t.day, t.hour,
                         t.minute, t.second);
            out += FormatEventList(r + 9, 32);
            out += ")\r\n";
            break;
        case 'G':
            // G lines mask the index bits off the month and day and append the index as two
            // digits.
            AppendFormat(out, "G,%02d%02d%02d%02d%02d%02d,%06f,%06f,%02d\r\n", t.year, r[2] & 0x0F, r[3] & 0x7F,
                         t.hour, t.minute, t.second, Coordinate(r + 11), Coordinate(r + 7), PositionIndex(r[2], r[3]));
            break;
        // Any other kind letter yields no line.
        default:
            break;
        }
    });
}

// 16-byte records laid out like 8002's plus a signed byte 15 printed as the second field; no time
// check is made, and years print as 2000 plus the stored value.
void Decoder3001(const uint8_t* block, int length, const DecodeContext&, std::string& out) {
    ForEachRecord(block, length, 16, [&](const uint8_t* r) {
        const SignedTime t = ReadSignedTime(r + 1);
        const int extra = SignedByte(r[15]);
        switch (r[0]) {
        case 'D':
            // D lines are kind 2, with FFFF in the identifier field and empty event parentheses.
            AppendFormat(out, "2,%d,FFFF,%0.6f,%0.6f,%04d%02d%02d%02d%02d%02d,()\r\n", extra, Coordinate(r + 11),
                         Coordinate(r + 7), 2000 + t.year, t.month, t.day, t.hour, t.minute, t.second);
            break;
        case 'E':
        case 'F': {
            // The two readings store the identifier in opposite byte orders.
            const bool f = r[0] == 'F';
            // E gives kind 0 and F kind 1; for E the identifier prints r[8] then r[7], for F r[7]
            // then r[8].
            AppendFormat(out, "%d,%d,%02X%02X,0,0,%04d%02d%02d%02d%02d%02d,(", f ? 1 : 0, extra, f ? r[7] : r[8],
                         f ? r[8] : r[7], 2000 + t.year, t.month, t.day, t.hour, t.minute, t.second);
            out += FormatEventList(r + 9, 32);
            out += ")\r\n";
            break;
        }
        case 'I':
            AppendFormat(out, "3,%d,FFFF,%0.6f,%0.6f,%04d%02d%02d%02d%02d%02d,(%d)\r\n", extra, Coordinate(r + 11),
                         Coordinate(r + 7), 2000 + t.year, r[2] & 0x0F, r[3] & 0x7F, t.hour, t.minute, t.second,
                         PositionIndex(r[2], r[3]));
            break;
        default:
            break;
        }
    });
}

// 19-byte records: kind letter in byte 0, a 4-byte identifier in bytes 1-4 and the time in bytes
// 5-10; then either coordinates at bytes 11 and 15, or a second identifier at 11-14 with the
// events from 15.
void Decoder8004(const uint8_t* block, int length, const DecodeContext&, std::string& out) {
    ForEachRecord(block, length, 19, [&](const uint8_t* r) {
        const SignedTime t = ReadSignedTime(r + 5);
        const int year = 2000 + t.year;
        switch (r[0]) {
        case 'A':
            AppendFormat(out, "2,%02X%02X%02X%02X,FFFFFFFF,%0.6f,%0.6f,%04d%02d%02d%02d%02d%02d\r\n", r[1], r[2], r[3],
                         r[4], Coordinate(r + 15), Coordinate(r + 11), year, t.month, t.day, t.hour, t.minute,
                         t.second);
            break;
        case 'B':
        case 'C':
            // B gives kind 0 and C kind 1.
            AppendFormat(out, "%d,%02X%02X%02X%02X,%02X%02X%02X%02X,0,0,%04d%02d%02d%02d%02d%02d,(%s)\r\n",
                         r[0] == 'C' ? 1 : 0, r[1], r[2], r[3], r[4], r[11], r[12], r[13], r[14], year, t.month,
                         t.day, t.hour, t.minute, t.second, FormatEventList(r + 15, 32).c_str());
            break;
        case 'D':
            // Bytes 1-3 print as characters around a dot: the characters 3, 6 and 5 give
            // LOWVOLTAGE:3.65.
            AppendFormat(out, "%d,00000000,00000000,%0.6f,%0.6f,%04d%02d%02d%02d%02d%02d(LOWVOLTAGE:%c.%c%c)\r\n", 3,
                         Coordinate(r + 15), Coordinate(r + 11), year, t.month, t.day, t.hour, t.minute, t.second,
                         r[1], r[2], r[3]);
            break;
        case 'E':
            AppendFormat(out, "%d,%02X%02X%02X%02X,00000000,%0.6f,%0.6f,%04d%02d%02d%02d%02d%02d(MANUALALARM)\r\n", 4,
                         r[1], r[2], r[3], r[4], Coordinate(r + 15), Coordinate(r + 11), year, t.month, t.day, t.hour,
                         t.minute, t.second);
            break;
        default:
            break;
        }
    });
}

// 20-byte entries read after an 8-byte header; the six time fields print from byte 9 down to byte
// 4, and bytes 10-19 follow as twenty hex digits.
void Decoder1107(const uint8_t* block, int length, const DecodeContext&, std::string& out) {
    // The page reply has one more header byte than a record block.
    ForEachRecord(
        block, length, 20,
        [&](const uint8_t* r) {
            // An entry with FF in byte 7 or byte 8 gives no line.
            if (r[8] == 0xFF || r[7] == 0xFF) return;
            AppendFormat(out,
                         "%02X%02X%02X%02X,%02d%02d%02d%02d%02d%02d,%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X\r\n",
                         r[0], r[1], r[2], r[3], r[9], r[8], r[7], r[6], r[5], r[4], r[10], r[11], r[12], r[13], r[14],
                         r[15], r[16], r[17], r[18], r[19]);
        },
        8);
}

}  // namespace bridge
