// Record line decoders of the default layout and the 1000-series recorders.
#include "bridge/decode/decoder_util.h"
#include "bridge/decode/decoders.h"

namespace bridge {

using decoder_util::AllEqual;
using decoder_util::AnyEqual;
using decoder_util::AppendFormat;
using decoder_util::BigEndianId;
using decoder_util::ForEachRecord;

// Records are 11 bytes: two identifier bytes (printed byte 1 first), hour, minute, second, month,
// day, two bytes of four nibble fields and a 16-bit big-endian value.
void DecoderDefault(const uint8_t* block, int length, const DecodeContext&, std::string& out) {
    ForEachRecord(block, length, 11, [&](const uint8_t* r) {
        const int hour = r[2], minute = r[3], second = r[4], month = r[5], day = r[6];
        // Only upper bounds are checked, so zero fields pass; a month of 13 drops the record.
        if (!decoder_util::TimeInRange(month, day, hour, minute, second)) return;
        // Each nibble prints as a two-digit field: bytes 12 30 give a=1, b=2, c=3, d=0, printed
        // "01020301" on the measured-value path.
        const int a = r[7] >> 4, b = r[7] & 0x0F, c = r[8] >> 4, d = r[8] & 0x0F;
        // A nonzero d prints all four nibbles as they are, with value 0 and flag 0.
        if (d != 0) {
            AppendFormat(out, "%02X%02X,%02d%02d%02d%02d%02d,%02d%02d%02d%02d,0,0\r\n", r[1], r[0], month, day, hour,
                         minute, second, a, b, c, d);
        } else {
            // A low nibble of 0 marks a measured value; that field then always prints 1.
            const double value = (r[9] * 256 + r[10]) / 100.0;
            // Bytes 9 and 10 are hundredths, big-endian: 04 D2 gives 1234 / 100 = 12.34.
            AppendFormat(out, "%02X%02X,%02d%02d%02d%02d%02d,%02d%02d%02d%02d,%.2f,1\r\n", r[1], r[0], month, day,
                         hour, minute, second, a, b, c, 1, value);
        }
    });
}

namespace {

// 1001 and 1002 share one layout: identifier B, minute, hour, day, month,
// identifier A, event bytes.
void Decode100x(const uint8_t* block, int length, bool model1002, std::string& out) {
    // Each 12-byte record holds identifier B in bytes 0-1 (printed byte 1 first), minute, hour,
    // day, month in bytes 2-5, identifier A in bytes 6-7 (printed as stored) and event bytes 8-11.
    ForEachRecord(block, length, 12, [&](const uint8_t* r) {
        // A record whose first eight bytes are all 0xFF is an empty slot and gives no line.
        if (AllEqual(r, 8, 0xFF)) return;
        const int minute = r[2], hour = r[3], day = r[4], month = r[5];
        if (model1002) {
            // On 1002 a record that repeats identifier A in B's place, with minute 0 and 0x58 for
            // both day and month, gives no line.
            const bool marker = r[0] == r[6] && r[1] == r[7] && r[2] == 0 && r[4] == 0x58 && r[5] == 0x58;
            if (marker) return;
        } else if (r[6] == 0 && r[7] == 0) {
            AppendFormat(out, "%02X%02X,%02X%02X,%02d%02d%02d%02d,(%c.%c%c)\r\n", r[6], r[7], r[1], r[0], month, day,
                         hour, minute, r[8], r[9], r[10]);
            return;
        }
        AppendFormat(out, "%02X%02X,%02X%02X,%02d%02d%02d%02d,(", r[6], r[7], r[1], r[0], month, day, hour, minute);
        // 1002 lists all 32 event bits; 1001 lists 30 and may add ALARM. The list is empty when no
        // bit below the limit is set.
        out += FormatEventList(r + 8, model1002 ? 32 : 30);
        out += ")\r\n";
    });
}

}  // namespace

void Decoder1001(const uint8_t* block, int length, const DecodeContext&, std::string& out) {
    Decode100x(block, length, false, out);
}

void Decoder1002(const uint8_t* block, int length, const DecodeContext&, std::string& out) {
    Decode100x(block, length, true, out);
}

// Records of 1101, 1102 and 1103 begin with second, minute, hour, day,
// month and year; FF in any of them marks an unused slot.
void Decoder1101(const uint8_t* block, int length, const DecodeContext&, std::string& out) {
    // Records are 10 bytes: six time bytes, then a 4-byte identifier in bytes 6-9.
    ForEachRecord(block, length, 10, [&](const uint8_t* r) {
        if (AnyEqual(r, 6, 0xFF)) return;
        // Identifier 00 00 00 01 is printed as QQQQQQQQ instead of its hex digits.
        if (r[6] == 0 && r[7] == 0 && r[8] == 0 && r[9] == 1) {
            // Time bytes are plain binary read from year down: bytes 30 15 08 01 05 24 (decimal)
            // give "2024-05-01 08:15:30".
            AppendFormat(out, "QQQQQQQQ,20%02d-%02d-%02d %02d:%02d:%02d\r\n", r[5], r[4], r[3], r[2], r[1], r[0]);
        } else {
            AppendFormat(out, "%02X%02X%02X%02X,20%02d-%02d-%02d %02d:%02d:%02d\r\n", r[6], r[7], r[8], r[9], r[5],
                         r[4], r[3], r[2], r[1], r[0]);
        }
    });
}

void Decoder1102(const uint8_t* block, int length, const DecodeContext&, std::string& out) {
    ForEachRecord(block, length, 12, [&](const uint8_t* r) {
        if (AnyEqual(r, 6, 0xFF)) return;
        // FF 01 in bytes 10-11 marks a record whose bytes 6-8 are three characters, printed after
        // a zero identifier.
        if (r[10] == 0xFF && r[11] == 0x01) {
            AppendFormat(out, "0000000000,20%02d-%02d-%02d %02d:%02d:%02d,%c.%c%c\r\n", r[5], r[4], r[3], r[2], r[1],
                         r[0], r[6], r[7], r[8]);
        } else {
            // Otherwise bytes 6-9 are an unsigned big-endian identifier in ten decimal digits: 00
            // 00 01 00 gives 0000000256.
            AppendFormat(out, "%010" PRId64 ",20%02d-%02d-%02d %02d:%02d:%02d\r\n", BigEndianId(r + 6), r[5], r[4],
                         r[3], r[2], r[1], r[0]);
        }
    });
}

void Decoder1103(const uint8_t* block, int length, const DecodeContext& context, std::string& out) {
    // Older firmware of the same model still sends 12-byte records.
    if (decoder_util::AreaIsMultipleOf(length, 12)) {
        Decoder1102(block, length, context, out);
        return;
    }
    ForEachRecord(block, length, 20, [&](const uint8_t* r) {
        if (AnyEqual(r, 6, 0xFF)) return;
        // Bytes 18-19 choose the line. FF 01 gives a C line with three characters from bytes
        // 10-12, and FF 00 gives a B line. Anything else gives an A line with a second identifier
        // from bytes 10-13 and events from bytes 14-17.
        if (r[18] == 0xFF && r[19] == 0x01) {
            AppendFormat(out, "C,%010" PRId64 ",0000000000,20%02d-%02d-%02d %02d:%02d:%02d,%c.%c%c\r\n",
                         BigEndianId(r + 6), r[5], r[4], r[3], r[2], r[1], r[0], r[10], r[11], r[12]);
        } else if (r[18] == 0xFF && r[19] == 0x00) {
            AppendFormat(out, "B,%010" PRId64 ",0000000000,20%02d-%02d-%02d %02d:%02d:%02d\r\n", BigEndianId(r + 6),
                         r[5], r[4], r[3], r[2], r[1], r[0]);
        } else {
            AppendFormat(out, "A,%010" PRId64 ",%010" PRId64 ",20%02d-%02d-%02d %02d:%02d:%02d(%s)\r\n",
                         BigEndianId(r + 6), BigEndianId(r + 10), r[5], r[4], r[3], r[2], r[1], r[0],
                         FormatEventList(r + 14, 32).c_str());
        }
    });
}

// 1104 and 1105 records: type letter, second..year in bytes 1-6, then two
// identifiers (six bytes each on 1104, five on 1105) and the event bytes.
void Decoder1104(const uint8_t* block, int length, const DecodeContext&, std::string& out) {
    // Records are 24 bytes; the first identifier is bytes 7-12 as twelve hex digits, the second
    // bytes 13-18.
    ForEachRecord(block, length, 24, [&](const uint8_t* r) {
        if (AnyEqual(r, 6, 0xFF)) return;
        std::string first;
        AppendFormat(first, "%02X%02X%02X%02X%02X%02X", r[7], r[8], r[9], r[10], r[11], r[12]);
        const int year = r[6], month = r[5], day = r[4], hour = r[3], minute = r[2], second = r[1];
        // The type byte picks the line. C carries three characters from bytes 13-15 instead of a
        // second identifier. B and D share one format, and every other type byte prints as an A
        // line with events from bytes 19-22.
        switch (r[0]) {
        case 'C':
            AppendFormat(out, "C,%s,000000000000,20%02d-%02d-%02d %02d:%02d:%02d,%c.%c%c\r\n", first.c_str(), year,
                         month, day, hour, minute, second, r[13], r[14], r[15]);
            break;
        case 'B':
            AppendFormat(out, "B,%s,%02X%02X%02X%02X%02X%02X,20%02d-%02d-%02d %02d:%02d:%02d\r\n", first.c_str(),
                         r[13], r[14], r[15], r[16], r[17], r[18], year, month, day, hour, minute, second);
            break;
        case 'D':
            AppendFormat(out, "D,%s,%02X%02X%02X%02X%02X%02X,20%02d-%02d-%02d %02d:%02d:%02d\r\n", first.c_str(),
                         r[13], r[14], r[15], r[16], r[17], r[18], year, month, day, hour, minute, second);
            break;
        default:
            AppendFormat(out, "A,%s,%02X%02X%02X%02X%02X%02X,20%02d-%02d-%02d %02d:%02d:%02d(%s)\r\n", first.c_str(),
                         r[13], r[14], r[15], r[16], r[17], r[18], year, month, day, hour, minute, second,
                         FormatEventList(r + 19, 32).c_str());
            break;
        }
    });
}

void Decoder1105(const uint8_t* block, int length, const DecodeContext&, std::string& out) {
    // The 1105 identifiers are five bytes each: bytes 8-12 and 14-18. Byte 13 is read only by C
    // lines, as the first of three characters.
    ForEachRecord(block, length, 24, [&](const uint8_t* r) {
        if (AnyEqual(r, 6, 0xFF)) return;
        std::string first;
        AppendFormat(first, "%02X%02X%02X%02X%02X", r[8], r[9], r[10], r[11], r[12]);
        const int year = r[6], month = r[5], day = r[4], hour = r[3], minute = r[2], second = r[1];
        // Only 'A', 'B' and 'C' are matched here, so a 'D' type byte also falls to the default and
        // prints as a D line.
        switch (r[0]) {
        case 'C':
            AppendFormat(out, "C,%s,0000000000,20%02d-%02d-%02d %02d:%02d:%02d,%c.%c%c\r\n", first.c_str(), year,
                         month, day, hour, minute, second, r[13], r[14], r[15]);
            break;
        case 'B':
            AppendFormat(out, "B,%s,%02X%02X%02X%02X%02X,20%02d-%02d-%02d %02d:%02d:%02d\r\n", first.c_str(), r[14],
                         r[15], r[16], r[17], r[18], year, month, day, hour, minute, second);
            break;
        case 'A':
            AppendFormat(out, "A,%s,%02X%02X%02X%02X%02X,20%02d-%02d-%02d %02d:%02d:%02d(%s)\r\n", first.c_str(),
                         r[14], r[15], r[16], r[17], r[18], year, month, day, hour, minute, second,
                         FormatEventList(r + 19, 32).c_str());
            break;
        default:
            // Every other type is the recorder's custom button.
            AppendFormat(out, "D,%s,%02X%02X%02X%02X%02X,20%02d-%02d-%02d %02d:%02d:%02d(%s)\r\n", first.c_str(),
                         r[14], r[15], r[16], r[17], r[18], year, month, day, hour, minute, second, "CUSTOMBUTTON");
            break;
        }
    });
}

}  // namespace bridge
