// The computations that the simulated cards and PSAM share with the host.
// Every one of them is what a host can redo with the DES engine:
//
//   Key derivation (PSAM 80 1A, 8 bytes D under a 16-byte master key M):
//     left = TripleEncrypt(M, D), right = TripleEncrypt(M, ~D); key = left || right.
//   DES computation (PSAM 80 FA 00): each 8-byte block alone, TripleEncrypt
//     under the derived key.
//   MAC with start value (PSAM 80 FA 05): CBC from the start value over the
//     data exactly as given (the caller has padded it; nothing is added),
//     single DES under the left half, the last block TripleEncrypt; the MAC is
//     the first 4 bytes. Over data padded with 80 00.. this equals des::Mac of
//     the unpadded data.
//   External authentication (card 00 82 00 k 08 C): the card holds key k
//     (16 bytes) and accepts C = TripleEncrypt(k, R), R = its last challenge
//     followed by zeros to 8 bytes. A card key derived from the PSAM master
//     with the card's diversification data therefore accepts the PSAM's
//     80 1A D / 80 FA 00 R answer.
//   Line protection (CLA 04/84), key L of the current DF (else the card's
//     transport key), R as above, MAC over the command as sent without its
//     last 4 bytes:
//       scheme 1: session = TripleEncrypt(L, R), MAC = des::Mac(session, 8 bytes, no start value)
//       scheme 2: MAC = des::Mac(L, 16 bytes, start value R)
//     L is the current DF's own line-protection key, else the transport key.
//     Enciphered data (84 D4): each 8-byte block decrypted, single DES under
//     the scheme 1 session key, triple DES under L for scheme 2.
//   Per-challenge external authentication: the card key is a PSAM master M
//     and accepts C = TripleEncrypt(DeriveKey(M, R), R), what 80 1A with R as
//     the derivation data followed by 80 FA 00 R gives.
//   Purse (MAC8(K, data) = des::Mac under the 8-byte K, no start value):
//     load:     SESLK = TripleEncrypt(load key, random || online counter || 80 00)
//     purchase: SESPK = TripleEncrypt(purchase key, random || offline counter ||
//               last 2 bytes of the terminal transaction number)
//     TAC:      MAC8(left half XOR right half of the TAC key, ...)
//   Key export (PSAM 80 F6): 10 || key || 80 00.., each block TripleEncrypt
//     under the PSAM's export key.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/cardsim/apdu.h"

namespace cardsim::crypto {

Bytes DeriveKey(const Bytes& master, const uint8_t data[8]);
// TripleEncrypt of each 8-byte block; `data` is a multiple of 8 bytes.
Bytes EncryptBlocks(const Bytes& key, const uint8_t* data, size_t length);
// CBC MAC without padding: `length` is a multiple of 8 and at least 8.
// A 16-byte key ends with the triple-DES step, an 8-byte key is single DES.
void MacNoPadding(const Bytes& key, const uint8_t iv[8], const uint8_t* data, size_t length, uint8_t mac[4]);
// TripleDecrypt of each block under a 16-byte key, DES decryption under an
// 8-byte one; `length` is a multiple of 8.
Bytes DecryptBlocks(const Bytes& key, const uint8_t* data, size_t length);
uint8_t* Cryptogram(const Bytes& key, const uint8_t challenge[8], uint8_t out[8]);
// des::Mac under an 8-byte key, no start value: 4 bytes.
Bytes Mac8(const Bytes& key, const Bytes& data);
// The 8-byte key of a TAC: left half XOR right half of a 16-byte key.
Bytes FoldKey(const Bytes& key);

// The MAC of a secured command and the key that protected it (see above).
struct LineMac {
    uint8_t mac[4];
    Bytes dataKey;  // scheme 1: the session key; scheme 2: L itself
};
bool ComputeLineMac(int scheme, const Bytes& lineKey, const uint8_t challenge[8], const uint8_t* data, size_t length,
                    LineMac& out);

}  // namespace cardsim::crypto
