// Tessera's card operations end to end against the simulated reader: the
// user card's life (personalise, load keys, credit, debit, authenticate,
// erase), the information files, the multi-use card and the SAM identity,
// with the failures that must leave the card as it was.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cardcore/iso_commands.h"
#include "cardcore/keys.h"
#include "cardcore/reader_session.h"
#include "cardcore/secure.h"
#include "cardcore/tessera.h"
#include "sim/cardsim/cardsim_control.h"
#include "sim/cardsim/world.h"
#include "sim/desalgo/des_core.h"
#include "tests/cardcore/tessera_session.h"
#include "tests/support/card_apdu_log.h"
#include "tests/support/scoped_env.h"

namespace {

using Bytes = std::vector<uint8_t>;
using card_test::kPsam;
using testing_support::ScopedEnv;

constexpr int32_t kAdf1 = 0xADF1;
constexpr int32_t kAdf2 = 0xADF2;
constexpr int32_t kDf03 = 0xDF03;

using Apdu = card_test::LoggedApdu;
using card_test::ApduLog;
using card_test::Balance;
using card_test::Sent;

class TesseraOpsTest : public card_test::TesseraSessionTest {
protected:
    void Script(int slot, Bytes reply) { cardsim_script_reply(slot, reply.data(), static_cast<int>(reply.size())); }
    // Personalises the card in the field and loads every DF's keys.
    void Issue() {
        ASSERT_EQ(PersonFile(handle), 0);
        for (int32_t fid : {kAdf1, kAdf2, kDf03}) ASSERT_EQ(LoadKey(handle, fid, identity), 0) << std::hex << fid;
        cardsim_clear_logs();
    }

    unsigned char identity[8] = {'1', '0', '0', '0', '0', '0', '0', '1'};
    unsigned char otherIdentity[8] = {'2', '0', '0', '0', '0', '0', '0', '2'};
};

TEST_F(TesseraOpsTest, UserCardLifeOnBothCardTypes) {
    for (int kind : {1, 2}) {
        SCOPED_TRACE(kind);
        cardsim_use_user_card(kind);
        PowerUp();
        Issue();
        int32_t balance = -1;
        EXPECT_EQ(GetBalance(handle, kAdf1, &balance), 0);
        EXPECT_EQ(balance, 0);
        EXPECT_EQ(CreditBalance(handle, kAdf1, 10000, identity), 0);
        EXPECT_EQ(DebitBalance(handle, kAdf1, 1234, identity), 0);
        EXPECT_EQ(GetBalance(handle, kAdf1, &balance), 0);
        EXPECT_EQ(balance, 8766);
        // The deposit is a value of its own.
        EXPECT_EQ(CreditBalance_ED(handle, kAdf1, 500, identity), 0);
        EXPECT_EQ(DebitBalance_ED(handle, kAdf1, 200, identity), 0);
        EXPECT_EQ(GetBalance_ED(handle, kAdf1, &balance), 0);
        EXPECT_EQ(balance, 300);
        EXPECT_EQ(Balance("3F00/DF03/ADF1"), 8766);
        EXPECT_EQ(CardAuthentication(handle, kAdf1, identity), 0);
        EXPECT_EQ(CardAuthentication(handle, kAdf1, otherIdentity), -2);
    }
}

TEST_F(TesseraOpsTest, KeyLoadingRunsTheScriptOfTheDf) {
    ASSERT_EQ(PersonFile(handle), 0);
    cardsim_clear_logs();
    ASSERT_EQ(LoadKey(handle, kDf03, identity), 0);
    EXPECT_EQ(Sent({0x84, 0xD4, 0x00, 0x00, 0x24}).size(), 5u);
    cardsim_clear_logs();
    ASSERT_EQ(LoadKey(handle, kAdf1, identity), 0);
    const std::vector<Apdu> writes = Sent({0x84, 0xD4, 0x00, 0x00, 0x24});
    ASSERT_EQ(writes.size(), 9u);
    EXPECT_EQ(writes[0].command.size(), 41u);
    const std::vector<Apdu> exports = Sent({0x80, 0xF6, 0x24});
    ASSERT_EQ(exports.size(), 9u);
    EXPECT_EQ(exports.back().command[3], 0x10);
    // An application FID outside the scripts is refused before anything is sent.
    cardsim_clear_logs();
    EXPECT_EQ(LoadKey(handle, 0xADF3, identity), -50);
    EXPECT_EQ(LoadInitKey(handle, 0xADF3, identity), -50);
    EXPECT_EQ(cardsim_apdu_count(), 0);
}

TEST_F(TesseraOpsTest, InitKeysReplaceTheLoadedKeys) {
    Issue();
    ASSERT_EQ(LoadInitKey(handle, kDf03, identity), 0);
    ASSERT_EQ(LoadInitKey(handle, kAdf1, identity), 0);
    // DF03's master key (type 01) is TK1 again, the other keys TK3: the
    // derived keys no longer authenticate the card.
    cardsim::CpuCard* card = cardsim::TheWorld().reader.Card(CARDSIM_FIELD);
    cardsim::File* df03 = cardsim::FindPath(card->Mf(), {0x3F00, 0xDF03});
    ASSERT_NE(df03, nullptr);
    tessera::Key16 tk1{}, tk3{};
    tessera::CardKey(tessera::CardKeyName::TK1, tk1);
    tessera::CardKey(tessera::CardKeyName::TK3, tk3);
    const cardsim::Key* master = df03->FirstKey(cardsim::KeyUse::LineProtection);
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(master->value, Bytes(tk1.begin(), tk1.end()));
    const cardsim::Key* authentication = df03->FindKey(cardsim::KeyUse::ExternalAuth, 0x01);
    ASSERT_NE(authentication, nullptr);
    EXPECT_EQ(authentication->value, Bytes(tk3.begin(), tk3.end()));
    EXPECT_EQ(CardAuthentication(handle, kAdf1, identity), -2);
    // And the card can take its derived keys again.
    EXPECT_EQ(LoadKey(handle, kAdf1, identity), 0);
    EXPECT_EQ(CardAuthentication(handle, kAdf1, identity), 0);
}

TEST_F(TesseraOpsTest, PurseSendsTheAmountDateAndTime) {
    Issue();
    ASSERT_EQ(CreditBalance_ED(handle, kAdf2, 100, identity), 0);
    const std::vector<Apdu> initialize = Sent({0x80, 0x50, 0x00, 0x01, 0x0B});
    ASSERT_EQ(initialize.size(), 1u);
    EXPECT_EQ(Bytes(initialize[0].command.begin() + 6, initialize[0].command.begin() + 10),
              (Bytes{0x00, 0x00, 0x00, 0x64}));
    const std::vector<Apdu> credit = Sent({0x80, 0x52, 0x00, 0x00, 0x0B});
    ASSERT_EQ(credit.size(), 1u);
    EXPECT_EQ(Bytes(credit[0].command.begin() + 5, credit[0].command.begin() + 12),
              (Bytes{0x20, 0x13, 0x03, 0x22, 0x05, 0x58, 0x55}));
    cardsim_clear_logs();
    ASSERT_EQ(DebitBalance_ED(handle, kAdf2, 0, identity), 0);
    EXPECT_EQ(Sent({0x80, 0x50, 0x01, 0x01, 0x0B}).size(), 1u);
    const std::vector<Apdu> mac1 = Sent({0x80, 0x70, 0x00, 0x00, 0x1C});
    ASSERT_EQ(mac1.size(), 1u);
    EXPECT_EQ(mac1[0].command[5 + 10], 0x05);  // the deposit's purchase type
}

TEST_F(TesseraOpsTest, Mac2IsTheOneTheHostComputes) {
    Issue();
    ASSERT_EQ(CreditBalance(handle, kAdf1, 250, identity), 0);
    const Apdu initialize = Sent({0x80, 0x50, 0x00, 0x02})[0];
    const Apdu session = Sent({0x80, 0xFA, 0x00, 0x00, 0x08}).back();
    const Apdu credit = Sent({0x80, 0x52})[0];
    // MAC2 over amount, type 02, terminal number, date and time under the
    // session key the PSAM gave.
    Bytes data{0x00, 0x00, 0x00, 0xFA, 0x02};
    data.insert(data.end(), initialize.command.begin() + 10, initialize.command.begin() + 16);
    data.insert(data.end(), credit.command.begin() + 5, credit.command.begin() + 12);
    uint8_t mac[4];
    des::Mac(session.reply.data(), 8, nullptr, data.data(), data.size(), mac);
    EXPECT_EQ(Bytes(credit.command.begin() + 12, credit.command.begin() + 16), Bytes(mac, mac + 4));
}

TEST_F(TesseraOpsTest, RefusedTransactionsLeaveTheBalance) {
    Issue();
    ASSERT_EQ(CreditBalance(handle, kAdf1, 1000, identity), 0);
    cardsim_clear_logs();
    // Over the balance: the card's 9401 at INITIALIZE FOR PURCHASE, no MAC1 asked.
    EXPECT_EQ(DebitBalance(handle, kAdf1, 1001, identity), 0x9401);
    EXPECT_TRUE(Sent({0x80, 0x70}).empty());
    // Another card's keys: the card refuses MAC2 and MAC1.
    EXPECT_EQ(CreditBalance(handle, kAdf1, 1, otherIdentity), 0x9302);
    EXPECT_EQ(DebitBalance(handle, kAdf1, 1, otherIdentity), 0x9302);
    {
        ScopedEnv pin("TESSERA_PIN", "1234");
        EXPECT_EQ(CreditBalance(handle, kAdf1, 1, identity), 0x63C2);
    }
    EXPECT_EQ(Balance("3F00/DF03/ADF1"), 1000);
}

TEST_F(TesseraOpsTest, MalformedSettingsAreRefused) {
    Issue();
    struct Case {
        const char* name;
        const char* value;
        int32_t (*call)(TesseraHandle, unsigned char*);
    };
    const Case cases[] = {
        {"TESSERA_PIN", "91a8", [](TesseraHandle h, unsigned char* d) { return CreditBalance(h, kAdf1, 1, d); }},
        {"TESSERA_PIN", "123", [](TesseraHandle h, unsigned char* d) { return CardAuthentication(h, kAdf1, d); }},
        {"TESSERA_TK1", "3EB7", [](TesseraHandle h, unsigned char* d) { return LoadKey(h, kAdf1, d); }},
        {"TESSERA_TK2", "zz", [](TesseraHandle h, unsigned char* d) { return LoadKey_LSK(h, kAdf1, d); }},
        {"TESSERA_TK3", "", [](TesseraHandle h, unsigned char* d) { return LoadInitKey(h, kAdf1, d); }},
    };
    for (const Case& c : cases) {
        ScopedEnv setting(c.name, c.value);
        cardsim_clear_logs();
        EXPECT_EQ(c.call(handle, identity), -18) << c.name << "=" << c.value;
        // Never a PIN, a transaction or a key sent with a value other than the configured one.
        for (const Apdu& a : ApduLog()) {
            EXPECT_TRUE(a.command[1] != 0x20 && a.command[1] != 0x50 && a.command[1] != 0xD4) << c.name;
        }
    }
}

TEST_F(TesseraOpsTest, ShortRepliesAreRefused) {
    Issue();
    // The PSAM's key export cut short: nothing is written to the card.
    Script(kPsam, {0x90, 0x00});  // SELECT MF
    Script(kPsam, {0x84, 0xD4, 0x00, 0x11, 0x24, 0x01, 0x02, 0x90, 0x00});
    EXPECT_EQ(LoadKey(handle, kAdf1, identity), -62);
    EXPECT_TRUE(Sent({0x84, 0xD4}).empty());
    // A short INITIALIZE FOR LOAD proves nothing: authentication fails closed.
    Script(CARDSIM_FIELD, {0x90, 0x00});  // SELECT MF
    Script(CARDSIM_FIELD, {0x90, 0x00});  // SELECT DF03
    Script(CARDSIM_FIELD, {0x90, 0x00});  // SELECT ADF1
    Script(CARDSIM_FIELD, {0x90, 0x00});  // VERIFY
    Script(CARDSIM_FIELD, {0x00, 0x00, 0x00, 0x00, 0x90, 0x00});
    EXPECT_EQ(CardAuthentication(handle, kAdf1, identity), -2);
}

// The PSAM operations talk to the slot SetPSAMSlot names, not to the one an
// earlier call chose: with an empty slot named they fail with -45, and the
// PSAM still powered in slot 13 is not used.
TEST_F(TesseraOpsTest, PsamOperationsUseTheNamedSlot) {
    Issue();
    SetPSAMSlot(handle, 9);
    using Op = int32_t (*)(TesseraHandle, unsigned char*);
    const Op ops[] = {
        [](TesseraHandle h, unsigned char* d) { return CardAuthentication(h, kAdf1, d); },
        [](TesseraHandle h, unsigned char* d) { return CreditBalance(h, kAdf1, 1, d); },
        [](TesseraHandle h, unsigned char* d) { return DebitBalance(h, kAdf1, 1, d); },
        [](TesseraHandle h, unsigned char* d) { return LoadKey(h, kAdf1, d); },
        [](TesseraHandle h, unsigned char* d) { return LoadInitKey(h, kAdf1, d); },
    };
    for (Op op : ops) EXPECT_EQ(op(handle, identity), -45);
    for (const Apdu& a : ApduLog()) EXPECT_EQ(a.slot, CARDSIM_FIELD);
    SetPSAMSlot(handle, kPsam);
    EXPECT_EQ(CardAuthentication(handle, kAdf1, identity), 0);
}

TEST_F(TesseraOpsTest, PersonalisationChecksTheCard) {
    // Type 1 with ADF1 already there: -1 and nothing more.
    ASSERT_EQ(PersonFile(handle), 0);
    cardsim_clear_logs();
    EXPECT_EQ(PersonFile(handle), -1);
    EXPECT_EQ(cardsim_apdu_count(), 4);  // probe (2), DF03, ADF1
    // Test and configuration cards are type 2 only.
    cardsim_clear_logs();
    EXPECT_EQ(PersonFile_TestCard(handle), 0x1020);
    EXPECT_EQ(PersonFile_ConfigureCard(handle), 0x1020);
    EXPECT_EQ(cardsim_apdu_count(), 4);  // the two probes
    for (auto personalise : {PersonFile_TestCard, PersonFile_ConfigureCard}) {
        cardsim_use_user_card(2);
        PowerUp();
        EXPECT_EQ(personalise(handle), 0);
    }
    cardsim::File* ef15 = cardsim::FindPath(cardsim::TheWorld().reader.Card(CARDSIM_FIELD)->Mf(),
                                            {0x3F00, 0xDF03, 0xADF1, 0xEF15});
    ASSERT_NE(ef15, nullptr);
    EXPECT_EQ(ef15->data.size(), 4096u);  // the configuration card's file
    // Its PIN record gave the configuration PIN, not the user card's PINs.
    char reply[64];
    uint32_t length = 0;
    ASSERT_EQ(tessera::SelectFile(handle, 1, 0xADF1), 0);
    EXPECT_EQ(ExecuteCmd(handle, 1, "00200000055830926417", 0, reply, &length), 0);
    EXPECT_EQ(ExecuteCmd(handle, 1, "00200000029168", 0, reply, &length), 0x63C2);
}

TEST_F(TesseraOpsTest, EraseThenIssueAgain) {
    for (int kind : {1, 2}) {
        SCOPED_TRACE(kind);
        cardsim_use_user_card(kind);
        PowerUp();
        Issue();
        // DF03's master key is the derived one now: the PSAM computes the erase MAC.
        EXPECT_EQ(EraseFile(handle, identity), 0);
        EXPECT_EQ(Sent({0x84, 0x80}).size(), 2u);
        PowerUp();
        Issue();
        EXPECT_EQ(CardAuthentication(handle, kAdf1, identity), 0);
    }
}

TEST_F(TesseraOpsTest, EraseReportsWhatTheCardSaid) {
    struct Case {
        Bytes df03Answer;
        Bytes eraseAnswer;  // empty: not sent
        int32_t result;
    };
    const Case cases[] = {
        {{0x69, 0x85}, {}, 0},                       // no file system yet
        {{0x6A, 0x82}, {}, 27266},                   // no DF03
        {{0x90, 0x00}, {0x69, 0x82}, 27010},         // refused: reported, not 0
        {{0x90, 0x00}, {0x94, 0x01}, -27647},        // sign-extended
    };
    for (const Case& c : cases) {
        cardsim_use_user_card(1);
        PowerUp();
        Script(CARDSIM_FIELD, {0x90, 0x00});  // probe: SELECT MF
        Script(CARDSIM_FIELD, {0x90, 0x00});  // probe: SELECT EF06 (type 1)
        Script(CARDSIM_FIELD, {0x90, 0x00});  // SELECT MF
        Script(CARDSIM_FIELD, c.df03Answer);
        if (!c.eraseAnswer.empty()) {
            Script(CARDSIM_FIELD, {1, 2, 3, 4, 5, 6, 7, 8, 0x90, 0x00});  // challenge
            Script(CARDSIM_FIELD, c.eraseAnswer);
        }
        EXPECT_EQ(EraseFile(handle, identity), c.result);
        EXPECT_TRUE(Sent({0x80, 0xD4}).empty());  // TK1 is not written back
    }
}

TEST_F(TesseraOpsTest, PublicInformationFieldByField) {
    char text[6][64] = {};
    EXPECT_EQ(ReadPublicInfoVar(handle, text[0], text[1], text[2], text[3], text[4], text[5]), 0);
    EXPECT_STREQ(text[0], "0000123456");
    EXPECT_STREQ(text[1], "01");
    EXPECT_STREQ(text[2], "20130322");
    char number[16] = {};
    EXPECT_EQ(GetCardNO(handle, number), 0);
    EXPECT_STREQ(number, "0000123456");
    unsigned char cardClass = 0;
    EXPECT_EQ(CheckCardType(handle, &cardClass), 0);
    EXPECT_EQ(cardClass, 1);

    // Only the second text: only byte 10 changes. Five digits into a 4-byte
    // field: F after the last digit, then FF.
    cardsim_clear_logs();
    char twelve[] = "12";
    char five[] = "20135";
    EXPECT_EQ(WritePublicInfoVar(handle, nullptr, twelve, five, nullptr, nullptr, nullptr), 0);
    const std::vector<Apdu> updates = Sent({0x00, 0xD6});
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0].command, (Bytes{0x00, 0xD6, 0x00, 0x0A, 0x01, 0x12}));
    EXPECT_EQ(updates[1].command, (Bytes{0x00, 0xD6, 0x00, 0x0B, 0x04, 0x20, 0x13, 0x5F, 0xFF}));
    EXPECT_EQ(ReadPublicInfoVar(handle, text[0], text[1], text[2], text[3], text[4], text[5]), 0);
    EXPECT_STREQ(text[1], "12");
    EXPECT_STREQ(text[2], "20135");

    // Too long for its field: nothing is written.
    cardsim_clear_logs();
    char tooLong[] = "123456789012";
    EXPECT_EQ(WritePublicInfoVar(handle, tooLong, nullptr, nullptr, nullptr, nullptr, nullptr), -6);
    EXPECT_TRUE(Sent({0x00, 0xD6}).empty());
}

TEST_F(TesseraOpsTest, InformationFilesTraceTheirSteps) {
    char text[6][64] = {};
    ASSERT_EQ(ReadPublicInfoVar(handle, text[0], text[1], text[2], text[3], text[4], text[5]), 0);
    const std::string& trace = tessera::State().trace;
    // GBK: "更新记录文件流程", "用户卡选择应用", "外部认证", "内容：".
    EXPECT_EQ(trace.rfind(" \xB8\xFC\xD0\xC2\xBC\xC7\xC2\xBC\xCE\xC4\xBC\xFE\xC1\xF7\xB3\xCC [3F00EF06]\n"
                          "  \xD3\xC3\xBB\xA7\xBF\xA8\xD1\xA1\xD4\xF1\xD3\xA6\xD3\xC3\n",
                          0),
              0u);
    EXPECT_NE(trace.find("    \xCD\xE2\xB2\xBF\xC8\xCF\xD6\xA4\n"), std::string::npos);
    EXPECT_NE(trace.find("   Processing Data Unit: recno=01:\xC4\xDA\xC8\xDD\xA3\xBA--0000123456\n"), std::string::npos);
    EXPECT_NE(trace.find("recno=06:\xC4\xDA\xC8\xDD\xA3\xBA--0001\n"), std::string::npos);
    // The buffer holds 64 KiB with its terminator; what does not fit is dropped.
    tessera::TraceAppend(std::string(70000, 'x'));
    EXPECT_EQ(trace.size(), tessera::kTraceCapacity - 1);
}

TEST_F(TesseraOpsTest, InformationFileRules) {
    unsigned char bytes[64] = {};
    // The public file may be read raw but never written raw.
    EXPECT_EQ(ReadPublicInfo(handle, 0, 10, bytes), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 10), "0000123456");
    EXPECT_EQ(WritePublicInfo(handle, 0, 2, bytes), 27010);
    // The base file has no description: -41 after the selections.
    char a[64], b[64];
    EXPECT_EQ(ReadBaseInfo(handle, 0, 4, bytes), -41);
    EXPECT_EQ(WriteBaseInfo(handle, 0, 4, bytes), -41);
    EXPECT_EQ(ReadBaseInfoVar(handle, a, b), -41);
    EXPECT_EQ(WriteBaseInfoVar(handle, a, b), -41);
    // Null outputs and data: 0 before anything is sent.
    cardsim_clear_logs();
    EXPECT_EQ(ReadPublicInfo(handle, 0, 4, nullptr), 0);
    EXPECT_EQ(WritePublicInfo(handle, 0, 4, nullptr), 0);
    EXPECT_EQ(cardsim_apdu_count(), 0);
    // Raw reads: only the bytes received are copied.
    std::memset(bytes, 0xEE, sizeof bytes);
    Script(CARDSIM_FIELD, {0x90, 0x00});                    // SELECT MF
    Script(CARDSIM_FIELD, {0x90, 0x00});                    // SELECT EF06
    Script(CARDSIM_FIELD, {0x41, 0x42, 0x62, 0x82});        // two bytes, end of file
    EXPECT_EQ(ReadPublicInfo(handle, 0, 8, bytes), 0x6282);
    EXPECT_EQ(bytes[1], 0x42);
    EXPECT_EQ(bytes[2], 0xEE);
}

// A raw call's offset and length become P1 P2 and Le or Lc: -1 would be
// P1 P2 00 FF, 0x8000 a short file identifier (another file), a length past
// the file another file's bytes or nothing the card has. Each is refused
// with -92 before the reader is called at all.
TEST_F(TesseraOpsTest, RawRangesOutsideTheFileAreRefusedBeforeAnythingIsSent) {
    using Raw = int32_t(TESSERA_API*)(TesseraHandle, int32_t, int32_t, unsigned char*);
    struct File {
        const char* name;
        Raw read, write;
        int32_t size;  // EF06 as issued; EF07 its two text units
    };
    const File files[] = {
        {"public information", ReadPublicInfo, WritePublicInfo, 121},
        {"base information", ReadBaseInfo, WriteBaseInfo, 44},
    };
    struct Range {
        const char* what;
        int32_t offset, length;
    };
    for (const File& f : files) {
        const Range refused[] = {
            {"offset -1", -1, 4},
            {"short file identifier bit", 0x8000, 4},
            {"offset beyond 16 bits", 0x10005, 1},
            {"smallest offset", INT32_MIN, 4},
            {"largest offset", INT32_MAX, 1},
            {"length 0, which Le would carry as 256", 0, 0},
            {"negative length", 0, -1},
            {"more than one command carries", 0, 256},
            {"offset and length past 32 bits", 8, INT32_MAX},
            {"one byte past the end", f.size - 1, 2},
            {"at the end", f.size, 1},
            {"longer than the file", 0, f.size + 1},
        };
        for (const Range& r : refused) {
            SCOPED_TRACE(std::string(f.name) + ": " + r.what);
            unsigned char bytes[300];
            std::memset(bytes, 0xEE, sizeof bytes);
            cardsim_clear_logs();
            EXPECT_EQ(f.read(handle, r.offset, r.length, bytes), -92);
            EXPECT_EQ(bytes[0], 0xEE);
            EXPECT_EQ(f.write(handle, r.offset, r.length, bytes), -92);
            EXPECT_EQ(cardsim_call_count(nullptr), 0);
        }
    }
    // The last byte of each file is within reach: 00 B0 00 78 01 for EF06.
    unsigned char bytes[44] = {};
    cardsim_clear_logs();
    EXPECT_EQ(ReadPublicInfo(handle, 120, 1, bytes), 0);
    EXPECT_EQ(Sent({0x00, 0xB0, 0x00, 0x78, 0x01}).size(), 1u);
    EXPECT_EQ(WritePublicInfo(handle, 120, 1, bytes), 27010);
    EXPECT_EQ(ReadBaseInfo(handle, 43, 1, bytes), -41);
    EXPECT_EQ(WriteBaseInfo(handle, 0, 44, bytes), -41);
}

TEST_F(TesseraOpsTest, ExternalAuthenticationWithEachKeyOfTheTable) {
    // The delivered card holds the key ids of the table: 06 in the MF,
    // 09 to 0C in DF03.
    ASSERT_EQ(tessera::SelectFile(handle, 1, 0x3F00), 0);
    EXPECT_EQ(tessera::ExternalAuthenticate(handle, 0x06), 0);
    for (uint8_t keyId : {0x09, 0x0A, 0x0B, 0x0C}) {
        ASSERT_EQ(tessera::SelectFile(handle, 1, 0xDF03), 0);
        EXPECT_EQ(tessera::ExternalAuthenticate(handle, keyId), 0) << int(keyId);
    }
    // The PSAM of SetPSAMSlot is used.
    for (const Apdu& a : ApduLog()) {
        if (a.command[0] == 0x80) {
            EXPECT_EQ(a.slot, kPsam);
        }
    }
}

TEST_F(TesseraOpsTest, SamIdentity) {
    char number[16] = {}, code[4] = {};
    EXPECT_EQ(GetSAMCardID(handle, number, code), 0);
    EXPECT_STREQ(number, "5678901");
    EXPECT_STREQ(code, "01");
}

TEST_F(TesseraOpsTest, MultiUseCard) {
    ASSERT_EQ(cardsim_insert_multi_use_card(kPsam), 0);
    char first[16] = {}, second[16] = {};
    int32_t count = -1;
    EXPECT_EQ(GetMuCardInfo(handle, const_cast<char*>("12345678"), first, second, &count), 0);
    EXPECT_STREQ(first, "12345678");
    EXPECT_STREQ(second, "8765432");
    EXPECT_EQ(count, 5);
    EXPECT_EQ(MuCardSetCount(handle, const_cast<char*>("12345678"), 4464), 0);
    EXPECT_EQ(GetMuCardInfo(handle, const_cast<char*>("12345678"), first, second, &count), 0);
    EXPECT_EQ(count, 4464);

    // Refused before the card is powered.
    cardsim_clear_logs();
    // A count the command's 16 bits cannot carry (its meaning is not "too long").
    for (int32_t count : {70000, 0x10000, -1, INT32_MIN}) {
        EXPECT_EQ(MuCardSetCount(handle, const_cast<char*>("12345678"), count), -92) << count;
    }
    EXPECT_EQ(GetMuCardInfo(handle, const_cast<char*>("1234567"), first, second, &count), -18);
    EXPECT_EQ(GetMuCardInfo(handle, const_cast<char*>("12345678123456781"), first, second, &count), -6);
    EXPECT_EQ(cardsim_call_count("dc_cpureset"), 0);

    // A wrong PIN costs one try, not two.
    EXPECT_EQ(GetMuCardInfo(handle, const_cast<char*>("11111111"), first, second, &count), 0x63C2);
    EXPECT_EQ(Sent({0x00, 0x20}).size(), 1u);
    EXPECT_EQ(GetMuCardInfo(handle, const_cast<char*>("12345678"), first, second, &count), 0);
    EXPECT_EQ(count, 4464);
}

}  // namespace
