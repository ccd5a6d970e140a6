// Vivify: the card activation code. The one export, Vivify, turns 8 input
// bytes into an 8-byte activation code by one two-key triple-DES encryption
// (DesAlgo's TrippleDES, mode 1) under the activation key.
//
// Setting: the activation key is 16 printable ASCII characters whose bytes
// form the 16-byte key (K1 = first 8, K2 = last 8). Each call reads the
// setting VIVIFY_ACTIVATION_KEY: the environment variable, then on Windows
// the string value of that name under HKLM\SOFTWARE\YKT. Absent: the
// built-in "YKT-Vivify-Key16" applies, built on the stack at run time from
// byte constants (it is not stored as one string). Present, it must be
// exactly 16 printable characters (0x20..0x7E); anything else is an error,
// never a silent return to the built-in key.
#pragma once

#include "platform/stdcall.h"

#define VIVIFY_API YKT_STDCALL

#ifdef __cplusplus
extern "C" {
#endif

// Writes the activation code of input[0..7] to output[0..7]; the two may be
// the same buffer, and the input is not changed. Returns 0; -44 when input
// or output is null; -18 when the setting is malformed. On a failure
// nothing is written.
int VIVIFY_API Vivify(unsigned char* input, unsigned char* output);

#ifdef __cplusplus
}
#endif
