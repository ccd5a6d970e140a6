#include "cardmgmt/card_files.h"

#include <cstring>

#include "cardmgmt/exchange.h"
#include "cardmgmt/state.h"

namespace kestrel {

namespace {

// Stands for the application DF (ADF1 or ADF2) in a path.
constexpr uint16_t kAdfN = 0x0000;
constexpr int kPiece = 90;
constexpr int kLastAddress = 0x7FFF;

struct FileRow {
    CardFile file;
    uint16_t path[4];
    int pathLength;
    uint8_t writeRule;
    uint8_t writeKeyRef[2];
    PinName pin;
};

// Every file is free to read (read key reference 00 00).
const FileRow kFiles[] = {
    {CardFile::OwnerBasic, {0x3F00, 0xEF06}, 2, kNever, {0x00, 0x00}, PinName::None},
    {CardFile::Photo, {0x3F00, 0xEF08}, 2, kNever, {0x00, 0x00}, PinName::None},
    {CardFile::BasicInfo, {0x3F00, 0xDF03, 0xEF15}, 3, 0x01, {0x28, 0x03}, PinName::None},
    {CardFile::OwnerInfo, {0x3F00, 0xDF03, kAdfN, 0xEF15}, 4, 0x01, {0x28, 0x04}, PinName::None},
    {CardFile::OwnerInfoWithPin, {0x3F00, 0xDF03, kAdf1, 0xEF15}, 4, 0x01, {0x28, 0x04}, PinName::Configuration},
    {CardFile::TradeRecords, {0x3F00, 0xDF03, kAdfN, 0xEF18}, 4, kNever, {0x00, 0x00}, PinName::Cardholder},
    {CardFile::Spare1, {0x3F00, 0xDF03, kAdfN, 0xEF16}, 4, 0x02, {0x28, 0x05}, PinName::None},
    {CardFile::Spare2, {0x3F00, 0xDF03, kAdfN, 0xEF17}, 4, 0x03, {0x28, 0x06}, PinName::None},
    {CardFile::Spare3, {0x3F00, 0xDF03, kAdfN, 0xEF19}, 4, 0x04, {0x28, 0x07}, PinName::None},
};

const FileRow* Row(CardFile file) {
    for (const FileRow& row : kFiles) {
        if (row.file == file) return &row;
    }
    return nullptr;
}

// P1 P2 of READ BINARY and UPDATE BINARY: the offset, big-endian.
uint8_t High(int offset) { return static_cast<uint8_t>(offset >> 8); }
uint8_t Low(int offset) { return static_cast<uint8_t>(offset); }

bool InRange(int offset, int length) {
    return offset >= 0 && length >= 0 && offset + length <= kLastAddress + 1;
}

// Selection and the access step that every read and write begins with.
int32_t Open(DcHandle handle, const CardFileDesc& file, Access access, const uint8_t d[8]) {
    if (SelectPath(handle, file) != kDone) return kFailed;
    return AuthorizeAccess(handle, file, access, d);
}

// Calls `piece(at, n)` for each piece of at most 90 bytes, in order.
template <typename PieceFn>
int32_t InPieces(int length, PieceFn piece) {
    for (int at = 0; at < length; at += kPiece) {
        const int n = length - at < kPiece ? length - at : kPiece;
        if (piece(at, n) != kDone) return kFailed;
    }
    return kDone;
}

}  // namespace

int32_t Describe(CardFile file, uint16_t application, CardFileDesc& out) {
    const FileRow* row = Row(file);
    if (row == nullptr) return kFailed;
    out = CardFileDesc{};
    out.pathLength = row->pathLength;
    for (int i = 0; i < row->pathLength; ++i) {
        uint16_t fid = row->path[i];
        if (fid == kAdfN) {
            if (application == kNoApplication) return Fail(kBadApplication);
            fid = application;
        }
        out.path[i] = fid;
    }
    out.writeRule = row->writeRule;
    std::memcpy(out.writeKeyRef, row->writeKeyRef, 2);
    Pin pin;
    if (!ReadPin(row->pin, pin)) return Fail(kBadSetting);
    out.pinLength = pin.length;
    std::memcpy(out.pin, pin.bytes, sizeof out.pin);
    return kDone;
}

int32_t SelectPath(DcHandle handle, const CardFileDesc& file) {
    for (int i = 0; i < file.pathLength; ++i) {
        // 00 A4 P1 00 02 FID: P1 00 for the DFs, 02 (an EF of the current DF) last
        const uint8_t p1 = i + 1 == file.pathLength ? 0x02 : 0x00;
        Command select{0x00, 0xA4, p1, 0x00, 0x02, High(file.path[i]), Low(file.path[i])};
        if (Send(handle, kCardChannel, select) != kDone) return kFailed;
    }
    return kDone;
}

int32_t AuthorizeAccess(DcHandle handle, const CardFileDesc& file, Access access, const uint8_t d[8]) {
    if (file.pinLength != 0) {
        // VERIFY 00 20 00 00 Lc | PIN
        Command verify{0x00, 0x20, 0x00, 0x00, static_cast<uint8_t>(file.pinLength)};
        verify.Add(file.pin, file.pinLength);
        if (Send(handle, kCardChannel, verify) != kDone) return kFailed;
    }
    const uint8_t rule = access == Access::Read ? file.readRule : file.writeRule;
    const uint8_t* keyRef = access == Access::Read ? file.readKeyRef : file.writeKeyRef;
    if (rule == kFree) return kDone;
    if (rule == kNever) return Fail(kAccessNever);
    // GET CHALLENGE 00 84 00 00 08 -> R
    Command challenge{0x00, 0x84, 0x00, 0x00, 0x08};
    Reply r;
    if (SendFor(handle, kCardChannel, challenge, r, 8) != kDone) return kFailed;
    // PSAM, in its purse application (selected here, whatever an earlier
    // call left): 80 1A P1 P2 08 | D derives the card's key; 80 FA 00 00 08 | R -> C
    if (SelectPsamApplication(handle) != kDone) return kFailed;
    Command derive{0x80, 0x1A, keyRef[0], keyRef[1], 0x08};
    derive.Add(d, 8);
    if (Send(handle, kPsamChannel, derive) != kDone) return kFailed;
    Command encipher{0x80, 0xFA, 0x00, 0x00, 0x08};
    encipher.Add(r.bytes, 8);
    Reply c;
    if (SendFor(handle, kPsamChannel, encipher, c, 8) != kDone) return kFailed;
    // EXTERNAL AUTHENTICATE 00 82 00 K 08 | C
    Command authenticate{0x00, 0x82, 0x00, rule, 0x08};
    authenticate.Add(c.bytes, 8);
    return Send(handle, kCardChannel, authenticate);
}

int32_t ReadCardFile(const CardFileDesc& file, DcHandle handle, uint8_t* out, int offset, int length,
                     const uint8_t d[8]) {
    if (!InRange(offset, length)) return kFailed;
    if (Open(handle, file, Access::Read, d) != kDone) return kFailed;
    return InPieces(length, [&](int at, int n) {
        // READ BINARY 00 B0 P1 P2 Le
        Command read{0x00, 0xB0, High(offset + at), Low(offset + at), static_cast<uint8_t>(n)};
        Reply reply;
        const int32_t result = Send(handle, kCardChannel, read, reply);
        const int received = reply.DataLength() < n ? reply.DataLength() : n;
        if (result == kDone) std::memcpy(out + at, reply.bytes, static_cast<size_t>(received));
        if (result == kDone && received < n) return Fail(kExchangeFailed);
        return result;
    });
}

int32_t WriteCardFile(const CardFileDesc& file, DcHandle handle, const uint8_t* data, int offset, int length,
                      const uint8_t d[8]) {
    if (!InRange(offset, length)) return kFailed;
    if (Open(handle, file, Access::Write, d) != kDone) return kFailed;
    return InPieces(length, [&](int at, int n) {
        // UPDATE BINARY 00 D6 P1 P2 Lc | data
        Command update{0x00, 0xD6, High(offset + at), Low(offset + at), static_cast<uint8_t>(n)};
        update.Add(data + at, n);
        return Send(handle, kCardChannel, update);
    });
}

int32_t ReadFile(CardFile file, uint16_t application, DcHandle handle, uint8_t* out, int offset, int length,
                 const uint8_t d[8]) {
    CardFileDesc desc;
    if (Describe(file, application, desc) != kDone) return kFailed;
    return ReadCardFile(desc, handle, out, offset, length, d);
}

int32_t WriteFile(CardFile file, uint16_t application, DcHandle handle, const uint8_t* data, int offset,
                  int length, const uint8_t d[8]) {
    CardFileDesc desc;
    if (Describe(file, application, desc) != kDone) return kFailed;
    return WriteCardFile(desc, handle, data, offset, length, d);
}

}  // namespace kestrel
