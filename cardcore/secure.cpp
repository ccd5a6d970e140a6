#include "cardcore/secure.h"

#include <cstring>

#include "cardcore/desalgo.h"
#include "cardcore/keys.h"
#include "cardcore/result_codes.h"
#include "cardcore/session.h"

namespace tessera {

namespace {

constexpr int kApduBuffer = 256;
constexpr int kEncrypt = 1;
constexpr int kKeyKind8 = 1;
constexpr int kKeyKind16 = 2;

// Searched in this order; the first match wins.
constexpr AuthKeyEntry kAuthKeys[] = {
    {0x06, 0x01, 0x28, 0x03}, {0x09, 0x01, 0x28, 0x08}, {0x0A, 0x02, 0x28, 0x09},
    {0x0B, 0x01, 0x28, 0x08}, {0x0C, 0x02, 0x28, 0x09},
};

// Trace lines, GBK: "外部认证" (external authentication), "取随机数" (get
// challenge), "PSAM卡80FA命令" (PSAM 80FA command), "用户卡0082命令" (user card 0082 command).
const char kTraceAuthenticate[] = "    \xCD\xE2\xB2\xBF\xC8\xCF\xD6\xA4\n";
const char kTraceChallenge[] = "      \xC8\xA1\xCB\xE6\xBB\xFA\xCA\xFD.\n";
const char kTracePsamCommand[] = "      PSAM\xBF\xA8" "80FA\xC3\xFC\xC1\xEE\n";
const char kTraceCardCommand[] = "      \xD3\xC3\xBB\xA7\xBF\xA8" "0082\xC3\xFC\xC1\xEE\n";

int32_t SendBytes(DcHandle handle, int slot, const uint8_t* bytes, int length, uint8_t* reply = nullptr) {
    uint8_t command[kApduBuffer] = {};
    std::memcpy(command, bytes, static_cast<size_t>(length));
    uint8_t answer[kApduBuffer] = {};
    int answerLength = 0;
    const int32_t result = SendApdu(handle, slot, command, length, answer, &answerLength);
    if (reply != nullptr) std::memcpy(reply, answer, static_cast<size_t>(std::max(0, answerLength - 2)));
    return result;
}

}  // namespace

int32_t SecureMac(DcHandle handle, const uint8_t key[16], const uint8_t* data, int length, uint8_t mac[4],
                  int scheme) {
    uint8_t keyCopy[16];
    std::memcpy(keyCopy, key, sizeof keyCopy);
    uint8_t dataCopy[kApduBuffer];
    std::memcpy(dataCopy, data, static_cast<size_t>(length));
    uint8_t macOut[8] = {};
    if (scheme == 1) {
        uint8_t challenge[8] = {};
        const int32_t result = GetChallenge(handle, kUserCard, challenge, 8);
        if (result != kOk) return result;
        uint8_t sessionKey[8];
        TrippleDES(challenge, keyCopy, sessionKey, kEncrypt);
        GetMAC(macOut, sessionKey, kKeyKind8, dataCopy, length, 0, nullptr);
    } else {
        uint8_t start[8] = {};
        const int32_t result = GetChallenge(handle, kUserCard, start, 4);
        if (result != kOk) return result;
        GetMAC(macOut, keyCopy, kKeyKind16, dataCopy, length, 1, start);
    }
    std::memcpy(mac, macOut, 4);
    return kOk;
}

int32_t SendWithMac(DcHandle handle, const uint8_t header[5], int scheme) {
    uint8_t command[9];
    std::memcpy(command, header, 5);
    const Key16& key = scheme == 1 ? KeyTK1() : KeyTK2();
    const int32_t result = SecureMac(handle, key.data(), command, 5, command + 5, scheme);
    if (result != kOk) return result;
    return SendBytes(handle, kUserCard, command, 9);
}

int32_t WriteKeySecure(DcHandle handle, const uint8_t record[32]) {
    uint8_t start[8] = {};
    const int32_t challenged = GetChallenge(handle, kUserCard, start, 4);
    if (challenged != kOk) return challenged;
    uint8_t command[41] = {0x84, 0xD4, 0x00, 0x00, 0x24};
    uint8_t key[16];
    std::memcpy(key, KeyTK2().data(), sizeof key);
    for (int block = 0; block < 4; ++block) {
        uint8_t plain[8];
        std::memcpy(plain, record + 8 * block, 8);
        TrippleDES(plain, key, command + 5 + 8 * block, kEncrypt);
    }
    uint8_t mac[8] = {};
    GetMAC(mac, key, kKeyKind16, command, 37, 1, start);
    std::memcpy(command + 37, mac, 4);
    return SendBytes(handle, kUserCard, command, 41);
}

const AuthKeyEntry* FindAuthKey(uint8_t keyId) {
    for (const AuthKeyEntry& entry : kAuthKeys) {
        if (entry.keyId == keyId) return &entry;
    }
    return nullptr;
}

int32_t ExternalAuthenticate(DcHandle handle, uint8_t keyId) {
    TraceAppend(kTraceAuthenticate);
    if (keyId == kKeyFree) return kOk;
    if (keyId == kKeyNever) return kWriteNotAllowed;
    const AuthKeyEntry* entry = FindAuthKey(keyId);
    if (entry == nullptr) return kUnknownKeyId;

    TraceAppend(kTraceChallenge);
    uint8_t block[8] = {};
    int32_t result = GetChallenge(handle, kUserCard, block, 4);
    if (result != kOk) return SignExtend16(result);

    const uint8_t selectPurse[] = {0x00, 0xA4, 0x00, 0x00, 0x02, 0xDF, 0x01};
    result = SendBytes(handle, kInfoFilePsamSlot, selectPurse, sizeof selectPurse);
    if (result != kOk) return SignExtend16(result);
    uint8_t derive[13] = {0x80, 0x1A, entry->psamUsage, entry->psamIndex, 0x08};
    std::memcpy(derive + 5, block, 8);
    result = SendBytes(handle, kInfoFilePsamSlot, derive, sizeof derive);
    if (result != kOk) return SignExtend16(result);

    TraceAppend(kTracePsamCommand);
    uint8_t compute[13] = {0x80, 0xFA, 0x00, 0x00, 0x08};
    std::memcpy(compute + 5, block, 8);
    uint8_t cryptogram[kApduBuffer] = {};
    result = SendBytes(handle, kInfoFilePsamSlot, compute, sizeof compute, cryptogram);
    if (result != kOk) return SignExtend16(result);

    TraceAppend(kTraceCardCommand);
    uint8_t authenticate[13] = {0x00, 0x82, 0x00, entry->cardKeyId, 0x08};
    std::memcpy(authenticate + 5, cryptogram, 8);
    return SignExtend16(SendBytes(handle, kUserCard, authenticate, sizeof authenticate));
}

}  // namespace tessera
