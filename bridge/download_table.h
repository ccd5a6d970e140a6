// How records come down from each model: which command asks for the block
// count, how long a block may be, which command byte marks a block, and
// which decoder turns it into lines.
#pragma once

#include <cstdint>

#include "bridge/decoders.h"

namespace bridge {

constexpr int kAnyOpenedModel = -1;

struct DownloadRow {
    int currentModel;     // kAnyOpenedModel in the last row: every other model
    int openedModel;      // kAnyOpenedModel: whatever the model was opened as
    uint8_t countCommand;
    int blockReadLength;  // the most bytes read for one block
    uint8_t blockReplyCommand;
    Decoder decoder;
    const char* decoderName;
};

// The row for a recorder; the first matching row wins, the last row matches all.
const DownloadRow& DownloadRowFor(int currentModel, int openedModel);

}  // namespace bridge
