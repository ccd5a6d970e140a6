// Card commands checked against values derived outside the project: every
// key, session key, enciphered record and MAC is computed here with
// OpenSSL's DES, and every expected command is written from the documented
// layouts (fixed keys, key scripts, command headers, reply offsets). The
// simulated cards supply only what a real card would: their challenges and
// replies, and the PSAM's master keys, read from the simulator's state.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cardcore/iso_commands.h"
#include "cardcore/reader_session.h"
#include "cardcore/tessera.h"
#include "sim/cardsim/cardsim_control.h"
#include "sim/cardsim/world.h"
#include "tests/cardcore/tessera_session.h"
#include "tests/support/card_apdu_log.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/openssl_des.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Apdu = card_test::LoggedApdu;
using card_test::ApduLog;
using card_test::kPsam;
using card_test::Sent;
using card_test::StartsWith;

constexpr int32_t kAdf1 = 0xADF1;
constexpr int32_t kDf03 = 0xDF03;

// Hex digits; blanks only group them.
Bytes Hex(const std::string& text) { return testing_support::HexBytes(text); }

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes Slice(const Bytes& b, size_t from, size_t n) {
    if (from + n > b.size()) return {};
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(from + n));
}

// The fixed keys as documented.
const Bytes kTk1 = Hex("3EB7C0A15F28D6E4B10C7A93F5E2684D");
const Bytes kTk2 = Hex("A7E15C90D34BF862C19E7A05B3D4F6E8");
const Bytes kTk3 = Hex("9F4AC2E7B05D1C869F4AC2E7B05D1C86");
const Bytes kIdentity = Hex("3130303030303031");  // "10000001"

// ---- OpenSSL's DES ----------------------------------------------------------

using openssl_des::Des;
using openssl_des::Mac;
using openssl_des::Triple;

// A card key as the PSAM derives it from a master key and 8 bytes D:
// 3DES(M, D) || 3DES(M, ~D).
Bytes Derive(const Bytes& master, const Bytes& d) {
    Bytes inverse = d;
    for (uint8_t& b : inverse) b = static_cast<uint8_t>(~b);
    return Cat({Triple(master, d, true), Triple(master, inverse, true)});
}

// ---- the simulator's state --------------------------------------------------

cardsim::CpuCard* CardAt(int slot) { return cardsim::TheWorld().reader.Card(slot); }

// A PSAM master key: usage 28 in its purse application, usage 24 (exports)
// in its MF.
Bytes PsamMaster(uint8_t usage, uint8_t index) {
    cardsim::File* mf = CardAt(kPsam)->Mf();
    cardsim::File* df = usage == 0x24 ? mf : mf->Child(0xDF01);
    const cardsim::Key* key = df == nullptr ? nullptr : df->FindKey(cardsim::KeyUse::Master, usage, index);
    return key == nullptr ? Bytes{} : key->value;
}

// The master (line-protection) key a DF of the card in the field holds.
Bytes LineKey(const std::vector<uint16_t>& path) {
    cardsim::File* df = cardsim::FindPath(CardAt(CARDSIM_FIELD)->Mf(), path);
    const cardsim::Key* key = df == nullptr ? nullptr : df->FirstKey(cardsim::KeyUse::LineProtection);
    return key == nullptr ? Bytes{} : key->value;
}

// The data bytes of a reply (its status word cut off).
Bytes Data(const Apdu& a) { return a.reply.size() >= 2 ? Bytes(a.reply.begin(), a.reply.end() - 2) : Bytes{}; }
Bytes Status(const Apdu& a) { return a.reply.size() >= 2 ? Bytes(a.reply.end() - 2, a.reply.end()) : Bytes{}; }

// The card's last challenge before log entry `index`.
Bytes ChallengeBefore(const std::vector<Apdu>& log, size_t index) {
    for (size_t i = index; i-- > 0;) {
        if (log[i].slot == CARDSIM_FIELD && StartsWith(log[i].command, Hex("008400 00"))) return Data(log[i]);
    }
    return {};
}

size_t IndexOf(const std::vector<Apdu>& log, const Bytes& prefix, size_t from = 0) {
    for (size_t i = from; i < log.size(); ++i) {
        if (StartsWith(log[i].command, prefix)) return i;
    }
    return log.size();
}

// The documented key scripts: key type, key id (P2 of the export), the 10
// key attributes of the write-key record.
struct ScriptStep {
    uint8_t keyType;
    uint8_t keyId;
    const char* attributes;
};
const std::vector<ScriptStep> kDf03Script = {
    {0x02, 0x0F, "05180100010000030300"}, {0x03, 0x13, "0F180100060006030300"},
    {0x04, 0x14, "0E180100020002030300"}, {0x06, 0x03, "0E180100010001030300"},
    {0x01, 0x40, "001801000100 0F0303FF"},
};
const std::vector<ScriptStep> kApplicationScript = {
    {0x08, 0x1F, "05180100010000030300"}, {0x09, 0x04, "0E180100010001030300"},
    {0x0A, 0x05, "0E180100020002030300"}, {0x0B, 0x06, "0E180100030003030300"},
    {0x0C, 0x07, "0E180100040004030300"}, {0x0D, 0x16, "02180100010002030300"},
    {0x0E, 0x18, "0C180100010002030300"}, {0x0F, 0x17, "09180100010000000000"},
    {0x07, 0x10, "001801000100 0F0303FF"},
};

// 1A | attributes (10) | key (16) | 80 00 00 00 00
Bytes WriteKeyRecord(const ScriptStep& step, const Bytes& key) {
    return Cat({{0x1A}, Hex(step.attributes), key, Hex("8000000000")});
}

class CardIndependentTest : public card_test::TesseraSessionTest {
protected:
    void Issue(int cardKind) {
        cardsim_use_user_card(cardKind);
        PowerUp();
        ASSERT_EQ(PersonFile(handle), 0);
        for (int32_t fid : {0xADF1, 0xADF2, 0xDF03}) ASSERT_EQ(LoadKey(handle, fid, Id()), 0) << std::hex << fid;
        cardsim_clear_logs();
    }
    unsigned char* Id() {
        std::memcpy(identity, kIdentity.data(), 8);
        return identity;
    }

    unsigned char identity[8] = {};
};

// The key export: 80 F6 24 id 15 | 8 zeros | D | 84 D4 00 11 24; reply bytes
// 5-28 decrypted block by block with TK1 give the key in bytes 1-16. The
// write-key record around it, enciphered and MACed as each card type needs.
TEST_F(CardIndependentTest, KeyExportAndWriteKeyRecords) {
    for (int cardType : {1, 2}) {
        cardsim_use_user_card(cardType);
        PowerUp();
        ASSERT_EQ(PersonFile(handle), 0);
        for (int32_t fid : {kAdf1, kDf03}) {
            SCOPED_TRACE("card type " + std::to_string(cardType) + (fid == kDf03 ? ", DF03" : ", ADF1"));
            const std::vector<ScriptStep>& script = fid == kDf03 ? kDf03Script : kApplicationScript;
            cardsim_clear_logs();
            ASSERT_EQ(LoadKey(handle, fid, Id()), 0);
            const std::vector<Apdu> log = ApduLog();
            size_t at = 0;
            for (const ScriptStep& step : script) {
                SCOPED_TRACE(step.keyId);
                const size_t exported = IndexOf(log, Hex("80F624"), at);
                const size_t written = IndexOf(log, Hex("84D4000024"), exported);
                ASSERT_LT(written, log.size());
                at = written + 1;
                const Apdu& e = log[exported];
                EXPECT_EQ(e.slot, kPsam);
                EXPECT_EQ(e.command, Cat({{0x80, 0xF6, 0x24, step.keyId, 0x15}, Bytes(8, 0x00), kIdentity,
                                          Hex("84D4001124")}));
                const Bytes reply = Data(e);
                ASSERT_GE(reply.size(), 29u);
                const Bytes key = Slice(Triple(kTk1, Slice(reply, 5, 24), false), 1, 16);
                // The PSAM's card key for this identity.
                EXPECT_EQ(key, Derive(PsamMaster(0x24, step.keyId), kIdentity));

                const Bytes challenge = ChallengeBefore(log, written);
                ASSERT_EQ(challenge.size(), 8u);
                const Bytes& command = log[written].command;
                ASSERT_EQ(command.size(), 41u);
                const Bytes enciphered = Slice(command, 5, 32);
                if (cardType == 1) {
                    // Session key 3DES(challenge, TK1); the record in single DES under it.
                    const Bytes session = Triple(kTk1, challenge, true);
                    EXPECT_EQ(Des(session, enciphered, false), WriteKeyRecord(step, key));
                    EXPECT_EQ(Slice(command, 37, 4), Mac(session, {}, Slice(command, 0, 37)));
                } else {
                    // 3DES under TK2; MAC under TK2 from the 8 challenge bytes.
                    EXPECT_EQ(Triple(kTk2, enciphered, false), WriteKeyRecord(step, key));
                    EXPECT_EQ(Slice(command, 37, 4), Mac(kTk2, challenge, Slice(command, 0, 37)));
                }
                EXPECT_EQ(Status(log[written]), Hex("9000"));
            }
        }
    }
}

// A PSAM that answers 61 xx: one GET RESPONSE on its slot, and the keys
// come out the same.
TEST_F(CardIndependentTest, GetResponseOnTheSamSlot) {
    ASSERT_EQ(PersonFile(handle), 0);
    cardsim_set_chaining(kPsam, 4);
    cardsim_clear_logs();
    ASSERT_EQ(LoadKey(handle, kAdf1, Id()), 0);
    const std::vector<Apdu> log = ApduLog();
    const size_t exported = IndexOf(log, Hex("80F62404"));
    ASSERT_LT(exported + 1, log.size());
    EXPECT_EQ(log[exported].reply, Hex("611D"));
    const Apdu& more = log[exported + 1];
    EXPECT_EQ(more.slot, kPsam);
    EXPECT_EQ(more.command, Hex("00C000001D"));
    EXPECT_EQ(Slice(Triple(kTk1, Slice(Data(more), 5, 24), false), 1, 16),
              Derive(PsamMaster(0x24, 0x04), kIdentity));

    cardsim_clear_logs();
    char number[16] = {}, code[4] = {};
    ASSERT_EQ(GetSAMCardID(handle, number, code), 0);
    EXPECT_STREQ(number, "5678901");
    EXPECT_STREQ(code, "01");
    const std::vector<Apdu> reads = ApduLog();
    ASSERT_GE(reads.size(), 2u);
    EXPECT_EQ(reads[reads.size() - 2].command, Hex("00B0000005"));
    EXPECT_EQ(reads[reads.size() - 2].reply, Hex("6105"));
    EXPECT_EQ(reads.back().command, Hex("00C0000005"));
    EXPECT_EQ(reads.back().reply, Hex("01 5678901F 9000"));
    EXPECT_EQ(cardsim_call_count("dc_pro_commandlink"), 0);
}

// Load and purchase: the INITIALIZE replies read at their documented
// offsets, the PSAM's inputs in their documented order, MAC2 and MAC1.
TEST_F(CardIndependentTest, LoadAndPurchaseFields) {
    Issue(1);
    // Counters and a balance that show up at their own offsets.
    cardsim::File* purse = cardsim::FindPath(CardAt(CARDSIM_FIELD)->Mf(), {0x3F00, 0xDF03, 0xADF1})->PurseChild(2);
    ASSERT_NE(purse, nullptr);
    purse->balance = 0x00012345;
    purse->onlineCounter = 0x2A2B;
    purse->offlineCounter = 0x0A0B;
    const Bytes terminal = Hex("112233445566");  // the PSAM's file 0016
    const Bytes date = Hex("20130322"), time = Hex("055855");

    ASSERT_EQ(CreditBalance(handle, kAdf1, 1000, Id()), 0);
    std::vector<Apdu> log = ApduLog();
    const size_t init = IndexOf(log, Hex("8050"));
    ASSERT_LT(init, log.size());
    EXPECT_EQ(log[init].command, Cat({Hex("805000020B01000003E8"), terminal}));
    // old balance 0-3, online counter 4-5, key version 6, algorithm 7, random 8-11, MAC1 12-15
    const Bytes r = Data(log[init]);
    ASSERT_EQ(r.size(), 16u);
    EXPECT_EQ(Slice(r, 0, 4), Hex("00012345"));
    EXPECT_EQ(Slice(r, 4, 2), Hex("2A2B"));
    const std::vector<Apdu> derive = Sent(log, Hex("801A2817"));
    ASSERT_EQ(derive.size(), 1u);
    EXPECT_EQ(derive[0].command, Cat({Hex("801A281708"), kIdentity}));
    const std::vector<Apdu> sessionCommand = Sent(log, Hex("80FA000008"));
    ASSERT_EQ(sessionCommand.size(), 1u);
    EXPECT_EQ(sessionCommand[0].command, Cat({Hex("80FA000008"), Slice(r, 8, 4), Hex("2A2B8000")}));
    const Bytes session = Data(sessionCommand[0]);
    EXPECT_EQ(session, Triple(Derive(PsamMaster(0x28, 0x17), kIdentity), Cat({Slice(r, 8, 4), Hex("2A2B8000")}), true));
    // The card's MAC1 (12-15) covers the old balance (0-3): what card authentication checks.
    EXPECT_EQ(Slice(r, 12, 4), Mac(session, {}, Cat({Slice(r, 0, 4), Hex("000003E8 02"), terminal})));
    const std::vector<Apdu> credit = Sent(log, Hex("8052"));
    ASSERT_EQ(credit.size(), 1u);
    const Bytes mac2 = Mac(session, {}, Cat({Hex("000003E8 02"), terminal, date, time}));
    EXPECT_EQ(credit[0].command, Cat({Hex("805200000B"), date, time, mac2}));

    cardsim_clear_logs();
    ASSERT_EQ(DebitBalance(handle, kAdf1, 123, Id()), 0);
    log = ApduLog();
    const size_t purchase = IndexOf(log, Hex("805001"));
    ASSERT_LT(purchase, log.size());
    EXPECT_EQ(log[purchase].command, Cat({Hex("805001020B010000007B"), terminal}));
    // balance 0-3, offline counter 4-5, overdraft 6-8, key version 9, algorithm 10, random 11-14
    const Bytes p = Data(log[purchase]);
    ASSERT_EQ(p.size(), 15u);
    EXPECT_EQ(Slice(p, 0, 4), Hex("0001272D"));
    EXPECT_EQ(Slice(p, 4, 2), Hex("0A0B"));
    const std::vector<Apdu> mac1Command = Sent(log, Hex("80700000"));
    ASSERT_EQ(mac1Command.size(), 1u);
    EXPECT_EQ(mac1Command[0].slot, kPsam);
    // random | offline counter | amount | type | date | time | key version | algorithm | D
    EXPECT_EQ(mac1Command[0].command, Cat({Hex("807000001C"), Slice(p, 11, 4), Hex("0A0B"), Hex("0000007B 06"), date,
                                           time, Slice(p, 9, 1), Slice(p, 10, 1), kIdentity}));
    const Bytes m = Data(mac1Command[0]);
    ASSERT_EQ(m.size(), 8u);
    const Bytes purchaseSession = Triple(Derive(PsamMaster(0x28, 0x16), kIdentity),
                                         Cat({Slice(p, 11, 4), Hex("0A0B"), Slice(m, 2, 2)}), true);
    EXPECT_EQ(Slice(m, 4, 4), Mac(purchaseSession, {}, Cat({Hex("0000007B 06"), terminal, date, time})));
    const std::vector<Apdu> debit = Sent(log, Hex("8054"));
    ASSERT_EQ(debit.size(), 1u);
    EXPECT_EQ(debit[0].command, Cat({Hex("805401000F"), Slice(m, 0, 4), date, time, Slice(m, 4, 4)}));
    EXPECT_EQ(purse->balance, 0x00012345u + 1000 - 123);
}

// An erase the card refuses under the fixed key (6988) is repeated with
// the PSAM: card type 2 with a MAC the PSAM computes, card type 1 with a
// session key from the PSAM and TK1 written back into DF03.
TEST_F(CardIndependentTest, EraseFallsBackOnThePsam) {
    for (int cardType : {1, 2}) {
        SCOPED_TRACE(cardType);
        Issue(cardType);
        // DF03's master key: the one the PSAM derives from 28 02 and the identity.
        const Bytes master = LineKey({0x3F00, 0xDF03});
        ASSERT_EQ(master, Derive(PsamMaster(0x28, 0x02), kIdentity));
        ASSERT_EQ(EraseFile(handle, Id()), 0);
        const std::vector<Apdu> log = ApduLog();
        const Bytes header = cardType == 1 ? Hex("8480000104") : Hex("8480000004");
        const size_t first = IndexOf(log, header);
        const size_t second = IndexOf(log, header, first + 1);
        ASSERT_LT(second, log.size());
        const Bytes challenge1 = ChallengeBefore(log, first);
        const Bytes challenge2 = ChallengeBefore(log, second);
        EXPECT_EQ(Status(log[first]), Hex("6988"));
        EXPECT_EQ(Status(log[second]), Hex("9000"));
        EXPECT_EQ(Sent(log, Hex("801A")).size(), 1u);
        EXPECT_EQ(Sent(log, Hex("801A"))[0].command, Cat({Hex("801A280208"), kIdentity}));
        if (cardType == 2) {
            ASSERT_EQ(challenge1.size(), 4u);
            ASSERT_EQ(challenge2.size(), 4u);
            const Bytes start1 = Cat({challenge1, Bytes(4, 0x00)});
            const Bytes start2 = Cat({challenge2, Bytes(4, 0x00)});
            EXPECT_EQ(log[first].command, Cat({header, Mac(kTk2, start1, header)}));
            const std::vector<Apdu> psamMac = Sent(log, Hex("80FA0500"));
            ASSERT_EQ(psamMac.size(), 1u);
            EXPECT_EQ(psamMac[0].command, Cat({Hex("80FA050010"), start2, header, Hex("800000")}));
            EXPECT_EQ(Data(psamMac[0]), Mac(master, start2, header));
            EXPECT_EQ(log[second].command, Cat({header, Data(psamMac[0])}));
            EXPECT_EQ(CardAt(CARDSIM_FIELD)->Mf(), nullptr);  // the card is blank again
        } else {
            ASSERT_EQ(challenge1.size(), 8u);
            ASSERT_EQ(challenge2.size(), 8u);
            EXPECT_EQ(log[first].command, Cat({header, Mac(Triple(kTk1, challenge1, true), {}, header)}));
            const std::vector<Apdu> sessionCommand = Sent(log, Hex("80FA0000"));
            ASSERT_EQ(sessionCommand.size(), 1u);
            EXPECT_EQ(sessionCommand[0].command, Cat({Hex("80FA000008"), challenge2}));
            const Bytes session = Data(sessionCommand[0]);
            EXPECT_EQ(session, Triple(master, challenge2, true));
            EXPECT_EQ(log[second].command, Cat({header, Mac(session, {}, header)}));
            // The plain DF03 key command gives DF03 its TK1 back.
            const std::vector<Apdu> plain = Sent(log, Hex("80D4"));
            ASSERT_EQ(plain.size(), 1u);
            EXPECT_EQ(plain[0].command, Cat({Hex("80D400001A 0018010001000F0303FF"), kTk1}));
            EXPECT_EQ(LineKey({0x3F00, 0xDF03}), kTk1);
        }
    }
}

// LoadInitKey on card type 2: the PSAM enciphers each initial key record
// and computes its MAC under the DF's master key; the card gets both.
TEST_F(CardIndependentTest, InitialKeysOnCardType2) {
    Issue(2);
    const Bytes master = LineKey({0x3F00, 0xDF03, 0xADF1});
    ASSERT_EQ(master, Derive(PsamMaster(0x28, 0x10), kIdentity));
    ASSERT_EQ(LoadInitKey(handle, kAdf1, Id()), 0);
    const std::vector<Apdu> log = ApduLog();
    size_t at = 0;
    for (const ScriptStep& step : kApplicationScript) {
        SCOPED_TRACE(step.keyType);
        // The master key (type 07) gets TK2, every other key TK3.
        const Bytes record = WriteKeyRecord(step, step.keyType == 0x07 ? kTk2 : kTk3);
        const size_t encipher = IndexOf(log, Hex("80FA000020"), at);
        const size_t mac = IndexOf(log, Hex("80FA050030"), encipher);
        const size_t written = IndexOf(log, Hex("84D4000024"), mac);
        ASSERT_LT(written, log.size());
        at = written + 1;
        EXPECT_EQ(log[encipher - 1].command, Cat({Hex("801A281008"), kIdentity}));
        EXPECT_EQ(log[mac - 1].command, Cat({Hex("801A281008"), kIdentity}));
        EXPECT_EQ(log[encipher].command, Cat({Hex("80FA000020"), record}));
        const Bytes enciphered = Data(log[encipher]);
        EXPECT_EQ(enciphered, Triple(master, record, true));
        const Bytes challenge = ChallengeBefore(log, encipher);
        ASSERT_EQ(challenge.size(), 4u);
        const Bytes start = Cat({challenge, Bytes(4, 0x00)});
        EXPECT_EQ(log[mac].command, Cat({Hex("80FA050030"), start, Hex("84D4000024"), enciphered, Hex("800000")}));
        EXPECT_EQ(Data(log[mac]), Mac(master, start, Cat({Hex("84D4000024"), enciphered})));
        EXPECT_EQ(log[written].command, Cat({Hex("84D4000024"), enciphered, Data(log[mac])}));
        EXPECT_EQ(Status(log[written]), Hex("9000"));
    }
    EXPECT_EQ(LineKey({0x3F00, 0xDF03, 0xADF1}), kTk2);
}

// GetMuCardInfo runs its read once more after any failure but a refused
// PIN, from the power-up on.
TEST_F(CardIndependentTest, MultiUseReadIsRepeatedAfterAFailureThatIsNotThePin) {
    const Bytes select = Hex("00A40200020005"), verify = Hex("002000000412345678"), read = Hex("00B000000C");
    struct Case {
        const char* what;
        std::vector<Bytes> scripted;  // the first replies of the first pass
        const char* failing;          // or a dc_* call failing once
        const char* pin;
        int32_t result;
        std::vector<Bytes> commands;
    };
    const Case cases[] = {
        {"the file cannot be selected", {Hex("6A82")}, nullptr, "12345678", 0, {select, select, verify, read}},
        {"the read is refused", {Hex("9000"), Hex("9000"), Hex("6F00")}, nullptr, "12345678", 0,
         {select, verify, read, select, verify, read}},
        {"the reader fails the exchange", {}, "dc_cpuapdu", "12345678", 0, {select, verify, read}},
        {"twice refused: the second result", {Hex("6A82"), Hex("6A83")}, nullptr, "12345678", 0x6A83, {select, select}},
        {"a wrong PIN is not tried again", {}, nullptr, "11111111", 0x63C2, {select, Hex("002000000411111111")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(cardsim_insert_multi_use_card(kPsam), 0);
        cardsim_clear_logs();
        for (const Bytes& reply : c.scripted) cardsim_script_reply(kPsam, reply.data(), static_cast<int>(reply.size()));
        if (c.failing) cardsim_fail_next(c.failing, 1);
        char first[16] = {}, second[16] = {};
        int32_t count = -1;
        EXPECT_EQ(GetMuCardInfo(handle, const_cast<char*>(c.pin), first, second, &count), c.result);
        std::vector<Bytes> commands;
        for (const Apdu& a : ApduLog()) {
            EXPECT_EQ(a.slot, kPsam);
            commands.push_back(a.command);
        }
        EXPECT_EQ(commands, c.commands);
        if (c.result == 0) {
            EXPECT_STREQ(first, "12345678");
            EXPECT_STREQ(second, "8765432");
            EXPECT_EQ(count, 5);
            EXPECT_EQ(cardsim_call_count("dc_cpureset"), 2);  // powered again for the second pass
        }
    }
}

}  // namespace
