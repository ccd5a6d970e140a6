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

// Settings. Columns: terminal number query (command, reply, text, digits),
// terminal number write (command, payload, reply), clock command,
// communication group, parameter group, list write and read commands, GSM
// flag parameter, TestCommand served.
using T = TermnoText;
using P = TermnoPayload;
using G = CommGroup;
using Q = ParamGroup;
constexpr SettingsRow kSettingsDefault = {2, 29, T::LittleEndian, 4, 1, P::LittleEndian, 11, 1, G::Other, Q::None, 0, 0, 0, false};
constexpr SettingsRow kSettings1001 = {3, 29, T::Bcd, 4, 2, P::Bcd, 11, 1, G::Series1000, Q::None, 0, 0, 0, false};
constexpr SettingsRow kSettings1002 = {3, 29, T::Bcd, 4, 2, P::Bcd, 11, 1, G::Other, Q::TimeList, 0, 0, 0, false};
constexpr SettingsRow kSettings1101 = {3, 13, T::BigEndian, 8, 2, P::BigEndian, 13, 1, G::Series1000Slow, Q::None, 0, 0, 0, false};
constexpr SettingsRow kSettings1102 = {3, 13, T::BigEndian, 8, 2, P::BigEndian, 13, 1, G::Series1000Slow, Q::Lists, 0x36, 0x37, 0, false};
constexpr SettingsRow kSettings1103 = {3, 13, T::BigEndian, 8, 2, P::BigEndian, 13, 1, G::Series1000Slow, Q::Lists, 0x36, 0x37, 6, false};
constexpr SettingsRow kSettings2001 = {2, 29, T::LittleEndian, 4, 1, P::LittleEndian, 11, 5, G::Other, Q::None, 0, 0, 0, false};
constexpr SettingsRow kSettings2002 = {2, 13, T::BigEndian, 6, 1, P::BigEndian, 13, 5, G::Other, Q::Lists, 0x36, 0, 0, false};
constexpr SettingsRow kSettings3001 = {1, 29, T::NumberAndName, 0, 0x20, P::NumberAndName, 9, 0x0C, G::PositionPair, Q::None, 0, 0, 0, false};
constexpr SettingsRow kSettings8001 = {2, 22, T::Characters, 0, 1, P::LittleEndian, 11, 1, G::Other, Q::None, 0, 0, 0, false};
constexpr SettingsRow kSettings8002 = {1, 29, T::NumberAndName, 0, 0x20, P::NumberAndName, 9, 1, G::PositionPair, Q::None, 0, 0, 0, false};
constexpr SettingsRow kSettings8004 = {2, 13, T::BigEndian, 8, 1, P::BigEndian, 13, 0x19, G::Model8004, Q::Lists, 0x37, 0x38, 24, false};
constexpr SettingsRow kSettings1107 = {2, 13, T::BigEndian, 8, 1, P::BigEndian, 13, 0x19, G::Model8004, Q::Lists, 0x37, 0x38, 24, true};

// Lists. Columns: site upload, site request, block length, block command,
// site lines, site erase, event upload, event erase, telephone numbers, their
// one-frame command, guards, site, event and guard list commands, list item
// size and items per frame, and the byte order of compact site ids.
using U = SiteUpload;
using L = SiteLines;
constexpr ListsRow kListsDefault = {U::Standard, 0x05, 63, 0x95, L::Default, 0x0C, EventUpload::Names, EventErase::Plain0E, Listeners::Entries, 0, Guards::Hex, 0, 0, 0, 4, 10};
constexpr ListsRow kLists1001 = {U::Compact, 0x0C, 59, 0x9C, L::Tags2, 0x0D, EventUpload::Names, EventErase::Header07, Listeners::PhoneNumbers, 0, Guards::Hex, 0, 0, 0, 4, 10};
constexpr ListsRow kLists1002 = {U::Compact, 0x0C, 59, 0x9C, L::Tags2, 0x0D, EventUpload::Names, EventErase::Header07, Listeners::Entries, 0, Guards::Hex, 0, 0, 0, 4, 10};
constexpr ListsRow kLists1102 = {U::Standard, 0x0C, 63, 0x95, L::Default, 0x0D, EventUpload::Names, EventErase::Plain0E, Listeners::OneFrame, 0x79, Guards::Hex, 0, 0, 0, 4, 10};
constexpr ListsRow kLists1103 = {U::List, 0x0C, 63, 0x95, L::Default, 0x0D, EventUpload::List, EventErase::List, Listeners::OneFrame, 0x79, Guards::List, 0x41, 0x42, 0x40, 4, 10};
constexpr ListsRow kLists1104 = {U::List, 0x0C, 63, 0x95, L::Default, 0x0D, EventUpload::List, EventErase::List, Listeners::OneFrame, 0x79, Guards::List, 0x41, 0x42, 0x40, 6, 8};
constexpr ListsRow kLists3001 = {U::Position, 0x02, 63, 0x92, L::Default, 0x03, EventUpload::Names, EventErase::Header3001, Listeners::Entries, 0, Guards::Decimal, 0, 0, 0, 4, 10, true};
constexpr ListsRow kLists8004 = {U::Model8004, 0x03, 63, 0x83, L::Entries8004, 0x08, EventUpload::List, EventErase::Plain0E, Listeners::OneFrame, 0x36, Guards::List, 0x07, 0x15, 0x0C, 4, 10};
constexpr ListsRow kLists1107 = {U::Model8004, 0x03, 51, 0x83, L::Tags4, 0x08, EventUpload::List, EventErase::Plain0E, Listeners::OneFrame, 0x36, Guards::List, 0x07, 0x15, 0x0C, 4, 10};

// One row per model. Order matters in two ways: a row for a specific opened
// model comes before the row of its current model for any other opened model
// (1103, 2002, 3001, 8004), and the last row catches every model without a
// row of its own, which OpenUsb reaches through the USB libraries.
// Columns: current model, opened model (the keys), family, opening, wake-up,
// closing, download, erase, settings, lists.
constexpr ModelProfile kProfiles[] = {
    {1001, 1001, F::Frames, O::UsbDevice, W::None, C::UsbDevice, k1001, kEraseLong, kSettings1001, kLists1001},
    {1002, 1002, F::Frames, O::UsbDevice, W::None, C::UsbDevice, k1002, kErasePaused, kSettings1002, kLists1002},
    {1101, 1101, F::Frames, O::SerialDevice, W::None, C::SerialDevice, k1101, kErasePaused, kSettings1101, kListsDefault},
    {1102, 1102, F::Frames, O::SerialDevice, W::None, C::SerialDevice, k1102, kErasePaused, kSettings1102, kLists1102},
    {1103, 1104, F::Frames, O::SerialDevice, W::None, C::SerialDevice, k1104, kErasePaused, kSettings1103, kLists1104},  // 6-byte ids
    {1103, 1105, F::Frames, O::SerialDevice, W::None, C::SerialDevice, k1105, kErasePaused, kSettings1103, kLists1103},
    {1103, 1106, F::Frames, O::UsbDevice, W::None, C::SerialDevice, k1103, kErasePaused, kSettings1103, kLists1103},
    {1103, kAny, F::Frames, O::SerialDevice, W::None, C::SerialDevice, k1103, kErasePaused, kSettings1103, kLists1103},
    {2001, kAny, F::Frames, O::SerialDevice, W::None, C::SerialDevice, k2001, kErase2000, kSettings2001, kListsDefault},
    {2002, 2003, F::Frames, O::SerialDevice, W::FeBurst, C::SerialDevice, k2002Of11, kErase2000, kSettings2002, kListsDefault},
    {2002, kAny, F::Frames, O::SerialDevice, W::FeBurst, C::SerialDevice, k2002Of10, kErase2000, kSettings2002, kListsDefault},
    {2050, kAny, F::Model2050, O::Nothing, W::None, C::Nothing, kDefault, kEraseLong, kSettingsDefault, kListsDefault},
    // Opened as 3002 it is served as a 3001 once open, and closed as one.
    {3001, 3002, F::Frames, O::SerialDevice, W::FfBeforeEachTry, C::UsbDevice, k3001, kErase3001, kSettings3001, kLists3001},
    {3001, kAny, F::Frames, O::UsbDevice, W::None, C::UsbDevice, k3001, kErase3001, kSettings3001, kLists3001},
    {6001, kAny, F::PxDevice, O::ModelObject, W::None, C::ModelObject, kDefault, kEraseLong, kSettingsDefault, kListsDefault},
    {8001, 8001, F::Frames, O::UsbDevice, W::None, C::UsbDevice, k8001, kEraseLong, kSettings8001, kListsDefault},
    {8002, 8002, F::Frames, O::UsbDevice, W::None, C::UsbDevice, k8002, kEraseLong, kSettings8002, kListsDefault},
    {8003, 8003, F::Frames, O::UsbDevice, W::None, C::UsbDevice, k8003, kEraseLong, kSettingsDefault, kListsDefault},
    {8004, 8004, F::Frames, O::SerialDevice, W::None, C::SerialDevice, k8004, kEraseLong, kSettings8004, kLists8004},
    {8004, 1107, F::Frames, O::SerialDevice, W::None, C::SerialDevice, k1107, kEraseLong, kSettings1107, kLists1107},
    {9000, kAny, F::BeatlogSource, O::ModelObject, W::None, C::ModelObject, kDefault, kEraseLong, kSettingsDefault, kListsDefault},
    {9001, kAny, F::BeatdeskSource, O::ModelObject, W::None, C::ModelObject, kDefault, kEraseLong, kSettingsDefault, kListsDefault},
    // Settles on 2001 or 2002 while opening; the object then reads that row.
    {20012002, 20012002, F::Frames, O::SerialAs2001Or2002, W::None, C::UsbDevice, kDefault, kEraseLong, kSettingsDefault, kListsDefault},
    {kAny, kAny, F::Frames, O::UsbDevice, W::None, C::UsbDevice, kDefault, kEraseLong, kSettingsDefault, kListsDefault},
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
