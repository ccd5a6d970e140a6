// Console check of Vivify.dll, and through it DesAlgo.dll, run under Wine:
//   vivify_check [EXPECTED]
// Prints the activation code of 01 23 45 67 89 AB CD EF in upper-case hex.
// With EXPECTED, exits 1 unless the code equals it, the input is unchanged
// and a call with one buffer for input and output gives the same code.
#include <cstdio>
#include <cstring>

#include "activation/vivify.h"

int main(int argc, char** argv) {
    const unsigned char fixed[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    unsigned char input[8];
    unsigned char code[8] = {};
    std::memcpy(input, fixed, sizeof input);
    const int rc = Vivify(input, code);

    char hex[17];
    for (int i = 0; i < 8; ++i) std::snprintf(hex + 2 * i, 3, "%02X", code[i]);
    std::printf("%s\n", hex);
    if (argc < 2) return 0;

    unsigned char same[8];
    std::memcpy(same, fixed, sizeof same);
    Vivify(same, same);
    const bool ok = rc == 0 && std::strcmp(hex, argv[1]) == 0 && std::memcmp(input, fixed, 8) == 0 &&
                    std::memcmp(same, code, 8) == 0;
    if (!ok) std::printf("FAIL: expected %s\n", argv[1]);
    return ok ? 0 : 1;
}
