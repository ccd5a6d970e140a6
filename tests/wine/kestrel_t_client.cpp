// A site program's use of KestrelT.dll under Wine: it loads the library by
// name (trf32.dll beside it) and finds the exports by their undecorated
// names, as a host that declares them itself would. Against the simulated
// reader (dcrf32.dll, whose control functions place the cards): card type,
// card ID, holder name in GBK and user ID of a presented card, the refusals,
// another card and no card.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "cardmgmt_t/kestrel_t.h"
#include "sim/cardsim/cardsim_control.h"
#include "tests/wine/check.h"

namespace {

// The exports, by name.
struct KestrelT {
    decltype(&OpenReader) openReader;
    decltype(&CloseReader) closeReader;
    decltype(&DevBeep) devBeep;
    decltype(&SetAppNo) setAppNo;
    decltype(&ReadCardType) readCardType;
    decltype(&ReadCardID) readCardId;
    decltype(&ReadPersonName) readPersonName;
    decltype(&ReadUserID) readUserId;
};

template <typename Function>
bool Find(HMODULE module, const char* name, Function& function) {
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    if (function == nullptr) std::printf("FAIL KestrelT.dll has no %s\n", name);
    return function != nullptr;
}

bool Load(KestrelT& k) {
    HMODULE module = LoadLibraryA("KestrelT.dll");
    if (module == nullptr) {
        std::printf("FAIL KestrelT.dll does not load (error %lu)\n", GetLastError());
        return false;
    }
    return Find(module, "OpenReader", k.openReader) & Find(module, "CloseReader", k.closeReader) &
           Find(module, "DevBeep", k.devBeep) & Find(module, "SetAppNo", k.setAppNo) &
           Find(module, "ReadCardType", k.readCardType) & Find(module, "ReadCardID", k.readCardId) &
           Find(module, "ReadPersonName", k.readPersonName) & Find(module, "ReadUserID", k.readUserId);
}

// A personalised card of type 1: card number "0000654321", holder name
// "李四" in GBK (C0 EE CB C4), user ID "0000042" in ADF1; no ADF2.
const char kIssuedCard[] =
    "card field\n"
    "df 3F00 name=315041592E5359532E4444463031\n"
    "ef 3F00/EF06 kind=binary size=121 data=30303030363534333231" "01" "20240101" "20440101" "00654321" "0001"
    "00000000000000000000000000000000000000000000000000000000000000000000"
    "C0EECBC4\n"
    "df 3F00/DF03\n"
    "df 3F00/DF03/ADF1\n"
    "ef 3F00/DF03/ADF1/EF15 kind=binary size=224 data=3130303030303432\n";

void PrintHex(const char* what, const unsigned char* bytes, size_t n) {
    std::printf("%s:", what);
    for (size_t i = 0; i < n; ++i) std::printf(" %02X", bytes[i]);
    std::printf("\n");
}

// The holder name's 30 bytes, GBK up to the first zero, as UTF-16.
int NameToWide(const unsigned char* name, wchar_t* wide, int capacity) {
    const int n = static_cast<int>(strnlen(reinterpret_cast<const char*>(name), 30));
    return MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(name), n, wide, capacity);
}

void ReadIssuedCard(const KestrelT& k, KestrelTHandle reader) {
    CHECK(cardsim_load_state_text(kIssuedCard) == 0);

    int32_t type = 0;
    CHECK(k.readCardType(reader, &type) == 0);
    CHECK(type == 1);
    std::printf("card type: %d\n", type);

    unsigned char cardId[KESTRELT_CARD_ID_BYTES] = {};
    CHECK(k.readCardId(reader, cardId) == 0);
    const unsigned char expectedId[KESTRELT_CARD_ID_BYTES] = {'0',  '0',  '6',  '5',  '4',  '3',  '2',
                                                               '1',  0x01, 0x20, 0x24, 0x01, 0x01, 0x20,
                                                               0x44, 0x01, 0x01, 0x00, 0x90, 0x00};
    CHECK(std::memcmp(cardId, expectedId, sizeof expectedId) == 0);
    PrintHex("card ID", cardId, sizeof cardId);

    unsigned char name[KESTRELT_PERSON_NAME_BYTES] = {};
    CHECK(k.readPersonName(reader, name) == 0);
    CHECK(std::memcmp(name, "\xC0\xEE\xCB\xC4", 4) == 0);
    CHECK(name[30] == 0x90 && name[31] == 0x00);
    wchar_t wide[16] = {};
    CHECK(NameToWide(name, wide, 16) == 2);
    CHECK(wide[0] == 0x674E && wide[1] == 0x56DB);  // 李四
    PrintHex("holder name (GBK)", name, 4);
    std::printf("holder name: U+%04X U+%04X\n", static_cast<unsigned>(wide[0]), static_cast<unsigned>(wide[1]));

    // No application chosen yet: 1, nothing sent, the buffer as it was.
    unsigned char userId[KESTRELT_USER_ID_BYTES];
    std::memset(userId, 0xEE, sizeof userId);
    const int commands = cardsim_apdu_count();
    CHECK(k.readUserId(reader, userId) == 1);
    CHECK(cardsim_apdu_count() == commands);
    CHECK(userId[0] == 0xEE && userId[8] == 0xEE);

    CHECK(k.setAppNo(0, 1) == 0);
    CHECK(k.readUserId(reader, userId) == 0);
    CHECK(std::memcmp(userId, "0000042\x90\x00", 9) == 0);
    std::printf("user ID: %.7s\n", reinterpret_cast<const char*>(userId));

    // ADF2 is missing: 1 and the buffer as it was.
    CHECK(k.setAppNo(0, 2) == 0);
    CHECK(k.setAppNo(0, 3) == 1);
    std::memset(userId, 0xEE, sizeof userId);
    CHECK(k.readUserId(reader, userId) == 1);
    CHECK(userId[0] == 0xEE && userId[8] == 0xEE);
}

void OtherCards(const KestrelT& k, KestrelTHandle reader) {
    // The standard card: the holder name "张三".
    CHECK(cardsim_use_user_card(1) == 0);
    unsigned char name[KESTRELT_PERSON_NAME_BYTES] = {};
    CHECK(k.readPersonName(reader, name) == 0);
    wchar_t wide[16] = {};
    CHECK(NameToWide(name, wide, 16) == 2);
    CHECK(wide[0] == 0x5F20 && wide[1] == 0x4E09);
    std::printf("standard card's holder name: U+%04X U+%04X\n", static_cast<unsigned>(wide[0]),
                static_cast<unsigned>(wide[1]));

    // A type 2 card has no EF06.
    CHECK(cardsim_use_user_card(3) == 0);
    int32_t type = 0;
    CHECK(k.readCardType(reader, &type) == 0);
    CHECK(type == 2);
    unsigned char cardId[KESTRELT_CARD_ID_BYTES] = {};
    CHECK(k.readCardId(reader, cardId) == 1);

    CHECK(cardsim_remove_card(CARDSIM_FIELD) == 0);
    type = 7;
    CHECK(k.readCardType(reader, &type) == 1);
    CHECK(type == 0);
    CHECK(k.readPersonName(reader, name) == 1);
}

}  // namespace

int main() {
    KestrelT k{};
    if (!Load(k)) return 1;
    cardsim_reset_world();

    const KestrelTHandle reader = k.openReader(5, 9);
    CHECK(reader > 0);
    CHECK(cardsim_last_init_port() == 100);
    CHECK(cardsim_last_init_baud() == 0);
    int t = 0, f = 0;

    ReadIssuedCard(k, reader);
    CHECK(cardsim_last_link_parameters(&t, &f) == 0);
    CHECK(t == 7 && f == 56);
    OtherCards(k, reader);

    CHECK(k.devBeep(reader, 20) == 0);
    CHECK(cardsim_beep_duration(0) == 20);
    CHECK(k.devBeep(reader, 70000) == 1);  // dc_beep takes 16 bits: refused, not cut
    CHECK(cardsim_beep_count() == 1);
    CHECK(k.closeReader(reader) == 0);
    CHECK(k.closeReader(reader) < 0);  // trf32's failures are negative

    std::printf(wine_check::failures ? "KestrelT checks FAILED\n" : "KestrelT checks passed\n");
    return wine_check::failures ? 1 : 0;
}
