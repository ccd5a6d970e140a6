#include "bridge/model/model_profile.h"

namespace bridge {

namespace {

constexpr int kAny = kAnyModel;

using F = Family;
using O = Opening;
using W = WakeUp;
using C = Closing;

#define DECODER(name) name, #name
// Downloads.
constexpr DownloadRow k1001 = {5, 59, 0x95, DECODER(Decoder1001), true};
constexpr DownloadRow k1002 = {5, 59, 0x95, DECODER(Decoder1002), false};  // the last block ends the upload
constexpr DownloadRow k1101 = {5, 51, 0x95, DECODER(Decoder1101), true};
constexpr DownloadRow k1102 = {5, 59, 0x95, DECODER(Decoder1102), true};
constexpr DownloadRow k1103 = {5, 59, 0x95, DECODER(Decoder1103), true};
constexpr DownloadRow k1104 = {5, 59, 0x95, DECODER(Decoder1104), true};
constexpr DownloadRow k1105 = {5, 59, 0x95, DECODER(Decoder1105), true};
constexpr DownloadRow k2001 = {3, 59, 0x93, DECODER(Decoder2001), true};
constexpr DownloadRow k2002Of11 = {3, 66, 0x93, DECODER(Decoder2002), true};  // 11-byte records
constexpr DownloadRow k2002Of10 = {3, 61, 0x93, DECODER(Decoder2002), true};  // 10-byte records
constexpr DownloadRow k3001 = {4, 59, 0x84, DECODER(Decoder3001), true};
constexpr DownloadRow k8001 = {3, 45, 0x93, DECODER(Decoder8001), true};
constexpr DownloadRow k8002 = {3, 56, 0x93, DECODER(Decoder8002), true};
constexpr DownloadRow k8003 = {3, 62, 0x93, DECODER(Decoder8001), true};
constexpr DownloadRow k8004 = {5, 49, 0x85, DECODER(Decoder8004), true};
constexpr DownloadRow k1107 = {5, 51, 0x85, DECODER(Decoder1107), true, true};
constexpr DownloadRow kDefault = {3, 44, 0x93, DECODER(DecoderDefault), true};
#undef DECODER

// Erasures.
constexpr EraseRow kErasePaused = {0x04, 11, -1000, 5, 0};  // 1 s pause, then up to 30 s
constexpr EraseRow kErase2000 = {0x04, 9, 40000, 1, 100};
constexpr EraseRow kEraseLong = {0x04, 9, 30000, 3, 0};
constexpr EraseRow kErase3001 = {0x05, 9, 30000, 3, 0};

// One row per model. Order matters in two ways: a row for a specific opened
// model comes before the row of its current model for any other opened model
// (1103, 2002, 3001, 8004), and the last row catches every model without a
// row of its own, which OpenUsb reaches through the USB libraries.
// Columns: current model, opened model (the keys), family, opening, wake-up,
// closing, download, erase.
constexpr ModelProfile kProfiles[] = {
    {1001, 1001, F::Frames, O::UsbDevice, W::None, C::UsbDevice, k1001, kEraseLong},
    {1002, 1002, F::Frames, O::UsbDevice, W::None, C::UsbDevice, k1002, kErasePaused},
    {1101, 1101, F::Frames, O::SerialDevice, W::None, C::SerialDevice, k1101, kErasePaused},
    {1102, 1102, F::Frames, O::SerialDevice, W::None, C::SerialDevice, k1102, kErasePaused},
    {1103, 1104, F::Frames, O::SerialDevice, W::None, C::SerialDevice, k1104, kErasePaused},  // 6-byte ids
    {1103, 1105, F::Frames, O::SerialDevice, W::None, C::SerialDevice, k1105, kErasePaused},
    {1103, 1106, F::Frames, O::UsbDevice, W::None, C::SerialDevice, k1103, kErasePaused},
    {1103, kAny, F::Frames, O::SerialDevice, W::None, C::SerialDevice, k1103, kErasePaused},
    {2001, kAny, F::Frames, O::SerialDevice, W::None, C::SerialDevice, k2001, kErase2000},
    {2002, 2003, F::Frames, O::SerialDevice, W::FeBurst, C::SerialDevice, k2002Of11, kErase2000},
    {2002, kAny, F::Frames, O::SerialDevice, W::FeBurst, C::SerialDevice, k2002Of10, kErase2000},
    {2050, kAny, F::Model2050, O::Nothing, W::None, C::Nothing, kDefault, kEraseLong},
    // Opened as 3002 it is served as a 3001 once open, and closed as one.
    {3001, 3002, F::Frames, O::SerialDevice, W::FfBeforeEachTry, C::UsbDevice, k3001, kErase3001},
    {3001, kAny, F::Frames, O::UsbDevice, W::None, C::UsbDevice, k3001, kErase3001},
    {6001, kAny, F::PxDevice, O::ModelObject, W::None, C::ModelObject, kDefault, kEraseLong},
    {8001, 8001, F::Frames, O::UsbDevice, W::None, C::UsbDevice, k8001, kEraseLong},
    {8002, 8002, F::Frames, O::UsbDevice, W::None, C::UsbDevice, k8002, kEraseLong},
    {8003, 8003, F::Frames, O::UsbDevice, W::None, C::UsbDevice, k8003, kEraseLong},
    {8004, 8004, F::Frames, O::SerialDevice, W::None, C::SerialDevice, k8004, kEraseLong},
    {8004, 1107, F::Frames, O::SerialDevice, W::None, C::SerialDevice, k1107, kEraseLong},
    {9000, kAny, F::BeatlogSource, O::ModelObject, W::None, C::ModelObject, kDefault, kEraseLong},
    {9001, kAny, F::BeatdeskSource, O::ModelObject, W::None, C::ModelObject, kDefault, kEraseLong},
    // Settles on 2001 or 2002 while opening; the object then reads that row.
    {20012002, 20012002, F::Frames, O::SerialAs2001Or2002, W::None, C::UsbDevice, kDefault, kEraseLong},
    {kAny, kAny, F::Frames, O::UsbDevice, W::None, C::UsbDevice, kDefault, kEraseLong},
};

constexpr const ModelProfile& kLastRow = kProfiles[sizeof kProfiles / sizeof kProfiles[0] - 1];

bool Matches(int key, int model) { return key == kAny || key == model; }

}  // namespace

const ModelProfile& OpeningProfile(int etype) {
    for (const ModelProfile& row : kProfiles) {
        if (row.openedModel != kAny && row.openedModel == etype) return row;
    }
    for (const ModelProfile& row : kProfiles) {
        if (row.openedModel == kAny && row.currentModel == etype) return row;
    }
    return kLastRow;
}

ProfileTable AllProfiles() { return {kProfiles, sizeof kProfiles / sizeof kProfiles[0]}; }

const ModelProfile& ProfileFor(int currentModel, int openedModel) {
    for (const ModelProfile& row : kProfiles) {
        if (Matches(row.currentModel, currentModel) && Matches(row.openedModel, openedModel)) return row;
    }
    return kLastRow;
}

}  // namespace bridge
