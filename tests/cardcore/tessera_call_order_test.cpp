// Tessera's PSAM operations give the same result whatever ran before them.
// Each is run first on a fresh simulated reader with an issued card, then on
// another fresh reader after each other operation, refused ones included: a
// debit over the balance or with a wrong PIN, a failed authentication, the
// SAM identity (which resets the PSAM), the multi-use card served from
// another contact slot, raw commands that leave either card in another file.
// What a call changes for good on a card (its keys, its files, a PIN's tries)
// may change a later result; after such a call the later result must be the
// one it gives after the same call and a fresh start of the reader session.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cardcore/iso_commands.h"
#include "cardcore/reader_session.h"
#include "cardcore/tessera.h"
#include "platform/fake_clock.h"
#include "sim/cardsim/cardsim_control.h"
#include "sim/cardsim/world.h"
#include "tests/cardcore/tessera_session.h"
#include "tests/support/scoped_env.h"

namespace {

using card_test::kPsam;
using testing_support::ScopedEnv;

constexpr int kMultiUseSlot = 12;  // a multi-use card served beside the PSAM
constexpr int32_t kAdf1 = 0xADF1;
constexpr int32_t kAdf2 = 0xADF2;
constexpr int32_t kDf03 = 0xDF03;

unsigned char gIdentity[8] = {'1', '0', '0', '0', '0', '0', '0', '1'};
unsigned char gOtherIdentity[8] = {'2', '0', '0', '0', '0', '0', '0', '2'};

std::string Code(int32_t result) { return std::to_string(result); }

// What a management program does at start, and after a card was presented
// again: both cards powered, the PSAM's purse application selected.
void StartSession(TesseraHandle handle) {
    SetPSAMSlot(handle, kPsam);
    card_test::PowerUpCardAndPsam(handle);
}

// The multi-use operations work on the card in the PSAM slot: a program
// that keeps the multi-use card in another slot names that slot for them.
template <typename Fn>
std::string InMultiUseSlot(TesseraHandle handle, Fn fn) {
    SetPSAMSlot(handle, kMultiUseSlot);
    const std::string result = fn();
    SetPSAMSlot(handle, kPsam);
    return result;
}

std::string SamId(TesseraHandle h) {
    char number[16] = {}, code[4] = {};
    const int32_t result = GetSAMCardID(h, number, code);
    return Code(result) + " " + number + " " + code;
}

std::string MultiUseInfo(TesseraHandle h, const char* pin) {
    return InMultiUseSlot(h, [&] {
        char first[16] = {}, second[16] = {};
        int32_t count = -1;
        const int32_t result = GetMuCardInfo(h, const_cast<char*>(pin), first, second, &count);
        return Code(result) + " " + first + " " + second + " " + std::to_string(count);
    });
}

struct Operation {
    const char* name;
    std::function<std::string(TesseraHandle)> run;
    // Its result on a fresh reader, per card type (1, 2); null: not checked
    // on that card type (type 2 where it changes what the PSAM is asked).
    // Operations without any are only run before others.
    const char* first[2];
    // Changes what a card holds for good (keys, files, a PIN's tries).
    bool lasting = false;
};

// The PSAM operations with their results, then the other operations.
const std::vector<Operation>& Operations() {
    static const std::vector<Operation> operations = {
        {"CardAuthentication", [](TesseraHandle h) { return Code(CardAuthentication(h, kAdf1, gIdentity)); },
         {"0", "0"}},
        {"CardAuthentication of ADF2", [](TesseraHandle h) { return Code(CardAuthentication(h, kAdf2, gIdentity)); },
         {"0", nullptr}},
        {"CardAuthentication with another card's identity (refused)",
         [](TesseraHandle h) { return Code(CardAuthentication(h, kAdf1, gOtherIdentity)); }, {"-2", nullptr}},
        {"CreditBalance", [](TesseraHandle h) { return Code(CreditBalance(h, kAdf1, 100, gIdentity)); }, {"0", nullptr}},
        {"CreditBalance_ED", [](TesseraHandle h) { return Code(CreditBalance_ED(h, kAdf2, 100, gIdentity)); },
         {"0", nullptr}},
        {"DebitBalance", [](TesseraHandle h) { return Code(DebitBalance(h, kAdf1, 10, gIdentity)); }, {"0", nullptr}},
        {"DebitBalance_ED", [](TesseraHandle h) { return Code(DebitBalance_ED(h, kAdf2, 10, gIdentity)); },
         {"0", nullptr}},
        {"DebitBalance over the balance (refused, the PSAM left in its MF)",
         [](TesseraHandle h) { return Code(DebitBalance(h, kAdf1, 1000000, gIdentity)); }, {"37889", nullptr}},
        // The card's DF keys are the derived ones now: the write of the first
        // exported key is refused (6988).
        {"LoadKey ADF1", [](TesseraHandle h) { return Code(LoadKey(h, kAdf1, gIdentity)); }, {"27016", "27016"}},
        {"LoadKey_LSK ADF2", [](TesseraHandle h) { return Code(LoadKey_LSK(h, kAdf2, gIdentity)); },
         {nullptr, "27016"}},
        // The initial keys back, then the derived ones: the card as it was.
        {"LoadInitKey then LoadKey, ADF1",
         [](TesseraHandle h) {
             const int32_t init = LoadInitKey(h, kAdf1, gIdentity);
             return Code(init) + " " + Code(LoadKey(h, kAdf1, gIdentity));
         },
         {"0 0", "0 0"}},
        {"LoadInitKey ADF1", [](TesseraHandle h) { return Code(LoadInitKey(h, kAdf1, gIdentity)); }, {"0", "0"},
         true},
        {"LoadInitKey DF03", [](TesseraHandle h) { return Code(LoadInitKey(h, kDf03, gIdentity)); }, {"0", "0"},
         true},
        {"EraseFile (the PSAM computes the erase MAC)",
         [](TesseraHandle h) { return Code(EraseFile(h, gIdentity)); }, {"0", "0"}, true},
        {"GetSAMCardID (resets the PSAM)", SamId, {"0 5678901 01", nullptr}},
        {"GetMuCardInfo in another slot",
         [](TesseraHandle h) { return MultiUseInfo(h, "12345678"); },
         {"0 12345678 8765432 5", nullptr}},
        {"MuCardSetCount in another slot",
         [](TesseraHandle h) {
             return InMultiUseSlot(h, [&] { return Code(MuCardSetCount(h, const_cast<char*>("12345678"), 5)); });
         },
         {"0", nullptr}},

        // Only run before the others.
        {"GetMuCardInfo with a wrong PIN in another slot",
         [](TesseraHandle h) { return MultiUseInfo(h, "11111111"); }, {}, true},
        {"DebitBalance with a wrong PIN (refused)",
         [](TesseraHandle h) {
             ScopedEnv pin("TESSERA_PIN", "1234");
             return Code(DebitBalance(h, kAdf1, 10, gIdentity));
         },
         {}, true},
        {"DebitBalance with another card's identity (MAC1 refused)",
         [](TesseraHandle h) { return Code(DebitBalance(h, kAdf1, 10, gOtherIdentity)); }, {}},
        {"CreditBalance with another card's identity (MAC2 refused)",
         [](TesseraHandle h) { return Code(CreditBalance(h, kAdf1, 10, gOtherIdentity)); }, {}},
        {"CardAuthentication of an application the card lacks",
         [](TesseraHandle h) { return Code(CardAuthentication(h, 0xADF3, gIdentity)); }, {}},
        {"GetSAMCardID of the key-loading SAM",
         [](TesseraHandle h) {
             SetPSAMSlot(h, 14);
             const std::string result = SamId(h);
             SetPSAMSlot(h, kPsam);
             return result;
         },
         {}},
        {"GetBalance",
         [](TesseraHandle h) {
             int32_t balance = 0;
             return Code(GetBalance(h, kAdf1, &balance));
         },
         {}},
        {"GetCardType",
         [](TesseraHandle h) {
             int32_t type = 0;
             return Code(GetCardType(h, &type));
         },
         {}},
        {"ReadPublicInfoVar (powers the card again)",
         [](TesseraHandle h) {
             char text[6][64] = {};
             return Code(ReadPublicInfoVar(h, text[0], text[1], text[2], text[3], text[4], text[5]));
         },
         {}},
        {"PersonFile on an issued card (refused)", [](TesseraHandle h) { return Code(PersonFile(h)); }, {}},
        {"ExecuteCmd selecting the PSAM's MF",
         [](TesseraHandle h) {
             char reply[64];
             uint32_t length = 0;
             return Code(ExecuteCmd(h, kPsam, "00A40000023F00", 0, reply, &length));
         },
         {}},
        {"ExecuteCmd selecting the card's DF03",
         [](TesseraHandle h) {
             char reply[64];
             uint32_t length = 0;
             return Code(ExecuteCmd(h, 1, "00A4000002DF03", 0, reply, &length));
         },
         {}},
    };
    return operations;
}

class TesseraCallOrderTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock.SetWallSeconds(1363931935);  // 2013-03-22 05:58:55
        tessera::SetClock(&clock);
    }
    void TearDown() override {
        iDOpenPort(100, 1);
        SetPSAMSlot(0, 0);
        tessera::SetClock(nullptr);
    }

    // The files of a card of `cardType` personalised with its keys and some
    // value in both purses; issued once, copied for each fresh reader.
    const cardsim::File& IssuedCard(int cardType) {
        std::unique_ptr<cardsim::File>& issued = issuedCards[cardType - 1];
        if (!issued) {
            cardsim_reset_world();
            EXPECT_EQ(cardsim_use_user_card(cardType), 0);
            const TesseraHandle handle = iDOpenPort(100, 1);
            StartSession(handle);
            EXPECT_EQ(PersonFile(handle), 0);
            for (int32_t fid : {kAdf1, kAdf2, kDf03}) EXPECT_EQ(LoadKey(handle, fid, gIdentity), 0);
            EXPECT_EQ(CreditBalance(handle, kAdf1, 1000, gIdentity), 0);
            EXPECT_EQ(CreditBalance_ED(handle, kAdf2, 1000, gIdentity), 0);
            issued = cardsim::CopyTree(*cardsim::TheWorld().reader.Card(CARDSIM_FIELD)->Mf());
        }
        return *issued;
    }

    // A fresh reader with the issued card in the field, the multi-use card
    // in its own slot, the session just started.
    TesseraHandle FreshReader(int cardType) {
        const cardsim::File& issued = IssuedCard(cardType);
        cardsim_reset_world();
        EXPECT_EQ(cardsim_use_user_card(cardType), 0);
        cardsim::TheWorld().reader.Card(CARDSIM_FIELD)->SetMf(cardsim::CopyTree(issued));
        EXPECT_EQ(cardsim_insert_multi_use_card(kMultiUseSlot), 0);
        const TesseraHandle handle = iDOpenPort(100, 1);
        EXPECT_GT(handle, 0);
        StartSession(handle);
        return handle;
    }

    // `checked` on a fresh reader after `before` (none: null); `restart`
    // starts the session again between the two.
    std::string Run(int cardType, const Operation* before, const Operation& checked, bool restart) {
        const TesseraHandle handle = FreshReader(cardType);
        if (before != nullptr) before->run(handle);
        if (restart) StartSession(handle);
        return checked.run(handle);
    }

    platform::FakeClock clock;
    std::unique_ptr<cardsim::File> issuedCards[2];
};

TEST_F(TesseraCallOrderTest, PsamOperationsDoNotDependOnTheCallBefore) {
    for (int cardType : {1, 2}) {
        for (const Operation& checked : Operations()) {
            const char* expected = checked.first[cardType - 1];
            if (expected == nullptr) continue;
            SCOPED_TRACE(std::string(checked.name) + ", card type " + std::to_string(cardType));
            const std::string first = Run(cardType, nullptr, checked, false);
            EXPECT_EQ(first, expected);
            for (const Operation& before : Operations()) {
                const std::string after = Run(cardType, &before, checked, false);
                const std::string reference = before.lasting ? Run(cardType, &before, checked, true) : first;
                EXPECT_EQ(after, reference) << "after " << before.name;
            }
        }
    }
}

}  // namespace
