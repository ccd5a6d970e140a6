// Console check of Vivify.dll, and through it DesAlgo.dll, run under Wine:
//   vivify_check [--set VALUE] [EXPECTED]
// Prints Vivify's result and the activation code of 01 23 45 67 89 AB CD EF
// in upper-case hex. --set first sets VIVIFY_ACTIVATION_KEY with
// SetEnvironmentVariableA: after start-up, so the C runtime's copy of the
// environment does not have it and only a read of the live one sees it.
// EXPECTED is the code, or -18 when the setting must be refused; exits 1
// unless Vivify gives that. A code must also come back with the input
// unchanged and from a call with one buffer for input and output; a refusal
// must leave both buffers as they were. A null input or output gives -44
// whatever the setting.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "activation/vivify.h"

namespace {

const unsigned char kFixed[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};

std::string Hex(const unsigned char* data) {
    char hex[17];
    for (int i = 0; i < 8; ++i) std::snprintf(hex + 2 * i, 3, "%02X", data[i]);
    return hex;
}

bool CheckCode(int rc, const unsigned char* input, const unsigned char* code, const std::string& expected) {
    unsigned char same[8];
    std::memcpy(same, kFixed, sizeof same);
    const int sameRc = Vivify(same, same);
    return rc == 0 && Hex(code) == expected && std::memcmp(input, kFixed, 8) == 0 && sameRc == 0 &&
           std::memcmp(same, code, 8) == 0;
}

bool CheckRefused(int rc, const unsigned char* input, const unsigned char* code) {
    const unsigned char untouched[8] = {0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A};
    unsigned char same[8];
    std::memcpy(same, kFixed, sizeof same);
    const int sameRc = Vivify(same, same);
    return rc == -18 && std::memcmp(code, untouched, 8) == 0 && std::memcmp(input, kFixed, 8) == 0 &&
           sameRc == -18 && std::memcmp(same, kFixed, 8) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    int next = 1;
    if (argc > 2 && std::strcmp(argv[1], "--set") == 0) {
        SetEnvironmentVariableA("VIVIFY_ACTIVATION_KEY", argv[2]);
        next = 3;
    }
    unsigned char input[8];
    unsigned char code[8];
    std::memcpy(input, kFixed, sizeof input);
    std::memset(code, 0x5A, sizeof code);
    const int rc = Vivify(input, code);
    std::printf("%d %s\n", rc, Hex(code).c_str());
    if (next >= argc) return 0;

    const std::string expected = argv[next];
    bool ok = expected == "-18" ? CheckRefused(rc, input, code) : CheckCode(rc, input, code, expected);
    unsigned char untouched[8];
    std::memcpy(untouched, code, sizeof untouched);
    if (Vivify(nullptr, code) != -44 || Vivify(input, nullptr) != -44 || std::memcmp(code, untouched, 8) != 0) {
        std::printf("FAIL: a null pointer must give -44 and write nothing\n");
        ok = false;
    }
    if (!ok) std::printf("FAIL: expected %s\n", expected.c_str());
    return ok ? 0 : 1;
}
