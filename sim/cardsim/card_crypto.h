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
uint8_t* Cryptogram(const Bytes& key, const uint8_t challenge[8], uint8_t out[8]);

// The MAC of a secured command and the key that protected it (see above).
struct LineMac {
    uint8_t mac[4];
    Bytes dataKey;  // scheme 1: the session key; scheme 2: L itself
};
bool ComputeLineMac(int scheme, const Bytes& lineKey, const uint8_t challenge[8], const uint8_t* data, size_t length,
                    LineMac& out);

}  // namespace cardsim::crypto
