// Protected commands: host-side MACs with the fixed keys and a card
// challenge, the secured key write, and PSAM-assisted external authentication.
#pragma once

#include <cstdint>

#include "cardcore/dcrf32.h"

namespace tessera {

// Scheme 1 (card type 1): 8-byte challenge, session key = 3DES(challenge,
// key), MAC with that single-length key. Scheme 2 (card type 2): 4-byte
// challenge as start value, MAC with the 16-byte key.
int32_t SecureMac(DcHandle handle, const uint8_t key[16], const uint8_t* data, int length, uint8_t mac[4],
                  int scheme);
// Sends the first five bytes of `header` (its fifth byte 04) with their MAC.
int32_t SendWithMac(DcHandle handle, const uint8_t header[5], int scheme);
// 84 D4 00 00 24 with the 32-byte record encrypted under TK2, and a MAC.
int32_t WriteKeySecure(DcHandle handle, const uint8_t record[32]);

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

// The PSAM slot the information-file operations authenticate through.
constexpr int kInfoFilePsamSlot = 0;
int32_t ExternalAuthenticate(DcHandle handle, uint8_t keyId);

}  // namespace tessera
