// A Windows client of Tessera.dll bound by ordinal, against the simulated
// reader (dcrf32.dll): opens the reader, activates the card, exchanges an
// APDU, probes the card type, sets the PSAM slot, closes.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "cardcore/dcrf32.h"
#include "cardcore/tessera.h"
#include "tests/wine/check.h"

namespace {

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

    // An export whose operation this build does not provide yet still answers.
    unsigned char diversification[8] = {'1', 0, 0, 0, 0, 0, 0, 1};
    CHECK(CardAuthentication(handle, 0xADF1, diversification) != 0);

    CHECK(iDClosePort(handle) == 0);
    // Inert after an open with mode 0: exchanges fail with -62, close does nothing.
    iDOpenPort(100, 0);
    CHECK(ExecuteCmd(handle, 1, "0084000004", 10, reply, &replyLength) == -62);
    CHECK(iDClosePort(handle) == 0);

    std::printf(wine_check::failures ? "Tessera checks FAILED\n" : "Tessera checks passed\n");
    return wine_check::failures ? 1 : 0;
}
