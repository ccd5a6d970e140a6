// What differs from one recorder model to the next, as one row per model:
// how OpenUsb reaches it, how it wakes, how CloseUsb ends it, how its records
// come down and how they are erased. The bridge object picks a row in
// OpenUsb and its methods read the row they are given; a new model is a new
// row, not a new branch in every method.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bridge/decode/decoders.h"
#include "bridge/link/wake_up.h"
#include "bridge/model/settings_tables.h"

namespace bridge {

// In a key column: matches every model.
constexpr int kAnyModel = -1;

// Who serves the model's operations.
enum class Family {
    Frames,          // the frame protocol, over a serial port or a USB library
    Model2050,       // its own byte protocol; every operation opens its own port
    PxDevice,        // the PX device object (model 6001)
    BeatlogSource,   // the Beatlog database source (model 9000)
    BeatdeskSource,  // the Beatdesk database source (model 9001)
};

// What OpenUsb does.
enum class Opening {
    SerialDevice,        // find the cable's port, open it, greet the recorder
    UsbDevice,           // probe the USB libraries, greet the recorder
    Nothing,             // the model opens its port per operation
    ModelObject,         // create and open the family's object
    SerialAs2001Or2002,  // greet as a 2001; if silent, wake and greet as a 2002
};

// The models a SerialAs2001Or2002 opening settles on.
struct DualOpening {
    int answered;  // the recorder answered the plain greeting
    int woken;     // it answered only after the wake-up
};
inline constexpr DualOpening kDualOpening = {2001, 2002};

// What CloseUsb does (after its 100 ms pause).
enum class Closing {
    SerialDevice,  // close frame over the current link, then the port is closed; result 1
    UsbDevice,     // close frame, then the USB library is released; the exchange's result
    Nothing,       // result 1
    ModelObject,   // the family's object is destroyed; result 1
};

// How GetRecords downloads: the block-count request, the longest block,
// the block's command byte, the decoder, and whether the upload ends with
// one more acknowledge frame. A recorder that serves pages answers
// GetRecordsEx(n) with page n instead of a download with progress.
struct DownloadRow {
    uint8_t countCommand;
    int blockReadLength;
    uint8_t blockReplyCommand;
    Decoder decoder;
    const char* decoderName;
    bool finalAcknowledge;
    bool pages = false;
};

// How ErasureRecords asks: the request's command (the reply's is its XOR
// 0x80), the reply length, the exchange's timeout (negative: a pause, then a
// long window) and tries, and a pause before sending.
struct EraseRow {
    uint8_t command;
    int replyLength;
    int timeout;
    int attempts;
    uint32_t pauseBeforeMs;
};

struct ModelProfile {
    int currentModel;  // key: the model after OpenUsb's remapping (kAnyModel: every other)
    int openedModel;   // key: the code passed to OpenUsb (kAnyModel: whatever it was)
    Family family;
    Opening opening;
    WakeUp wakeUp;
    Closing closing;
    DownloadRow download;
    EraseRow erase;
    SettingsRow settings;
    ListsRow lists;
};

// The row OpenUsb(etype) takes: the row opened as exactly `etype`, else the
// row of current model `etype`, else the last row (the USB recorders without
// a row of their own). Its current model, when not kAnyModel, is the model
// the object has from then on.
const ModelProfile& OpeningProfile(int etype);

// The row the methods read for a current and an opened model.
const ModelProfile& ProfileFor(int currentModel, int openedModel);

// Every row, in table order (for tools that list the models).
struct ProfileTable {
    const ModelProfile* rows;
    size_t count;
};
ProfileTable AllProfiles();

}  // namespace bridge
