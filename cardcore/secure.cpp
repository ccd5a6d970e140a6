#include "cardcore/secure.h"

#include <cstring>
#include <vector>

#include "cardcore/apdu_builders.h"
#include "cardcore/desalgo.h"
#include "cardcore/iso_commands.h"
#include "cardcore/keys.h"
#include "cardcore/reader_session.h"
#include "cardcore/result_codes.h"

namespace tessera {

namespace {

constexpr int kEncrypt = 1;
constexpr int kKeyKind8 = 1;
constexpr int kKeyKind16 = 2;
constexpr uint8_t kDerivationUsage = 0x28;  // P1 of the PSAM's derivations for card keys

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

}  // namespace

void TripleDes(const uint8_t key[16], const uint8_t in[8], uint8_t out[8], bool encrypt) {
    uint8_t k[16], block[8];
    std::memcpy(k, key, sizeof k);
    std::memcpy(block, in, sizeof block);
    TrippleDES(block, k, out, encrypt ? kEncrypt : 0);
}

void SingleDesEncrypt(const uint8_t key[8], const uint8_t in[8], uint8_t out[8]) {
    uint8_t k[8], block[8];
    std::memcpy(k, key, sizeof k);
    std::memcpy(block, in, sizeof block);
    SingleDES(block, k, out, kEncrypt);
}

void Mac(const uint8_t* key, int keyKind, const uint8_t* data, int length, const uint8_t* iv, uint8_t mac[4]) {
    uint8_t k[16] = {}, start[8] = {}, out[8] = {};
    std::memcpy(k, key, keyKind == kKeyKind16 ? 16 : 8);
    if (iv != nullptr) std::memcpy(start, iv, sizeof start);
    std::vector<uint8_t> copy(data, data + length);
    GetMAC(out, k, keyKind, copy.data(), length, iv != nullptr ? 1 : 0, iv != nullptr ? start : nullptr);
    std::memcpy(mac, out, 4);
}

int32_t SecureMac(DcHandle handle, const uint8_t key[16], const uint8_t* data, int length, uint8_t mac[4],
                  int scheme) {
    if (scheme == 1) {
        uint8_t challenge[8] = {};
        const int32_t result = GetChallenge(handle, kUserCard, challenge, 8);
        if (result != kOk) return result;
        uint8_t sessionKey[8];
        TripleDes(key, challenge, sessionKey, true);
        Mac(sessionKey, kKeyKind8, data, length, nullptr, mac);
        return kOk;
    }
    uint8_t start[8] = {};  // challenge (4) | 00 00 00 00
    const int32_t result = GetChallenge(handle, kUserCard, start, 4);
    if (result != kOk) return result;
    Mac(key, kKeyKind16, data, length, start, mac);
    return kOk;
}

int32_t SendWithMac(DcHandle handle, const uint8_t header[5], int scheme) {
    Key16 key{};
    const int32_t configured = CardKey(scheme == 1 ? CardKeyName::TK1 : CardKeyName::TK2, key);
    if (configured != kOk) return configured;
    // header (5) | MAC (4)
    uint8_t mac[4];
    const int32_t result = SecureMac(handle, key.data(), header, 5, mac, scheme);
    if (result != kOk) return result;
    Apdu command;
    command.Add(header, 5).Add(mac, 4);
    return Exchange(handle, kUserCard, command);
}

int32_t WriteKeySecure(DcHandle handle, const uint8_t record[32]) {
    Key16 key{};
    const int32_t configured = CardKey(CardKeyName::TK2, key);
    if (configured != kOk) return configured;
    uint8_t start[8] = {};  // challenge (4) | 00 00 00 00
    const int32_t challenged = GetChallenge(handle, kUserCard, start, 4);
    if (challenged != kOk) return challenged;
    // The record, each block 3DES under TK2, then the MAC.
    uint8_t enciphered[32];
    for (int block = 0; block < 4; ++block) TripleDes(key.data(), record + 8 * block, enciphered + 8 * block, true);
    Apdu write = command::WriteKey(enciphered);
    uint8_t mac[4];
    Mac(key.data(), kKeyKind16, write.Bytes(), write.Length(), start, mac);
    write.Add(mac, 4);
    return Exchange(handle, kUserCard, write);
}

int32_t SelectPsamFile(DcHandle handle, uint16_t fid) {
    if (State().readerEnabled != 1) return kReaderFailed;
    const int psam = State().psamSlot;
    if (psam != kUserCard && dc_setcpu(handle, static_cast<unsigned char>(psam)) != 0) return kContactSlotFailed;
    return SelectFile(handle, psam, fid);
}

int32_t PsamDerive(DcHandle handle, uint8_t index, const uint8_t diversification[8]) {
    Apdu derive = command::PsamDerive(kDerivationUsage, index, diversification);
    return Exchange(handle, State().psamSlot, derive);
}

int32_t PsamCompute(DcHandle handle, uint8_t p1, const uint8_t* data, int length, uint8_t* out, int n) {
    Apdu compute = command::PsamCompute(p1, data, length);
    Reply reply;
    const int32_t result = ExchangeFor(handle, State().psamSlot, compute, reply, n);
    if (result == kOk) std::memcpy(out, reply.Data(), static_cast<size_t>(n));
    return result;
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
    uint8_t block[8] = {};  // challenge (4) | 00 00 00 00
    int32_t result = GetChallenge(handle, kUserCard, block, 4);
    if (result != kOk) return SignExtend16(result);

    const int psam = State().psamSlot;
    result = SelectPsamFile(handle, kPsamPurseApplication);
    if (result != kOk) return SignExtend16(result);
    // The key derived with the block.
    Apdu derive = command::PsamDerive(entry->psamUsage, entry->psamIndex, block);
    result = Exchange(handle, psam, derive);
    if (result != kOk) return SignExtend16(result);

    TraceAppend(kTracePsamCommand);
    // The block enciphered: the 8-byte cryptogram.
    Apdu compute = command::PsamCompute(0x00, block, 8);
    Reply cryptogram;
    result = ExchangeFor(handle, psam, compute, cryptogram, 8);
    if (result != kOk) return SignExtend16(result);

    TraceAppend(kTraceCardCommand);
    Apdu authenticate = command::ExternalAuthenticate(entry->cardKeyId, cryptogram.Data());
    return SignExtend16(Exchange(handle, kUserCard, authenticate));
}

}  // namespace tessera
