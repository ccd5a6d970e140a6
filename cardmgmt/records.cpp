// Cardholder records: each one read or write of a fixed file at a fixed
// offset and length, with CardIdentity as the diversification data.
//
//   basic information  DF03/EF15       72 bytes: marker ('1', 0 blank), user ID (7), ...
//   owner information  ADFn/EF15      224 bytes: marker, the application's user ID (7,
//                                     its first 3 the barback ID), ...
//   owner basic info   MF/EF06        121 bytes: card ID at 2 (18), holder name at 59 (30)
//   photo              MF/EF08       5120 bytes
//   spare 1, 2, 3      ADFn/EF16, EF17, EF19: 64 bytes each
//   transactions       ADFn/EF18     cyclic, 23-byte records
#include <cstring>

#include "cardmgmt/card_files.h"
#include "cardmgmt/exchange.h"
#include "cardmgmt/operations.h"
#include "cardmgmt/state.h"

namespace kestrel {

namespace {

constexpr int kBasicInfoSize = 72;
constexpr int kOwnerInfoSize = 224;
constexpr int kOwnerBasicSize = 121;
constexpr int kCardIdOffset = 2;
constexpr int kCardIdSize = 18;
constexpr int kPhotoSize = 5120;
constexpr int kSpareSize = 64;
constexpr int kTradeRecordSize = 23;

const uint8_t* Identity() { return TheState().cardIdentity; }

// A record read from the card must carry the user-card marker or none.
bool KnownMarker(uint8_t marker) { return marker == kUserMarker || marker == 0; }

// The marker is checked on a record the card gave, never on what the
// caller's buffer held before: a failed read keeps the code of its failing
// step and leaves the buffer as it was (no piece of another card's record
// reaches it); a record of another card class is refused and the buffer
// zeroed.
int32_t CheckedRead(CardFile file, uint16_t application, DcHandle handle, uint8_t* record, int size) {
    uint8_t read[kOwnerInfoSize] = {};
    if (ReadFile(file, application, handle, read, 0, size, Identity()) != kDone) return kFailed;
    if (!KnownMarker(read[0])) {
        std::memset(record, 0, static_cast<size_t>(size));
        return Fail(kWrongCardClass);
    }
    std::memcpy(record, read, static_cast<size_t>(size));
    return kDone;
}

// Writes of a user card's records: marker '1' in CardIdentity, and '1' as
// the record's first byte (in the caller's buffer too).
int32_t MarkedWrite(CardFile file, uint16_t application, DcHandle handle, uint8_t* record, int size) {
    if (RequireMarker(kUserMarker) != kDone) return kFailed;
    record[0] = kUserMarker;
    return WriteFile(file, application, handle, record, 0, size, Identity());
}

// Bytes 1..n of the owner information record, after its marker check.
int32_t OwnerInfoField(DcHandle handle, uint8_t* out, int n) {
    uint16_t application = 0;
    if (RequireApplication(application) != kDone) return kFailed;
    uint8_t record[8] = {};
    if (ReadFile(CardFile::OwnerInfo, application, handle, record, 0, n + 1, Identity()) != kDone) return kFailed;
    if (!KnownMarker(record[0])) return Fail(kWrongCardClass);
    std::memcpy(out, record + 1, static_cast<size_t>(n));
    return kDone;
}

// Spare kinds 1, 2, 3: EF16, EF17, EF19; 5125 for any other.
int32_t SpareFile(int32_t kind, CardFile& file) {
    static const CardFile kSpares[] = {CardFile::Spare1, CardFile::Spare2, CardFile::Spare3};
    if (kind < 1 || kind > 3) return Fail(kBadSpareKind);
    file = kSpares[kind - 1];
    return kDone;
}

}  // namespace

int32_t ReadBasicInfo(DcHandle handle, uint8_t* record72) {
    return CheckedRead(CardFile::BasicInfo, kNoApplication, handle, record72, kBasicInfoSize);
}

int32_t WriteBasicInfo(DcHandle handle, uint8_t* record72) {
    return MarkedWrite(CardFile::BasicInfo, kNoApplication, handle, record72, kBasicInfoSize);
}

int32_t ReadOwnerInfo(DcHandle handle, uint8_t* record224) {
    uint16_t application = 0;
    if (RequireApplication(application) != kDone) return kFailed;
    return CheckedRead(CardFile::OwnerInfo, application, handle, record224, kOwnerInfoSize);
}

int32_t WriteOwnerInfo(DcHandle handle, uint8_t* record224) {
    uint16_t application = 0;
    if (RequireApplication(application) != kDone) return kFailed;
    return MarkedWrite(CardFile::OwnerInfo, application, handle, record224, kOwnerInfoSize);
}

int32_t ReadUserId(DcHandle handle, uint8_t* userId7) { return OwnerInfoField(handle, userId7, 7); }

int32_t ReadBarbackId(DcHandle handle, uint8_t* barbackId3) { return OwnerInfoField(handle, barbackId3, 3); }

int32_t ReadOwnerBasicInfo(DcHandle handle, uint8_t* record121) {
    return ReadFile(CardFile::OwnerBasic, kNoApplication, handle, record121, 0, kOwnerBasicSize, Identity());
}

int32_t ReadCardId(DcHandle handle, uint8_t* cardId18) {
    return ReadFile(CardFile::OwnerBasic, kNoApplication, handle, cardId18, kCardIdOffset, kCardIdSize, Identity());
}

int32_t ReadPhotoInfo(DcHandle handle, uint8_t* photo5120) {
    return ReadFile(CardFile::Photo, kNoApplication, handle, photo5120, 0, kPhotoSize, Identity());
}

// The photo's write rule is "never": the path is selected, then 5126.
int32_t WritePhotoInfo(DcHandle handle, const uint8_t* photo5120) {
    return WriteFile(CardFile::Photo, kNoApplication, handle, photo5120, 0, kPhotoSize, Identity());
}

int32_t ReadSpareInfo(DcHandle handle, uint8_t* record64, int32_t kind) {
    CardFile file{};
    uint16_t application = 0;
    if (SpareFile(kind, file) != kDone || RequireApplication(application) != kDone) return kFailed;
    return ReadFile(file, application, handle, record64, 0, kSpareSize, Identity());
}

int32_t WriteSpareInfo(DcHandle handle, const uint8_t* record64, int32_t kind) {
    CardFile file{};
    uint16_t application = 0;
    if (SpareFile(kind, file) != kDone || RequireApplication(application) != kDone) return kFailed;
    return WriteFile(file, application, handle, record64, 0, kSpareSize, Identity());
}

int32_t ReadTradeInfo(DcHandle handle, uint8_t* record23, int32_t recordNumber) {
    // The record number travels in one byte (P1): a number it cannot carry
    // would read another record, so it is refused before anything is sent.
    if (recordNumber < 0 || recordNumber > 0xFF) return Fail(kBadArgument);
    uint16_t application = 0;
    CardFileDesc file;
    if (RequireApplication(application) != kDone || Describe(CardFile::TradeRecords, application, file) != kDone) {
        return kFailed;
    }
    // The cardholder PIN opens the file; its read rule asks for no key.
    if (SelectPath(handle, file) != kDone || AuthorizeAccess(handle, file, Access::Read, Identity()) != kDone) {
        return kFailed;
    }
    // READ RECORD 00 B2 number 04 17: record number in P1, the current file
    Command read{0x00, 0xB2, static_cast<uint8_t>(recordNumber), 0x04, kTradeRecordSize};
    Reply reply;
    if (SendFor(handle, kCardChannel, read, reply, kTradeRecordSize) != kDone) return kFailed;
    std::memcpy(record23, reply.bytes, kTradeRecordSize);
    return kDone;
}

}  // namespace kestrel
