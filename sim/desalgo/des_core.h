// DES, two-key triple DES and the line-protection MAC as plain C++
// functions: the engine behind our DesAlgo library and the simulated card
// and PSAM, which must compute exactly what the host computes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace des {

void EncryptBlock(const uint8_t key[8], const uint8_t in[8], uint8_t out[8]);
void DecryptBlock(const uint8_t key[8], const uint8_t in[8], uint8_t out[8]);
// Two-key triple DES: encrypt K1, decrypt K2, encrypt K1 (and the reverse).
void TripleEncrypt(const uint8_t key[16], const uint8_t in[8], uint8_t out[8]);
void TripleDecrypt(const uint8_t key[16], const uint8_t in[8], uint8_t out[8]);
// The MAC: data padded with 80 00.. to a multiple of 8, CBC from `iv`
// (8 bytes, or zeros when null), first 4 bytes of the last block. A 16-byte
// key chains single DES under its left half and ends with a triple-DES step
// on the last block (ISO 9797-1 MAC algorithm 3); an 8-byte key is single
// DES throughout.
void Mac(const uint8_t* key, size_t keyLength, const uint8_t iv[8], const uint8_t* data, size_t length,
         uint8_t mac[4]);

}  // namespace des
