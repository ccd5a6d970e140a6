// Configuration (device-management) cards: issuing with marker 0xA1, and
// the card's own records.
//
//   basic information (DF03/EF15)   0: A1 | 1: configuration card ID (7)
//   ADF1 owner information (EF15)   0: A1 | 1: ID (7) | 8: mode '0', '1' or '2'
//                                   mode '2': 9: count L (2, big-endian) |
//                                   11: list, 4·L + ⌊L/50⌋ + 1 bytes
// The owner information file is always application 1's here.
#include <cstring>

#include "cardcore/tessera.h"
#include "cardmgmt/card_files.h"
#include "cardmgmt/operations.h"
#include "cardmgmt/state.h"

namespace kestrel {

namespace {

// Card kind codes, argument and result.
enum Kind : int32_t {
    kCardType1 = 1,    // Tessera's card type 1; nothing further read
    kUnreadable = 2,   // the marker byte cannot be read
    kBlank = 10,       // marker 0
    kConfiguration = 11,
    kUserCard = 12,    // marker '1'
};

constexpr int kModeOffset = 8;
constexpr int kListOffset = 9;
constexpr int kHeaderSize = 11;
// The 4096-byte owner information file holds the block from offset 9 up
// to this count (4·1016 + 20 + 3 = 4087 bytes).
constexpr int kMaxCount = 1016;

const uint8_t* Identity() { return TheState().cardIdentity; }

// The count bytes, four bytes per entry, one per full 50 entries and one more.
int ListBlockSize(int count) { return 4 * count + count / 50 + 3; }

int32_t WriteMode(DcHandle handle, uint8_t* record, uint8_t mode) {
    record[0] = mode;
    return WriteFile(CardFile::OwnerInfo, kAdf1, handle, record, kModeOffset, 1, Identity());
}

}  // namespace

int32_t SetConfigureCardId(const uint8_t* cardId7, int32_t kind) {
    if (kind == kConfiguration && cardId7 != nullptr) SetCardIdentity(kConfigurationMarker, cardId7);
    return kDone;
}

int32_t ConfigureCardErase(DcHandle handle) { return EraseForIdentity(handle, kConfigurationMarker); }

int32_t ConfigureCardBasedFile(DcHandle handle, int32_t kind) {
    if (RequireMarker(kConfigurationMarker) != kDone) return kFailed;
    if (kind != kConfiguration) return kDone;
    return FromTessera(PersonFile_ConfigureCard(handle));
}

int32_t ConfigureCardInstallKey(DcHandle handle, int32_t applicationFid) {
    if (RequireMarker(kConfigurationMarker) != kDone) return kFailed;
    return LoadKeysFromSlot14(handle, applicationFid);
}

int32_t ConfigureCardInitKey(DcHandle handle, int32_t applicationFid) {
    if (RequireMarker(kConfigurationMarker) != kDone) return kFailed;
    return LoadInitialKeys(handle, applicationFid);
}

int32_t ReadConfigureCardId(DcHandle handle, uint8_t* cardId7, int32_t* kind) {
    int32_t type = 0;
    const int32_t probed = GetCardType(handle, &type);  // a failure as Tessera gives it
    if (probed != 0) return probed;
    if (type == 1) {
        *kind = kCardType1;
        return kDone;
    }
    uint8_t marker = 0;
    if (ReadFile(CardFile::BasicInfo, kNoApplication, handle, &marker, 0, 1, Identity()) != kDone) {
        *kind = kUnreadable;
        return kDone;
    }
    if (marker == kConfigurationMarker) {
        *kind = kConfiguration;
        return ReadFile(CardFile::BasicInfo, kNoApplication, handle, cardId7, 1, 7, Identity());
    }
    if (marker == kUserMarker) *kind = kUserCard;
    if (marker == 0) *kind = kBlank;
    return kDone;  // another marker leaves the kind as it was
}

int32_t WriteConfigureCardId(DcHandle handle, const uint8_t* cardId7, int32_t kind) {
    if (kind != kConfiguration) return kDone;
    uint8_t record[8] = {kConfigurationMarker};
    std::memcpy(record + 1, cardId7, 7);
    if (WriteFile(CardFile::BasicInfo, kNoApplication, handle, record, 0, 8, Identity()) != kDone) return kFailed;
    // Application 1's copy lies behind the configuration PIN.
    return WriteFile(CardFile::OwnerInfoWithPin, kAdf1, handle, record, 0, 8, Identity());
}

int32_t ReadConfigureInfo(DcHandle handle, uint8_t* list, int32_t* kind, int32_t* mode) {
    int32_t type = 0;
    const int32_t probed = GetCardType(handle, &type);  // a failure as Tessera gives it
    if (probed != 0) return probed;
    if (type == 1) {
        *kind = kCardType1;
        return kDone;
    }
    uint8_t header[kHeaderSize] = {};
    if (ReadFile(CardFile::OwnerInfo, kAdf1, handle, header, 0, kHeaderSize, Identity()) != kDone) {
        *kind = kUnreadable;
        return kDone;
    }
    switch (header[0]) {
    case 0:
        *kind = kBlank;
        return kDone;
    case kUserMarker:
        *kind = kUserCard;
        return kDone;
    case kConfigurationMarker:
        break;
    default:
        return kFailed;
    }
    *kind = kConfiguration;
    switch (header[kModeOffset]) {
    case '0':
        *mode = 0;
        return kDone;
    case '1':
        *mode = 1;
        return kDone;
    case '2':
        break;
    default:
        return kFailed;
    }
    *mode = 2;
    const int count = header[9] * 256 + header[10];
    if (count > kMaxCount) return kFailed;
    return ReadFile(CardFile::OwnerInfo, kAdf1, handle, list, kListOffset, ListBlockSize(count), Identity());
}

// The mode byte goes last, so a card shows mode '2' only once its list is there.
int32_t WriteConfigureInfo(DcHandle handle, uint8_t* record, int32_t kind, int32_t mode) {
    if (kind != kConfiguration) return kDone;
    if (mode == 0 || mode == 1) return WriteMode(handle, record, static_cast<uint8_t>('0' + mode));
    if (mode != 2) return kDone;
    const int count = record[0] * 256 + record[1];
    if (count > kMaxCount) return kFailed;
    if (WriteFile(CardFile::OwnerInfo, kAdf1, handle, record, kListOffset, ListBlockSize(count), Identity()) !=
        kDone) {
        return kFailed;
    }
    return WriteMode(handle, record, '2');
}

}  // namespace kestrel
