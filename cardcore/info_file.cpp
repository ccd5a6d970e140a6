#include "cardcore/info_file.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "cardcore/bcd_text.h"
#include "cardcore/iso_commands.h"
#include "cardcore/reader_session.h"
#include "cardcore/result_codes.h"
#include "cardcore/secure.h"

namespace tessera {

namespace {

const std::vector<DataUnit> kPublicUnits = {
    {1, 10, 0x00}, {2, 1, 0x0F}, {3, 4, 0x0F}, {4, 4, 0x0F}, {5, 4, 0x0F}, {6, 2, 0x0F},
};
const std::vector<DataUnit> kBaseUnits = {{1, 12, 0x00}, {2, 32, 0x00}};

// Searched in this order.
const FileDescriptor kDescriptors[] = {
    {0x3F00EF06, 0x00, 0x10, kPublicUnits},
    {0xADF1EF15, 0x00, 0x09, kPublicUnits},
    {0xADF1EF16, 0x00, 0x0A, kBaseUnits},
};

// The files the raw calls reach, with their sizes on the card: the public
// file as issued (card number, class and dates, the card ID, the holder's
// name), the base file its two text units of 12 and 32 bytes.
struct FileSize {
    uint32_t fileKey;
    int size;
};
constexpr FileSize kFileSizes[] = {{kPublicInfoFile, 121}, {kBaseInfoFile, 44}};

// The highest offset P1 P2 can carry: with bit 15 set, P1 names a file by
// its short identifier instead, and another file would be read or written.
constexpr int kLastOffset = 0x7FFF;

// A caller's range as READ BINARY or UPDATE BINARY carries it: the offset
// in P1 P2, the length in Le or Lc (1 to `perCommand`: Le 00 would ask for
// 256 bytes), and every byte inside the file.
bool RangeFits(uint32_t fileKey, int offset, int length, int perCommand) {
    const int size = InfoFileSize(fileKey);
    if (offset < 0 || offset > kLastOffset || length < 1 || length > perCommand) return false;
    return offset < size && length <= size - offset;
}

// GBK trace lines: "更新记录文件流程" (update record file procedure),
// "用户卡选择应用" (user card selects application), "用户卡选择EF",
// "PSAM卡选择应用" (PSAM selects application), "内容：" (content:).
const char kTraceProcedure[] = " \xB8\xFC\xD0\xC2\xBC\xC7\xC2\xBC\xCE\xC4\xBC\xFE\xC1\xF7\xB3\xCC [%08X]\n";
const char kTraceSelectApplication[] = "  \xD3\xC3\xBB\xA7\xBF\xA8\xD1\xA1\xD4\xF1\xD3\xA6\xD3\xC3\n";
const char kTraceSelectEf[] = "  \xD3\xC3\xBB\xA7\xBF\xA8\xD1\xA1\xD4\xF1" "EF\n";
const char kTracePsamSelect[] = "  PSAM\xBF\xA8\xD1\xA1\xD4\xF1\xD3\xA6\xD3\xC3\n";
const char kTraceReadUnit[] = "   Processing Data Unit: recno=%02x:\xC4\xDA\xC8\xDD\xA3\xBA--";
const char kTraceWriteUnit[] = "   Processing Data Unit: recno=%02x\n";

enum class Access { Read, Write, WriteUnauthenticated };

// The opening every information-file operation shares: power the card,
// select the file, find its description and authenticate as it asks.
int32_t OpenInfoFile(DcHandle handle, uint32_t fileKey, Access access, const FileDescriptor** descriptor) {
    char line[96];
    std::snprintf(line, sizeof line, kTraceProcedure, fileKey);
    TraceRestart(line);
    TraceAppend(kTraceSelectApplication);
    int32_t result = PowerOnSlot(handle, kUserCard, nullptr, nullptr);
    if (result != kOk) return SignExtend16(result);
    result = SelectFile(handle, kUserCard, static_cast<uint16_t>(fileKey >> 16));
    if (result != kOk) return SignExtend16(result);
    TraceAppend(kTraceSelectEf);
    result = SelectEf(handle, kUserCard, static_cast<uint16_t>(fileKey & 0xFFFF));
    if (result != kOk) return SignExtend16(result);
    *descriptor = FindFileDescriptor(fileKey);
    if (*descriptor == nullptr) return kFileNotDescribed;
    if (access == Access::WriteUnauthenticated) return kOk;
    const int psam = State().psamSlot;
    if ((*descriptor)->readKeyId != kKeyFree) {
        result = PowerOnSlot(handle, psam, nullptr, nullptr);
        if (result != kOk) return SignExtend16(result);
        TraceAppend(kTracePsamSelect);
        result = SelectFile(handle, psam, kPsamPurseApplication);
        if (result != kOk) return SignExtend16(result);
    }
    const uint8_t keyId = access == Access::Read ? (*descriptor)->readKeyId : (*descriptor)->writeKeyId;
    return SignExtend16(ExternalAuthenticate(handle, keyId));
}

int UnitOffset(const FileDescriptor& descriptor, size_t index) {
    int offset = 0;
    for (size_t i = 0; i < index; ++i) offset += descriptor.units[i].length;
    return offset;
}

// A unit's card bytes as the caller's text.
int32_t DecodeUnit(const DataUnit& unit, const uint8_t* bytes, char* text) {
    switch (unit.encoding) {
    case 0x00:
        std::memcpy(text, bytes, unit.length);
        text[unit.length] = '\0';
        return kOk;
    case 0x0F:
        return DigitsFromBcd(bytes, unit.length, text);
    default:
        return kBadEncoding;
    }
}

// The caller's text as a unit's card bytes.
int32_t EncodeUnit(const DataUnit& unit, const char* text, uint8_t* bytes) {
    switch (unit.encoding) {
    case 0x00: {
        std::memset(bytes, 0, unit.length);
        const size_t length = std::strlen(text);
        if (length > unit.length) return kTooLong;
        std::memcpy(bytes, text, length);
        return kOk;
    }
    case 0x0F:
        return PackBcd(text, unit.length, bytes);
    case 0xFF:
        return HexToBytes(text, unit.length, bytes);
    default:
        return kBadEncoding;
    }
}

}  // namespace

const FileDescriptor* FindFileDescriptor(uint32_t fileKey) {
    for (const FileDescriptor& descriptor : kDescriptors) {
        if (descriptor.fileKey == fileKey) return &descriptor;
    }
    return nullptr;
}

int InfoFileSize(uint32_t fileKey) {
    for (const FileSize& file : kFileSizes) {
        if (file.fileKey == fileKey) return file.size;
    }
    return 0;
}

int32_t ReadInfoFile(DcHandle handle, uint32_t fileKey, int offset, int length, uint8_t* out) {
    if (out == nullptr) return kOk;
    if (!RangeFits(fileKey, offset, length, kMaxRead)) return kOutOfRange;
    const FileDescriptor* descriptor = nullptr;
    const int32_t opened = OpenInfoFile(handle, fileKey, Access::Read, &descriptor);
    if (opened != kOk) return opened;
    return SignExtend16(ReadBinary(handle, kUserCard, offset, length, out));
}

int32_t WriteInfoFile(DcHandle handle, uint32_t fileKey, int offset, int length, const uint8_t* data) {
    if (data == nullptr) return kOk;
    if (!RangeFits(fileKey, offset, length, kMaxWrite)) return kOutOfRange;
    const FileDescriptor* descriptor = nullptr;
    const int32_t opened = OpenInfoFile(handle, fileKey, Access::Write, &descriptor);
    if (opened != kOk) return opened;
    return SignExtend16(UpdateBinary(handle, offset, length, data));
}

int32_t ReadInfoFields(DcHandle handle, uint32_t fileKey, char* const* texts, int count) {
    const FileDescriptor* descriptor = nullptr;
    const int32_t opened = OpenInfoFile(handle, fileKey, Access::Read, &descriptor);
    if (opened != kOk) return opened;
    for (int i = 0; i < count; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, kTraceReadUnit, i + 1);
        TraceAppend(line);
        if (texts[i] == nullptr) return kNullArgument;
        if (static_cast<size_t>(i) >= descriptor->units.size()) return kTooManyValues;
        const DataUnit& unit = descriptor->units[static_cast<size_t>(i)];
        uint8_t bytes[256] = {};
        const int32_t read = ReadBinary(handle, kUserCard, UnitOffset(*descriptor, static_cast<size_t>(i)),
                                        unit.length, bytes);
        if (read != kOk) return SignExtend16(read);
        const int32_t decoded = DecodeUnit(unit, bytes, texts[i]);
        if (decoded == kOk) TraceAppend(std::string(texts[i]) + "\n");
        if (decoded != kOk) {
            TraceAppend("\n");
            return SignExtend16(decoded);
        }
    }
    return kOk;
}

int32_t WriteInfoFields(DcHandle handle, uint32_t fileKey, const char* const* texts, int count) {
    const FileDescriptor* descriptor = nullptr;
    // The public file is written field-wise without authentication; the
    // description's write key (never) guards only the raw write.
    const Access access = fileKey == kPublicInfoFile ? Access::WriteUnauthenticated : Access::Write;
    const int32_t opened = OpenInfoFile(handle, fileKey, access, &descriptor);
    if (opened != kOk) return opened;
    for (int i = 0; i < count; ++i) {
        if (texts[i] == nullptr) continue;  // this unit stays as it is
        char line[64];
        std::snprintf(line, sizeof line, kTraceWriteUnit, i + 1);
        TraceAppend(line);
        if (static_cast<size_t>(i) >= descriptor->units.size()) return kTooManyValues;
        const DataUnit& unit = descriptor->units[static_cast<size_t>(i)];
        uint8_t bytes[256] = {};
        const int32_t encoded = EncodeUnit(unit, texts[i], bytes);
        if (encoded != kOk) return SignExtend16(encoded);
        const int32_t written =
            UpdateBinary(handle, UnitOffset(*descriptor, static_cast<size_t>(i)), unit.length, bytes);
        if (written != kOk) return SignExtend16(written);
    }
    return kOk;
}

int32_t GetCardNumber(DcHandle handle, char* text) {
    if (text == nullptr) return kNullArgument;
    uint8_t number[10] = {};
    const int32_t result = ReadInfoFile(handle, kPublicInfoFile, 0, 10, number);
    if (result != kOk) return result;
    std::memcpy(text, number, sizeof number);
    text[10] = '\0';
    return kOk;
}

int32_t CheckCardType(DcHandle handle, uint8_t* value) {
    uint8_t cardClass = 0;
    const int32_t result = ReadInfoFile(handle, kPublicInfoFile, 10, 1, &cardClass);
    if (result == kOk && value != nullptr) {
        *value = static_cast<uint8_t>((cardClass >> 4) * 10 + (cardClass & 15));
    }
    return SignExtend16(result);
}

}  // namespace tessera
