// Protected commands: host-side MACs with the fixed keys and a card
// challenge, the secured key write, and PSAM-assisted external authentication.
#pragma once

#include <cstdint>

#include "cardcore/dcrf32.h"

namespace tessera {

// The DES library's calls on const data (the library takes plain pointers
// and may not be trusted to leave its inputs alone).
void TripleDes(const uint8_t key[16], const uint8_t in[8], uint8_t out[8], bool encrypt);
void SingleDesEncrypt(const uint8_t key[8], const uint8_t in[8], uint8_t out[8]);
// 4-byte MAC; key kind 1 = 8-byte key, 2 = 16-byte key; `iv` null = zeros.
void Mac(const uint8_t* key, int keyKind, const uint8_t* data, int length, const uint8_t* iv, uint8_t mac[4]);

// Scheme 1 (card type 1): 8-byte challenge, session key = 3DES(challenge,
// key), MAC with that single-length key. Scheme 2 (card type 2): 4-byte
// challenge as start value, MAC with the 16-byte key.
int32_t SecureMac(DcHandle handle, const uint8_t key[16], const uint8_t* data, int length, uint8_t mac[4],
                  int scheme);
// Sends the first five bytes of `header` (its fifth byte 04) with their MAC.
int32_t SendWithMac(DcHandle handle, const uint8_t header[5], int scheme);
// 84 D4 00 00 24 with the 32-byte record encrypted under TK2, and a MAC.
int32_t WriteKeySecure(DcHandle handle, const uint8_t record[32]);

// PSAM commands, on the PSAM slot set with SetPSAMSlot.
// 80 1A 28 index 08 | data: the PSAM derives a working key from its master
// key (usage 28, index) and the 8 bytes.
int32_t PsamDerive(DcHandle handle, uint8_t index, const uint8_t data[8]);
// 80 FA p1 00 Lc | data: p1 00 enciphers the blocks, p1 05 gives the MAC of
// start value and padded data; `n` reply bytes go to `out` (fewer: -62).
int32_t PsamCompute(DcHandle handle, uint8_t p1, const uint8_t* data, int length, uint8_t* out, int n);

// One row of the external-authentication key table.
struct AuthKeyEntry {
    uint8_t keyId;      // what a file description names
    uint8_t cardKeyId;  // P2 of EXTERNAL AUTHENTICATE
    uint8_t psamUsage;  // P1 of the PSAM key derivation
    uint8_t psamIndex;  // P2 of the PSAM key derivation
};
constexpr uint8_t kKeyFree = 0x00;   // no authentication needed
constexpr uint8_t kKeyNever = 0x10;  // access never granted
// nullptr when the key id is not in the table.
const AuthKeyEntry* FindAuthKey(uint8_t keyId);

// The PSAM's purse application (DF01), where its derivation keys live, and
// its MF, where its export keys live. A PSAM uses the keys of its current DF
// only.
constexpr uint16_t kPsamPurseApplication = 0xDF01;
constexpr uint16_t kPsamMasterFile = 0x3F00;
// Brings the PSAM to `fid` before an operation uses its keys: chooses the
// PSAM slot (the contact exchanges go to the slot dc_setcpu chose last, which
// an earlier call may have moved) and selects the file (an earlier call may
// have left another selected, or reset the PSAM to its MF). The PSAM stays
// powered; nothing is reset. -45 when the slot cannot be chosen, -62 when
// the reader is not enabled, else the selection's result.
int32_t SelectPsamFile(DcHandle handle, uint16_t fid);
// Runs on the PSAM slot set with SetPSAMSlot (the information files use the
// same PSAM as every other operation).
int32_t ExternalAuthenticate(DcHandle handle, uint8_t keyId);

}  // namespace tessera
