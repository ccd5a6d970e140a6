// A Windows client of Tessera.dll bound by ordinal, against the simulated
// reader (dcrf32.dll): opens the reader, activates the card, exchanges an
// APDU, probes the card type, sets the PSAM slot; then issues the card
// (personalise, load keys), credits, debits, reads the balance and
// authenticates it; closes.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "cardcore/dcrf32.h"
#include "cardcore/tessera.h"
#include "tests/wine/check.h"

namespace {

// The PSAM in slot 13 powered, with its purse application selected.
bool PowerPsam(int32_t handle) {
    unsigned char length = 0;
    unsigned char atr[64] = {};
    if (dc_setcpu(handle, 13) != 0 || dc_cpureset(handle, &length, atr) != 0) return false;
    unsigned char select[] = {0x00, 0xA4, 0x00, 0x00, 0x02, 0xDF, 0x01};
    unsigned char reply[256] = {};
    unsigned char replyLength = 0;
    return dc_cpuapdu(handle, sizeof select, select, &replyLength, reply) == 0 && replyLength >= 2 &&
           reply[replyLength - 2] == 0x90;
}

void PurseFlow(int32_t handle) {
    CHECK(SetPSAMSlot(handle, 13) == 0);
    CHECK(PowerPsam(handle));
    unsigned char identity[8] = {'1', '0', '0', '0', '0', '0', '0', '1'};
    CHECK(PersonFile(handle) == 0);
    CHECK(LoadKey(handle, 0xADF1, identity) == 0);
    CHECK(LoadKey(handle, 0xDF03, identity) == 0);
    CHECK(CreditBalance(handle, 0xADF1, 10000, identity) == 0);
    CHECK(DebitBalance(handle, 0xADF1, 1234, identity) == 0);
    int32_t balance = -1;
    CHECK(GetBalance(handle, 0xADF1, &balance) == 0);
    CHECK(balance == 8766);
    CHECK(CardAuthentication(handle, 0xADF1, identity) == 0);
    unsigned char other[8] = {'2', '0', '0', '0', '0', '0', '0', '2'};
    CHECK(CardAuthentication(handle, 0xADF1, other) == -2);
    char number[16] = {};
    CHECK(GetCardNO(handle, number) == 0);
    CHECK(std::strcmp(number, "0000123456") == 0);
}

}  // namespace

int main() {
    const int32_t handle = iDOpenPort(100, 1);
    CHECK(handle > 0);

    unsigned char answer[32] = {};
    CHECK(dc_reset(handle, 1) == 0);
    CHECK(dc_request_b(handle, 0, 0, 0, answer) == 0);
    CHECK(dc_attrib(handle, answer + 1, 0) == 0);

    char reply[2048] = {};
    uint32_t replyLength = 0;
    CHECK(ExecuteCmd(handle, 1, "0084000004", 10, reply, &replyLength) == 0);
    CHECK(std::strlen(reply) == 12);
    CHECK(std::strcmp(reply + 8, "9000") == 0);
    CHECK(replyLength == 6);

    int32_t type = 0;
    CHECK(GetCardType(handle, &type) == 0);
    CHECK(type == 1);

    CHECK(SetPSAMSlot(handle, 0x10D) == 0);  // only the low 8 bits are kept
    unsigned char slot = 0;
    CHECK(GetPSAMSlot(handle, &slot) == 0);
    CHECK(slot == 0x0D);

    PurseFlow(handle);

    CHECK(iDClosePort(handle) == 0);
    // Inert after an open with mode 0: exchanges fail with -62, close does nothing.
    iDOpenPort(100, 0);
    CHECK(ExecuteCmd(handle, 1, "0084000004", 10, reply, &replyLength) == -62);
    CHECK(iDClosePort(handle) == 0);

    std::printf(wine_check::failures ? "Tessera checks FAILED\n" : "Tessera checks passed\n");
    return wine_check::failures ? 1 : 0;
}
