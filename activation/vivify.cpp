// The Vivify library: one triple-DES encryption through DesAlgo.
#include "activation/vivify.h"

#include <cstring>

#include "activation/activation_key.h"
#include "cardcore/desalgo.h"

extern "C" int VIVIFY_API Vivify(unsigned char* input, unsigned char* output) {
    // A success here would leave the caller with whatever its buffer held.
    if (input == nullptr || output == nullptr) return kActivationNullPointer;
    unsigned char key[16];
    // A code under another key than the configured one would be a wrong
    // result reported as success: a malformed setting is an error instead.
    const int rc = BuildActivationKey(key);
    if (rc != 0) return rc;
    // Copy first: output may be the input buffer.
    unsigned char block[8];
    std::memcpy(block, input, sizeof block);
    unsigned char result[8];
    TrippleDES(block, key, result, 1);
    std::memcpy(output, result, sizeof result);
    return 0;
}
