/*
 * Maps a recorder's current and opened model to its download parameters and decoder.
 * DownloadRowFor scans the table from the top, with a kAny field matching any value, and the first
 * match wins. For that reason the rows for specific opened models must come before the any row of
 * their model.
 */
#include "bridge/download_table.h"

namespace bridge {

namespace {

constexpr int kAny = kAnyOpenedModel;

// Fills both the decoder and its name from one identifier.
#define DECODER(name) name, #name
// Order matters: specific opened models before the "any" row of their model.
const DownloadRow kDownloadTable[] = {
    {1001, 1001, 5, 59, 0x95, DECODER(Decoder1001)},
    {1002, 1002, 5, 59, 0x95, DECODER(Decoder1002)},
    {1101, 1101, 5, 51, 0x95, DECODER(Decoder1101)},
    {1102, 1102, 5, 59, 0x95, DECODER(Decoder1102)},
    {1103, 1104, 5, 59, 0x95, DECODER(Decoder1104)},
    {1103, 1105, 5, 59, 0x95, DECODER(Decoder1105)},
    {1103, kAny, 5, 59, 0x95, DECODER(Decoder1103)},
    {2001, kAny, 3, 59, 0x93, DECODER(Decoder2001)},
    {2002, 2003, 3, 66, 0x93, DECODER(Decoder2002)},  // 11-byte records
    {2002, kAny, 3, 61, 0x93, DECODER(Decoder2002)},  // 10-byte records
    {3001, kAny, 4, 59, 0x84, DECODER(Decoder3001)},
    {8001, 8001, 3, 45, 0x93, DECODER(Decoder8001)},
    {8002, 8002, 3, 56, 0x93, DECODER(Decoder8002)},
    {8003, 8003, 3, 62, 0x93, DECODER(Decoder8001)},
    {8004, 8004, 5, 49, 0x85, DECODER(Decoder8004)},
    {8004, kAny, 5, 51, 0x85, DECODER(Decoder1107)},  // opened as 1107
    {kAny, kAny, 3, 44, 0x93, DECODER(DecoderDefault)},
};
#undef DECODER

bool Matches(int rowValue, int value) { return rowValue == kAny || rowValue == value; }

}  // namespace

const DownloadRow& DownloadRowFor(int currentModel, int openedModel) {
    for (const DownloadRow& row : kDownloadTable) {
        if (Matches(row.currentModel, currentModel) && Matches(row.openedModel, openedModel)) return row;
    }
    // The last row matches everything, so this fallback only returns that same row again.
    return kDownloadTable[sizeof kDownloadTable / sizeof kDownloadTable[0] - 1];
}

}  // namespace bridge
