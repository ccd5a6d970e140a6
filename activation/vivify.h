// Vivify: the card activation code. The one export, Vivify, turns 8 input
// bytes into an 8-byte activation code by one two-key triple-DES encryption
// (DesAlgo's TrippleDES, mode 1) under the activation key.
//
// Setting: the activation key is 16 printable ASCII characters whose bytes
// form the 16-byte key (K1 = first 8, K2 = last 8). Each call reads the
// environment variable VIVIFY_ACTIVATION_KEY; when it holds exactly 16
// printable characters (0x20..0x7E) that is the key. Otherwise the default
// "YKT-Vivify-Key16" applies, built on the stack at run time from byte
// constants (it is not stored as one string).
#pragma once

#if defined(_WIN32)
#define VIVIFY_API __stdcall
#else
#define VIVIFY_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Writes the activation code of input[0..7] to output[0..7]; the two may be
// the same buffer, and the input is not changed. Always returns 0 (with a
// null pointer nothing is done).
int VIVIFY_API Vivify(unsigned char* input, unsigned char* output);

#ifdef __cplusplus
}
#endif
