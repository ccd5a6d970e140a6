#include "cardcore/key_loading.h"

#include <cstring>
#include <vector>

#include "cardcore/apdu_builders.h"
#include "cardcore/iso_commands.h"
#include "cardcore/keys.h"
#include "cardcore/reader_session.h"
#include "cardcore/result_codes.h"
#include "cardcore/secure.h"

namespace tessera {

namespace {

struct KeyLoadStep {
    uint8_t keyType;
    uint8_t keyId;          // P2 of the PSAM key export
    uint8_t attributes[10];  // precede the key value in the write-key record
};

// In this order; the DF's own master key (type 01 / 07) comes last, so the
// steps before it are still protected by the old one.
const std::vector<KeyLoadStep> kDf03Script = {
    {0x02, 0x0F, {0x05, 0x18, 0x01, 0x00, 0x01, 0x00, 0x00, 0x03, 0x03, 0x00}},
    {0x03, 0x13, {0x0F, 0x18, 0x01, 0x00, 0x06, 0x00, 0x06, 0x03, 0x03, 0x00}},
    {0x04, 0x14, {0x0E, 0x18, 0x01, 0x00, 0x02, 0x00, 0x02, 0x03, 0x03, 0x00}},
    {0x06, 0x03, {0x0E, 0x18, 0x01, 0x00, 0x01, 0x00, 0x01, 0x03, 0x03, 0x00}},
    {0x01, 0x40, {0x00, 0x18, 0x01, 0x00, 0x01, 0x00, 0x0F, 0x03, 0x03, 0xFF}},
};
const std::vector<KeyLoadStep> kApplicationScript = {
    {0x08, 0x1F, {0x05, 0x18, 0x01, 0x00, 0x01, 0x00, 0x00, 0x03, 0x03, 0x00}},
    {0x09, 0x04, {0x0E, 0x18, 0x01, 0x00, 0x01, 0x00, 0x01, 0x03, 0x03, 0x00}},
    {0x0A, 0x05, {0x0E, 0x18, 0x01, 0x00, 0x02, 0x00, 0x02, 0x03, 0x03, 0x00}},
    {0x0B, 0x06, {0x0E, 0x18, 0x01, 0x00, 0x03, 0x00, 0x03, 0x03, 0x03, 0x00}},
    {0x0C, 0x07, {0x0E, 0x18, 0x01, 0x00, 0x04, 0x00, 0x04, 0x03, 0x03, 0x00}},
    {0x0D, 0x16, {0x02, 0x18, 0x01, 0x00, 0x01, 0x00, 0x02, 0x03, 0x03, 0x00}},
    {0x0E, 0x18, {0x0C, 0x18, 0x01, 0x00, 0x01, 0x00, 0x02, 0x03, 0x03, 0x00}},
    {0x0F, 0x17, {0x09, 0x18, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {0x07, 0x10, {0x00, 0x18, 0x01, 0x00, 0x01, 0x00, 0x0F, 0x03, 0x03, 0xFF}},
};

constexpr uint16_t kDf03 = 0xDF03;
constexpr uint16_t kAdf1 = 0xADF1;
constexpr uint16_t kAdf2 = 0xADF2;

// The script of an application FID, or null (-50 for the caller).
const std::vector<KeyLoadStep>* ScriptFor(int32_t fid) {
    if (fid == kAdf1 || fid == kAdf2) return &kApplicationScript;
    if (fid == kDf03) return &kDf03Script;
    return nullptr;
}

// MF, DF03 and, for an application, its DF; any failure is -1.
int32_t SelectTarget(DcHandle handle, int32_t fid) {
    if (SelectFile(handle, kUserCard, 0x3F00) != kOk) return kSelectionFailed;
    if (SelectFile(handle, kUserCard, kDf03) != kOk) return kSelectionFailed;
    if (fid != kDf03 && SelectFile(handle, kUserCard, static_cast<uint16_t>(fid)) != kOk) return kSelectionFailed;
    return kOk;
}

// Write-key record: 1A (26) | attributes (10) | key (16) | 80 00 00 00 00.
void BuildRecord(const KeyLoadStep& step, const uint8_t key[16], uint8_t record[32]) {
    std::memset(record, 0, 32);
    record[0] = 0x1A;
    std::memcpy(record + 1, step.attributes, 10);
    std::memcpy(record + 11, key, 16);
    record[27] = 0x80;
}

// Sends the key write, its MAC added, to the user card.
int32_t SendKeyWrite(DcHandle handle, Apdu& write, const uint8_t mac[4]) {
    write.Add(mac, 4);
    return Exchange(handle, kUserCard, write);
}

// The PSAM's key export. Reply bytes 5-28 are the record 10 | key (16) |
// padding, each block enciphered under TK1.
int32_t ExportedKey(DcHandle handle, uint8_t keyId, const uint8_t diversification[8], const Key16& tk1,
                    uint8_t key[16]) {
    Apdu exportKey = command::ExportKey(keyId, diversification);
    Reply reply;
    const int32_t result = ExchangeFor(handle, State().psamSlot, exportKey, reply, 29);
    if (result != kOk) return result;
    uint8_t plain[24];
    for (int block = 0; block < 3; ++block) TripleDes(tk1.data(), reply.Data() + 5 + 8 * block, plain + 8 * block, false);
    std::memcpy(key, plain + 1, 16);
    return kOk;
}

// Card type 1: session key = 3DES(8-byte challenge, protection key) or from
// the PSAM; record enciphered block by block with single DES under it.
int32_t WriteWithSessionKey(DcHandle handle, const KeyLoadStep& step, const uint8_t key[16],
                            const uint8_t session[8]) {
    uint8_t record[32], enciphered[32], mac[4];
    BuildRecord(step, key, record);
    for (int block = 0; block < 4; ++block) SingleDesEncrypt(session, record + 8 * block, enciphered + 8 * block);
    Apdu write = command::WriteKey(enciphered);
    Mac(session, 1, write.Bytes(), write.Length(), nullptr, mac);
    return SendKeyWrite(handle, write, mac);
}

struct Keys {
    Key16 tk1{}, tk2{}, tk3{};
};

int32_t ReadKeys(Keys& keys) {
    for (auto [name, key] : {std::pair{CardKeyName::TK1, &keys.tk1}, std::pair{CardKeyName::TK2, &keys.tk2},
                             std::pair{CardKeyName::TK3, &keys.tk3}}) {
        const int32_t result = CardKey(name, *key);
        if (result != kOk) return result;
    }
    return kOk;
}

// The common start and the loop over the steps; `load` writes one step.
// The PSAM is brought to `psamFile`, the DF of the keys the steps use, once
// before the first step (nothing in the loop selects another PSAM file).
template <typename StepFn>
int32_t RunScript(DcHandle handle, int32_t fid, uint16_t psamFile, StepFn load) {
    const std::vector<KeyLoadStep>* script = ScriptFor(fid);
    if (script == nullptr) return kBadApplication;
    int32_t selected = SelectTarget(handle, fid);
    if (selected == kOk) selected = SelectPsamFile(handle, psamFile);
    if (selected != kOk) return selected;
    for (const KeyLoadStep& step : *script) {
        const int32_t result = load(step);
        if (result != kOk) return result;
    }
    return kOk;
}

int32_t LoadKeyType1(DcHandle handle, int32_t fid, const uint8_t* diversification, const Keys& keys) {
    return RunScript(handle, fid, kPsamMasterFile, [&](const KeyLoadStep& step) {
        uint8_t key[16], challenge[8], session[8];
        int32_t result = ExportedKey(handle, step.keyId, diversification, keys.tk1, key);
        if (result == kOk) result = GetChallenge(handle, kUserCard, challenge, 8);
        if (result != kOk) return result;
        TripleDes(keys.tk1.data(), challenge, session, true);
        return WriteWithSessionKey(handle, step, key, session);
    });
}

int32_t LoadKeyType2(DcHandle handle, int32_t fid, const uint8_t* diversification, const Keys& keys) {
    return RunScript(handle, fid, kPsamMasterFile, [&](const KeyLoadStep& step) {
        uint8_t key[16], challenge[8];
        int32_t result = ExportedKey(handle, step.keyId, diversification, keys.tk1, key);
        if (result == kOk) result = GetChallenge(handle, kUserCard, challenge, 8);
        if (result != kOk) return result;
        uint8_t record[32], enciphered[32], mac[4];
        BuildRecord(step, key, record);
        for (int block = 0; block < 4; ++block) TripleDes(keys.tk2.data(), record + 8 * block, enciphered + 8 * block, true);
        Apdu write = command::WriteKey(enciphered);
        Mac(keys.tk2.data(), 2, write.Bytes(), write.Length(), challenge, mac);
        return SendKeyWrite(handle, write, mac);
    });
}

// Initial value of a step: the card type's fixed key for the DF's master
// key (types 07 and 01), TK3 for every other key.
const Key16& InitialValue(const KeyLoadStep& step, int cardType, const Keys& keys) {
    if (step.keyType == 0x07 || step.keyType == 0x01) return cardType == 1 ? keys.tk1 : keys.tk2;
    return keys.tk3;
}

int32_t LoadInitKeyType1(DcHandle handle, int32_t fid, const uint8_t* diversification, const Keys& keys) {
    const uint8_t index = fid == kDf03 ? 0x02 : 0x10;
    return RunScript(handle, fid, kPsamPurseApplication, [&](const KeyLoadStep& step) {
        uint8_t challenge[8], session[8];
        int32_t result = GetChallenge(handle, kUserCard, challenge, 8);
        if (result == kOk) result = PsamDerive(handle, index, diversification);
        if (result == kOk) result = PsamCompute(handle, 0x00, challenge, 8, session, 8);
        if (result != kOk) return result;
        return WriteWithSessionKey(handle, step, InitialValue(step, 1, keys).data(), session);
    });
}

int32_t LoadInitKeyType2(DcHandle handle, int32_t fid, const uint8_t* diversification, const Keys& keys) {
    const uint8_t index = fid == kDf03 ? 0x02 : 0x10;
    return RunScript(handle, fid, kPsamPurseApplication, [&](const KeyLoadStep& step) {
        uint8_t challenge[4], record[32], enciphered[32], mac[4];
        int32_t result = GetChallenge(handle, kUserCard, challenge, 4);
        if (result != kOk) return result;
        BuildRecord(step, InitialValue(step, 2, keys).data(), record);
        result = PsamDerive(handle, index, diversification);
        if (result == kOk) result = PsamCompute(handle, 0x00, record, 32, enciphered, 32);
        if (result != kOk) return result;
        // MAC input: start value (challenge | 00 00 00 00) | the key write
        // without its MAC (37) | 80 00 00
        Apdu write = command::WriteKey(enciphered);
        uint8_t macData[48] = {};
        std::memcpy(macData, challenge, 4);
        std::memcpy(macData + 8, write.Bytes(), static_cast<size_t>(write.Length()));
        macData[45] = 0x80;
        result = PsamDerive(handle, index, diversification);
        if (result == kOk) result = PsamCompute(handle, 0x05, macData, 48, mac, 4);
        if (result != kOk) return result;
        return SendKeyWrite(handle, write, mac);
    });
}

// The application FID check comes before anything is sent; then the card
// type decides the form.
template <typename Type1, typename Type2>
int32_t ByCardType(DcHandle handle, int32_t fid, const uint8_t* diversification, Type1 type1, Type2 type2) {
    if (ScriptFor(fid) == nullptr) return kBadApplication;
    if (diversification == nullptr) return kNullArgument;
    Keys keys;
    const int32_t configured = ReadKeys(keys);
    if (configured != kOk) return configured;
    int32_t cardType = 0;
    const int32_t probed = GetCardType(handle, &cardType);
    if (probed != kOk) return probed;
    return cardType == 1 ? type1(handle, fid, diversification, keys) : type2(handle, fid, diversification, keys);
}

}  // namespace

int32_t LoadKey(DcHandle handle, int32_t fid, const uint8_t diversification[8]) {
    return ByCardType(handle, fid, diversification, LoadKeyType1, LoadKeyType2);
}

int32_t LoadKeyLsk(DcHandle handle, int32_t fid, const uint8_t diversification[8]) {
    if (ScriptFor(fid) == nullptr) return kBadApplication;
    if (diversification == nullptr) return kNullArgument;
    Keys keys;
    const int32_t configured = ReadKeys(keys);
    if (configured != kOk) return configured;
    return LoadKeyType2(handle, fid, diversification, keys);
}

int32_t LoadInitKey(DcHandle handle, int32_t fid, const uint8_t diversification[8]) {
    return ByCardType(handle, fid, diversification, LoadInitKeyType1, LoadInitKeyType2);
}

}  // namespace tessera
