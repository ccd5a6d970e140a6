// A management program's use of Kestrel.dll under Wine, against the
// simulated reader (dcrf32.dll, whose control functions place the cards):
// open the reader, recognise a delivered card, issue it, write and read its
// records, move money, recognise it again; then issue and read a
// configuration card. Failures are read with GetLastError.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "cardmgmt/kestrel.h"
#include "sim/cardsim/cardsim_control.h"
#include "tests/wine/check.h"

namespace {

constexpr int32_t kAdf1 = 0xADF1;
constexpr int32_t kAdf2 = 0xADF2;
constexpr int32_t kDf03 = 0xDF03;

// The card in the field is "10000001": marker '1' and this user ID.
unsigned char gUserId[7] = {'0', '0', '0', '0', '0', '0', '1'};

void IssueUserCard(KestrelHandle reader) {
    unsigned char cardUser[7] = {}, appUser[7] = {}, state = 0;
    CHECK(CardPowerOn(reader, cardUser, appUser, &state) == 0);
    CHECK(state == 3);  // no file system yet

    CHECK(SetUserID(0, gUserId) == 0);
    CHECK(EraseCard(reader) == 0);
    CHECK(BasedFile(reader) == 0);
    for (int32_t fid : {kAdf1, kAdf2, kDf03}) CHECK(InstallKey(reader, fid) == 0);

    unsigned char basic[72] = {};
    std::memcpy(basic + 1, gUserId, 7);
    CHECK(WriteBasicInfo(reader, basic) == 0);
    CHECK(basic[0] == '1');
    CHECK(SetAppNo(0, 1) == 0);
    unsigned char owner[224] = {};
    std::memcpy(owner + 1, "0000042", 7);  // barback ID "000" of this site, then the user
    CHECK(WriteOwnerInfo(reader, owner) == 0);

    unsigned char back[224] = {};
    CHECK(ReadOwnerInfo(reader, back) == 0);
    CHECK(std::memcmp(back, owner, sizeof owner) == 0);
    unsigned char userId[7] = {};
    CHECK(ReadUserID(reader, userId) == 0);
    CHECK(std::memcmp(userId, "0000042", 7) == 0);
}

void RecogniseAndPay(KestrelHandle reader) {
    unsigned char cardUser[7] = {}, appUser[7] = {}, state = 0;
    CHECK(CardPowerOn(reader, cardUser, appUser, &state) == 0);
    CHECK(state == 1);  // ADF1 carries this site's barback ID and authenticated
    CHECK(std::memcmp(cardUser, gUserId, 7) == 0);

    CHECK(SetAppNo(0, 1) == 0);
    CHECK(UpdateAccntBalance(reader, 10000) == 0);
    CHECK(UpdateAccntBalance(reader, -1234) == 0);
    int32_t balance = -1;
    CHECK(ReadAccntBalance(reader, &balance) == 0);
    CHECK(balance == 8766);
    // Over the balance: 1, and no code of Kestrel's own (Tessera failed).
    SetLastError(0);
    CHECK(UpdateAccntBalance(reader, -9000) == 1);
    CHECK(GetLastError() == 0);
    CHECK(ReadAccntBalance(reader, &balance) == 0);
    CHECK(balance == 8766);

    // Kestrel's own refusals leave their codes.
    CHECK(SetAppNo(0, 3) == 1);
    CHECK(GetLastError() == KESTREL_BAD_APPLICATION);
    unsigned char response[KESTREL_RESPONSE_BYTES] = {};
    int32_t responseLength = 0;
    unsigned char challenge[] = {0x00, 0x84, 0x00, 0x00, 0x04};
    CHECK(RunAPDU(reader, 2, challenge, sizeof challenge, response, &responseLength) == 1);
    CHECK(GetLastError() == KESTREL_BAD_CHANNEL);
    CHECK(RunAPDU(reader, 1, challenge, sizeof challenge, response, &responseLength) == 0);
    CHECK(responseLength == 6);
    // Values the reader library cannot carry never reach it.
    const int apdus = cardsim_apdu_count();
    const int beeps = cardsim_beep_count();
    CHECK(RunAPDU(reader, 1, challenge, -1, response, &responseLength) == 1);
    CHECK(GetLastError() == KESTREL_BAD_ARGUMENT);
    CHECK(DevBeep(reader, 70000) == 1);
    CHECK(GetLastError() == KESTREL_BAD_ARGUMENT);
    CHECK(cardsim_apdu_count() == apdus && cardsim_beep_count() == beeps);
}

void ConfigurationCard(KestrelHandle reader) {
    CHECK(cardsim_use_user_card(2) == 0);  // a blank card of type 2
    CHECK(CardPowerOn_NoCheck(reader) == 0);
    unsigned char id[7] = {'C', 'F', 'G', '0', '0', '0', '7'};
    CHECK(SetConfigureCardID(0, id, 11) == 0);
    // A user-card operation now refuses the configuration identity.
    CHECK(EraseCard(reader) == 1);
    CHECK(GetLastError() == KESTREL_WRONG_CARD_CLASS);

    CHECK(ConfigureCardErase(reader) == 0);
    CHECK(ConfigureCardBasedFile(reader, 11) == 0);
    for (int32_t fid : {kAdf1, kDf03}) CHECK(ConfigureCardInstallKey(reader, fid) == 0);
    CHECK(WriteConfigureCardID(reader, id, 11) == 0);
    // Mode 2 with two entries: the count, 4 bytes each, one more byte.
    unsigned char list[2 + 8 + 1] = {0x00, 0x02, 1, 2, 3, 4, 5, 6, 7, 8, 0x55};
    CHECK(WriteConfigureInfo(reader, list, 11, 2) == 0);

    unsigned char readId[7] = {};
    int32_t kind = 0, mode = -1;
    CHECK(ReadConfigureCardID(reader, readId, &kind) == 0);
    CHECK(kind == 11);
    CHECK(std::memcmp(readId, id, 7) == 0);
    unsigned char readList[64] = {};
    CHECK(ReadConfigureInfo(reader, readList, &kind, &mode) == 0);
    CHECK(kind == 11 && mode == 2);
    CHECK(std::memcmp(readList + 2, list + 2, 9) == 0);
}

}  // namespace

int main() {
    // Before OpenReader the reader is not enabled.
    unsigned char response[64] = {};
    int32_t responseLength = 0;
    unsigned char select[] = {0x00, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x00};
    CHECK(RunAPDU(0, 1, select, sizeof select, response, &responseLength) == 1);
    CHECK(GetLastError() == KESTREL_READER_DISABLED);

    unsigned char barback[3] = {'0', '0', '0'};
    const KestrelHandle reader = OpenReader(0, 1, barback, 1);
    CHECK(reader != 0);
    int32_t cardType = 0;
    CHECK(ReadCardType(reader, &cardType) == 0);
    CHECK(cardType == 1);

    IssueUserCard(reader);
    RecogniseAndPay(reader);
    ConfigurationCard(reader);
    CHECK(CloseReader(reader) == 0);

    std::printf(wine_check::failures ? "Kestrel checks FAILED\n" : "Kestrel checks passed\n");
    return wine_check::failures ? 1 : 0;
}
