#include "cardcore/info_file.h"

#include <cstdio>

#include "cardcore/result_codes.h"
#include "cardcore/secure.h"
#include "cardcore/session.h"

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

// GBK trace lines: "更新记录文件流程" (update record file procedure),
// "用户卡选择应用" (user card selects application), "用户卡选择EF",
// "PSAM卡选择应用" (PSAM selects application).
const char kTraceProcedure[] = " \xB8\xFC\xD0\xC2\xBC\xC7\xC2\xBC\xCE\xC4\xBC\xFE\xC1\xF7\xB3\xCC [%08X]\n";
const char kTraceSelectApplication[] = "  \xD3\xC3\xBB\xA7\xBF\xA8\xD1\xA1\xD4\xF1\xD3\xA6\xD3\xC3\n";
const char kTraceSelectEf[] = "  \xD3\xC3\xBB\xA7\xBF\xA8\xD1\xA1\xD4\xF1" "EF\n";
const char kTracePsamSelect[] = "  PSAM\xBF\xA8\xD1\xA1\xD4\xF1\xD3\xA6\xD3\xC3\n";

// The opening every information-file operation shares.
int32_t OpenInfoFile(DcHandle handle, uint32_t fileKey, bool forWriting, const FileDescriptor** descriptor) {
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
    const uint8_t keyId = forWriting ? (*descriptor)->writeKeyId : (*descriptor)->readKeyId;
    if ((*descriptor)->readKeyId != kKeyFree) {
        result = PowerOnSlot(handle, kInfoFilePsamSlot, nullptr, nullptr);
        if (result != kOk) return SignExtend16(result);
        TraceAppend(kTracePsamSelect);
        result = SelectFile(handle, kInfoFilePsamSlot, 0xDF01);
        if (result != kOk) return SignExtend16(result);
    }
    return SignExtend16(ExternalAuthenticate(handle, keyId));
}

}  // namespace

const FileDescriptor* FindFileDescriptor(uint32_t fileKey) {
    for (const FileDescriptor& descriptor : kDescriptors) {
        if (descriptor.fileKey == fileKey) return &descriptor;
    }
    return nullptr;
}

int32_t ReadInfoFile(DcHandle handle, uint32_t fileKey, int offset, int length, uint8_t* out) {
    if (out == nullptr) return kOk;
    const FileDescriptor* descriptor = nullptr;
    const int32_t opened = OpenInfoFile(handle, fileKey, false, &descriptor);
    if (opened != kOk) return opened;
    return SignExtend16(ReadBinary(handle, kUserCard, offset, length, out));
}

}  // namespace tessera
