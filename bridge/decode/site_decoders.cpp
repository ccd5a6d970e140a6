/*
 * Turns a site block into text lines. DecodeSites walks fixed-size entries from byte 7 and lets
 * SiteLines pick the format: 2- or 4-byte tags are printed as hex unless they are all FF, and
 * 13-byte entries go to Entry8004 or EntryDefault. EntryDefault's output also depends on whether
 * the current model is 3001, and for tags with no position it uses the host time in the context.
 */
#include "bridge/decode/site_decoders.h"


#include "bridge/decode/decoder_util.h"

namespace bridge {

namespace {

using decoder_util::AppendFormat;

// Checks the bytes from index from through index to, both ends included.
bool All(const uint8_t* bytes, int from, int to, uint8_t value) {
    for (int i = from; i <= to; ++i) {
        if (bytes[i] != value) return false;
    }
    return true;
}

// The 13-byte site entry:
//   0-3 coordinate 1 (or the tag id)   4-7 coordinate 2
//   8 hour  9 minute  10 second  11 month  12 day
// printed coordinate 2 first and the time as month, day, hour, minute, second.
void Entry8004(const uint8_t* e, std::string& out) {
    if (All(e, 0, 3, 0xFF)) return;
    // Bytes 4-9 all zero, which spans coordinate 2 and the hour and minute, mark a tag read: the
    // first four bytes print as its id with zero coordinates.
    if (All(e, 4, 9, 0x00)) {
        AppendFormat(out, "EM:%02X%02X%02X%02X,%.6lf,%.6lf,%02d%02d%02d%02d%02d\r\n", e[0], e[1], e[2], e[3], 0.0, 0.0, e[11],
               e[12], e[8], e[9], e[10]);
        return;
    }
    AppendFormat(out, "GPS:FFFFFFFF,%.6lf,%.6lf,%02d%02d%02d%02d%02d\r\n", Coordinate(e + 4), Coordinate(e), e[11], e[12], e[8],
           e[9], e[10]);
}

void EntryDefault(const uint8_t* e, int currentModel, const DecodeContext& context, std::string& out) {
    if (All(e, 0, 3, 0xFF)) return;
    // Bytes 2-7 all zero mark a tag with no position, and bytes 4-7 all FF a tag alone; anything
    // else counts as a position.
    const bool tagWithoutPosition = All(e, 2, 7, 0x00);
    const bool tagOnly = !tagWithoutPosition && All(e, 4, 7, 0xFF);
    const bool position = !tagWithoutPosition && !tagOnly;
    const double c1 = position ? Coordinate(e) : 0.0;
    const double c2 = position ? Coordinate(e + 4) : 0.0;
    // Models other than 3001 print every entry as coordinates and time, so tag entries come out as
    // 0.0,0.0.
    if (currentModel != 3001) {
        AppendFormat(out, "%.6lf,%.6lf,%02d%02d%02d%02d%02d\r\n", c2, c1, e[11], e[12], e[8], e[9], e[10]);
        return;
    }
    if (position) {
        AppendFormat(out, "GPS:FFFF,%.6lf,%.6lf,%02d%02d%02d%02d%02d\r\n", c2, c1, e[11], e[12], e[8], e[9], e[10]);
    } else if (tagWithoutPosition) {
        // Stamped with the host's local time, not the entry's.
        const platform::LocalTime& now = context.now;
        AppendFormat(out, "EM:%02X%02X,%.6lf,%.6lf,%02d%02d%02d%02d%02d\r\n", e[0], e[1], 0.0, 0.0, now.month, now.day,
               now.hour, now.minute, now.second);
    } else {
        AppendFormat(out, "%02X%02X%02X%02X\r\n", e[0], e[1], e[2], e[3]);
    }
}

}  // namespace

void DecodeSites(SiteLines lines, int currentModel, const uint8_t* block, int n, const DecodeContext& context,
                 std::string& out) {
    const int size = lines == SiteLines::Tags2 ? 2 : lines == SiteLines::Tags4 ? 4 : 13;
    // Example: Tags4 with n = 19 reads entries at 7 and 11 and stops at 15, because 15 + 4 exceeds
    // n - 4; that is the two whole entries that fit in 19 - 11 = 8 bytes.
    for (int at = 7; n >= 11 && at + size <= n - 4; at += size) {
        const uint8_t* e = block + at;
        switch (lines) {
            case SiteLines::Tags2:
                if (!All(e, 0, 1, 0xFF)) AppendFormat(out, "%02X%02X\r\n", e[0], e[1]);
                break;
            case SiteLines::Tags4:
                if (!All(e, 0, 3, 0xFF)) AppendFormat(out, "%02X%02X%02X%02X\r\n", e[0], e[1], e[2], e[3]);
                break;
            case SiteLines::Entries8004:
                Entry8004(e, out);
                break;
            case SiteLines::Default:
                EntryDefault(e, currentModel, context, out);
                break;
        }
    }
}

}  // namespace bridge
