// The DES library as Tessera and Vivify use it. Results are not read.
#pragma once

#include "platform/stdcall.h"

#define DESALGO_API YKT_STDCALL

#ifdef __cplusplus
extern "C" {
#endif

// Triple DES of one 8-byte block with a 16-byte key (K1, K2, K1);
// mode 1 = encrypt, 0 = decrypt.
int DESALGO_API TrippleDES(unsigned char* input, unsigned char* key, unsigned char* output, int mode);
// Single DES of one 8-byte block with an 8-byte key; mode 1 = encrypt, 0 = decrypt.
int DESALGO_API SingleDES(unsigned char* input, unsigned char* key, unsigned char* output, int mode);
// Writes the 4-byte MAC of `length` bytes of `data`: padded with 80 00..,
// CBC from the start value (`iv` when ivFlag is 1, else zeros), first 4
// bytes of the last block. keyKind 1: 8-byte key; 2: 16-byte key, applied
// as single DES under the left half for every block and a final
// triple-DES step on the last one (ISO 9797-1 MAC algorithm 3).
int DESALGO_API GetMAC(unsigned char* mac, unsigned char* key, int keyKind, unsigned char* data, int length,
                       int ivFlag, unsigned char* iv);

#ifdef __cplusplus
}
#endif
