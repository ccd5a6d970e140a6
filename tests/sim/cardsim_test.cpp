// The simulated reader, cards and SAMs, driven through the dcrf32 functions
// the way the card libraries drive them, with the host's side of every
// cryptogram and MAC recomputed here with the DES engine.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cardcore/dcrf32.h"
#include "sim/cardsim/cardsim_control.h"
#include "sim/cardsim/world.h"
#include "sim/desalgo/des_core.h"
#include "tests/support/hex_bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Short names: the commands and replies below are written as hex texts.
Bytes H(const std::string& hex) { return testing_support::HexBytes(hex); }
std::string Hex(const Bytes& bytes) { return testing_support::HexText(bytes); }

Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

uint16_t Sw(const Bytes& reply) {
    return reply.size() < 2 ? 0 : static_cast<uint16_t>(reply[reply.size() - 2] << 8 | reply.back());
}

Bytes Data(const Bytes& reply) { return reply.size() < 2 ? Bytes{} : Bytes(reply.begin(), reply.end() - 2); }

// The host side of the two-key derivation and of the cryptogram.
Bytes Derive(const Bytes& master, const Bytes& data) {
    Bytes inverse(8);
    for (size_t i = 0; i < 8; ++i) inverse[i] = static_cast<uint8_t>(~data[i]);
    Bytes key(16);
    des::TripleEncrypt(master.data(), data.data(), key.data());
    des::TripleEncrypt(master.data(), inverse.data(), key.data() + 8);
    return key;
}

Bytes Encrypt(const Bytes& key, const Bytes& block) {
    Bytes out(8);
    des::TripleEncrypt(key.data(), block.data(), out.data());
    return out;
}

// The host's side of a secured command: `command` (its Lc counting the MAC)
// with the line MAC appended. Scheme 1: session key = 3DES(key, R) and a
// single-DES MAC; scheme 2: the 16-byte key with R as start value.
Bytes WithLineMac(int scheme, const Bytes& key, const Bytes& challenge, const Bytes& command) {
    Bytes start = challenge;
    start.resize(8, 0x00);
    uint8_t mac[4];
    if (scheme == 1) {
        const Bytes session = Encrypt(key, start);
        des::Mac(session.data(), 8, nullptr, command.data(), command.size(), mac);
    } else {
        des::Mac(key.data(), 16, start.data(), command.data(), command.size(), mac);
    }
    return Cat(command, Bytes(mac, mac + 4));
}

// Enciphered data of a secured command: single DES under the session key
// (scheme 1), triple DES under the line key (scheme 2), block by block.
Bytes Encipher(int scheme, const Bytes& key, const Bytes& challenge, const Bytes& plain) {
    Bytes start = challenge;
    start.resize(8, 0x00);
    const Bytes session = Encrypt(key, start);
    Bytes out(plain.size());
    for (size_t at = 0; at + 8 <= plain.size(); at += 8) {
        if (scheme == 1) {
            des::EncryptBlock(session.data(), plain.data() + at, out.data() + at);
        } else {
            des::TripleEncrypt(key.data(), plain.data() + at, out.data() + at);
        }
    }
    return out;
}

Bytes Decrypt(const Bytes& key, const Bytes& data) {
    Bytes out(data.size());
    for (size_t at = 0; at + 8 <= data.size(); at += 8) {
        des::TripleDecrypt(key.data(), data.data() + at, out.data() + at);
    }
    return out;
}

// MAC8 of the purse: des::Mac under an 8-byte key, no start value.
Bytes Mac8(const Bytes& key, const Bytes& data) {
    uint8_t mac[4];
    des::Mac(key.data(), 8, nullptr, data.data(), data.size(), mac);
    return Bytes(mac, mac + 4);
}

// A TAC's key: the two halves of the TAC key XORed.
Bytes Fold(const Bytes& key) {
    Bytes out(8);
    for (size_t i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(key[i] ^ key[i + 8]);
    return out;
}

Bytes Be32(uint32_t v) {
    return Bytes{static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                 static_cast<uint8_t>(v)};
}

// Key attributes as personalisation writes them: type A[0], id A[4].
Bytes Attributes(uint8_t type, uint8_t id) { return Bytes{type, 0x01, 0x02, 0x03, id, 0x33, 0x00, 0x00, 0x00, 0x00}; }

const Bytes kTk1 = H("3EB7C0A15F28D6E4B10C7A93F5E2684D");
const Bytes kTk2 = H("A7E15C90D34BF862C19E7A05B3D4F6E8");
const Bytes kIdentity = H("3130303030303031");  // "10000001"
const Bytes kTerminal = H("112233445566");
const Bytes kDateTime = H("20260315" "093000");

class CardsimTest : public ::testing::Test {
protected:
    void SetUp() override {
        cardsim_reset_world();
        handle_ = Open();
    }

    static DcHandle Open() {
        const DcHandle h = dc_init(100, 115200);
        EXPECT_GT(h, 0);
        unsigned char version[10] = {};
        EXPECT_EQ(dc_getver(h, version), 0);
        EXPECT_EQ(dc_reset(h, 1), 0);
        EXPECT_EQ(dc_config_card(h, 'B'), 0);
        return h;
    }

    void ActivateField() {
        unsigned char answer[14] = {};
        ASSERT_EQ(dc_reset(handle_, 1), 0);
        ASSERT_EQ(dc_request_b(handle_, 0, 0, 0, answer), 0);
        ASSERT_EQ(dc_attrib(handle_, answer + 1, 0), 0);
    }

    void PowerSlot(unsigned char slot) {
        unsigned char length = 0;
        unsigned char atr[17] = {};
        ASSERT_EQ(dc_setcpu(handle_, slot), 0);
        ASSERT_EQ(dc_cpureset(handle_, &length, atr), 0);
    }

    // One APDU to the contactless card (slot 1) or the chosen contact slot.
    Bytes Send(int slot, const Bytes& command) {
        Bytes c = command;
        unsigned char length = 0;
        unsigned char reply[256] = {};
        const int16_t status = slot == CARDSIM_FIELD
                                   ? dc_pro_commandlink(handle_, static_cast<unsigned>(c.size()), c.data(), &length,
                                                        reply, 6, 240)
                                   : dc_cpuapdu(handle_, static_cast<unsigned>(c.size()), c.data(), &length, reply);
        EXPECT_EQ(status, 0) << "command " << Hex(command);
        return Bytes(reply, reply + length);
    }
    Bytes Card(const std::string& hex) { return Send(CARDSIM_FIELD, H(hex)); }
    Bytes Sam(const std::string& hex) { return Send(13, H(hex)); }

    Bytes Challenge(int n) {
        const Bytes r = Send(CARDSIM_FIELD, Bytes{0x00, 0x84, 0x00, 0x00, static_cast<uint8_t>(n)});
        EXPECT_EQ(Sw(r), 0x9000);
        return Data(r);
    }

    // The PSAM's answer for R under the card key derived from (usage, index)
    // and D, as the card libraries ask for it.
    Bytes PsamCryptogram(uint8_t usage, uint8_t index, const Bytes& d, const Bytes& r) {
        EXPECT_EQ(Sw(Send(13, Cat({0x80, 0x1A, usage, index, 0x08}, d))), 0x9000);
        const Bytes reply = Send(13, Cat({0x80, 0xFA, 0x00, 0x00, 0x08}, r));
        EXPECT_EQ(Sw(reply), 0x9000);
        return Data(reply);
    }

    // A secured command to the card, MAC'd under `key` with a fresh challenge.
    Bytes SendSecured(int scheme, const Bytes& key, const Bytes& command) {
        return Send(CARDSIM_FIELD, WithLineMac(scheme, key, Challenge(scheme == 1 ? 8 : 4), command));
    }

    // 84 D4 with a 32-byte record L | L bytes | 80 00.. enciphered and MAC'd
    // under the line key.
    Bytes WriteRecord(int scheme, const Bytes& lineKey, const Bytes& content) {
        const Bytes r = Challenge(scheme == 1 ? 8 : 4);
        Bytes record = Cat({static_cast<uint8_t>(content.size())}, content);
        record.push_back(0x80);
        record.resize(32, 0x00);
        return Send(CARDSIM_FIELD,
                    WithLineMac(scheme, lineKey, r, Cat(H("84 D4 00 00 24"), Encipher(scheme, lineKey, r, record))));
    }
    Bytes WriteKey(int scheme, const Bytes& lineKey, const Bytes& attributes, const Bytes& value) {
        return WriteRecord(scheme, lineKey, Cat(attributes, value));
    }

    // The PSAM's 80 F6 export of key `id` with D, deciphered with TK1: the
    // exported key. The PSAM must be in the DF that holds the export key.
    Bytes Exported(uint8_t id, const Bytes& d) {
        const Bytes header = H("84 D4 00 11 24");
        const Bytes reply = Send(13, Cat(Cat(Cat({0x80, 0xF6, 0x24, id, 0x15}, Bytes(8, 0x00)), d), header));
        EXPECT_EQ(Sw(reply), 0x9000);
        if (Data(reply).size() != 29) return {};
        EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 5), header);
        const Bytes plain = Decrypt(kTk1, Bytes(reply.begin() + 5, reply.begin() + 29));
        EXPECT_EQ(plain[0], 0x10);
        EXPECT_EQ(Hex(Bytes(plain.begin() + 17, plain.end())), "80000000000000");
        return Bytes(plain.begin() + 1, plain.begin() + 17);
    }

    // A command to the card; a 61 xx reply is followed by one GET RESPONSE.
    Bytes CardAll(const std::string& hex) {
        const Bytes reply = Card(hex);
        if ((Sw(reply) >> 8) != 0x61) return reply;
        return Card("00 C0 00 00" + Hex(Bytes{static_cast<uint8_t>(Sw(reply) & 0xFF)}));
    }

    // INITIALIZE FOR LOAD and CREDIT FOR LOAD as a host holding the load
    // key: the card's MAC1 is checked, MAC2 computed (spoilt when `spoil`),
    // and a TAC checked against `tacKey` (zeros when it is empty). Returns
    // the reply that ended the transaction.
    Bytes LoadPurse(uint8_t purse, uint32_t amount, const Bytes& loadKey, const Bytes& tacKey, bool spoil = false) {
        const Bytes type{static_cast<uint8_t>(purse == 2 ? 0x02 : 0x01)};
        const Bytes init = CardAll("80 50 00" + Hex(Bytes{purse}) + "0B 01" + Hex(Be32(amount)) + Hex(kTerminal));
        if (Sw(init) != 0x9000) return init;
        const Bytes d = Data(init);  // balance (4), online counter (2), 01, 00, random (4), MAC1 (4)
        EXPECT_EQ(d.size(), 16u);
        EXPECT_EQ(Hex(Bytes(d.begin() + 6, d.begin() + 8)), "0100");
        const Bytes balance(d.begin(), d.begin() + 4);
        const Bytes counter(d.begin() + 4, d.begin() + 6);
        const Bytes session = Encrypt(loadKey, Cat(Cat(Bytes(d.begin() + 8, d.begin() + 12), counter), {0x80, 0x00}));
        const Bytes amountTypeTerminal = Cat(Cat(Be32(amount), type), kTerminal);
        EXPECT_EQ(Hex(Bytes(d.begin() + 12, d.end())), Hex(Mac8(session, Cat(balance, amountTypeTerminal))));
        Bytes mac2 = Mac8(session, Cat(amountTypeTerminal, kDateTime));
        if (spoil) mac2[3] ^= 0x01;
        const Bytes credit = CardAll("80 52 00 00 0B" + Hex(kDateTime) + Hex(mac2));
        if (Sw(credit) == 0x9000) {
            const uint32_t before = static_cast<uint32_t>(balance[0]) << 24 | balance[1] << 16 | balance[2] << 8 |
                                    balance[3];
            const Bytes tacData = Cat(Cat(Cat(Be32(before + amount), counter), amountTypeTerminal), kDateTime);
            EXPECT_EQ(Hex(Data(credit)), tacKey.empty() ? "00000000" : Hex(Mac8(Fold(tacKey), tacData)));
        }
        return credit;
    }

    // INITIALIZE FOR PURCHASE and DEBIT FOR PURCHASE as a host holding the
    // purchase key, with terminal transaction number `number`; checks the
    // reply's TAC and MAC2 as above.
    Bytes Purchase(uint8_t purse, uint32_t amount, const Bytes& purchaseKey, const Bytes& tacKey, bool spoil = false) {
        const Bytes number = H("0000A1B2");
        const Bytes type{static_cast<uint8_t>(purse == 2 ? 0x06 : 0x05)};
        const Bytes init = CardAll("80 50 01" + Hex(Bytes{purse}) + "0B 01" + Hex(Be32(amount)) + Hex(kTerminal));
        if (Sw(init) != 0x9000) return init;
        const Bytes d = Data(init);  // balance (4), offline counter (2), 00 00 00, 01, 00, random (4)
        EXPECT_EQ(d.size(), 15u);
        EXPECT_EQ(Hex(Bytes(d.begin() + 6, d.begin() + 11)), "0000000100");
        const Bytes block = Cat(Cat(Bytes(d.begin() + 11, d.end()), Bytes(d.begin() + 4, d.begin() + 6)),
                                Bytes(number.begin() + 2, number.end()));
        const Bytes session = Encrypt(purchaseKey, block);
        const Bytes amountTypeTerminal = Cat(Cat(Be32(amount), type), kTerminal);
        Bytes mac1 = Mac8(session, Cat(amountTypeTerminal, kDateTime));
        if (spoil) mac1[0] ^= 0x80;
        const Bytes debit = CardAll("80 54 01 00 0F" + Hex(number) + Hex(kDateTime) + Hex(mac1));
        if (Sw(debit) == 0x9000) {
            const Bytes tac = tacKey.empty() ? Bytes(4, 0x00)
                                             : Mac8(Fold(tacKey), Cat(Cat(amountTypeTerminal, number), kDateTime));
            EXPECT_EQ(Hex(Data(debit)), Hex(Cat(tac, Mac8(session, Be32(amount)))));
        }
        return debit;
    }

    static long Balance(const char* df, int purse) {
        long balance = -1;
        EXPECT_EQ(cardsim_purse_balance(CARDSIM_FIELD, df, purse, &balance), 0) << df;
        return balance;
    }

    static std::string Trace() {
        std::string text(static_cast<size_t>(cardsim_trace(nullptr, 0)) + 1, '\0');
        cardsim_trace(&text[0], static_cast<int>(text.size()));
        text.pop_back();
        return text;
    }

    // Loads a state description given as text; expects success.
    static void Load(const std::string& text) { ASSERT_EQ(cardsim_load_state_text(text.c_str()), 0) << text; }

    DcHandle handle_ = 0;
};

// ---- reader ----

TEST_F(CardsimTest, InitAcceptsOnlyTheReaderPorts) {
    const struct {
        int16_t port;
        int32_t baud;
        bool opens;
    } cases[] = {
        {100, 115200, true}, {0, 115200, true},  {18, 115200, true},  {19, 115200, false},
        {-1, 115200, false}, {99, 115200, false}, {100, 12345, false},
    };
    for (const auto& c : cases) {
        const DcHandle h = dc_init(c.port, c.baud);
        EXPECT_EQ(h > 0, c.opens) << "port " << c.port << " baud " << c.baud;
        if (!c.opens) {
            EXPECT_EQ(h, -1);
        }
    }
}

TEST_F(CardsimTest, ClosedHandleFailsEveryCall) {
    unsigned char version[10] = {};
    EXPECT_EQ(dc_getver(handle_, version), 0);
    EXPECT_NE(version[0], 0);
    EXPECT_EQ(version[9], 0);
    EXPECT_EQ(dc_reset(handle_, 0), 0);
    EXPECT_EQ(dc_exit(handle_), 0);
    EXPECT_NE(dc_exit(handle_), 0);
    EXPECT_NE(dc_beep(handle_, 10), 0);
    EXPECT_NE(dc_reset(handle_, 1), 0);
    EXPECT_NE(dc_setcpu(handle_, 13), 0);
}

TEST_F(CardsimTest, TypeBActivationGivesTheIdentifier) {
    unsigned char answer[14] = {};
    ASSERT_EQ(dc_request_b(handle_, 0, 0, 0, answer), 0);
    EXPECT_EQ(answer[0], 0x50);
    EXPECT_EQ(Hex(Bytes(answer + 1, answer + 5)), "5A3C017E");
    // Exchanges need the card selected with its identifier.
    unsigned char command[] = {0x00, 0x84, 0x00, 0x00, 0x04};
    unsigned char length = 0;
    unsigned char reply[256];
    EXPECT_NE(dc_pro_commandlink(handle_, 5, command, &length, reply, 6, 240), 0);
    unsigned char wrong[4] = {1, 2, 3, 4};
    EXPECT_NE(dc_attrib(handle_, wrong, 0), 0);
    ASSERT_EQ(dc_attrib(handle_, answer + 1, 0), 0);
    EXPECT_EQ(dc_pro_commandlink(handle_, 5, command, &length, reply, 6, 240), 0);
    EXPECT_EQ(length, 6);
}

TEST_F(CardsimTest, RequestNeedsTypeBConfigured) {
    ASSERT_EQ(dc_exit(handle_), 0);  // the reader forgets its settings with its last handle
    const DcHandle h = dc_init(0, 115200);
    unsigned char answer[14] = {};
    ASSERT_EQ(dc_reset(h, 1), 0);
    EXPECT_NE(dc_request_b(h, 0, 0, 0, answer), 0);  // a fresh reader polls type A
    ASSERT_EQ(dc_config_card(h, 'B'), 0);
    EXPECT_EQ(dc_request_b(h, 0, 0, 0, answer), 0);
    EXPECT_NE(dc_config_card(h, 'X'), 0);
}

TEST_F(CardsimTest, RemovedCardStopsAnsweringUntilInserted) {
    ActivateField();
    ASSERT_EQ(cardsim_remove_card(CARDSIM_FIELD), 0);
    unsigned char command[] = {0x00, 0x84, 0x00, 0x00, 0x04};
    unsigned char length = 0x55;
    unsigned char reply[256];
    EXPECT_NE(dc_pro_commandlink(handle_, 5, command, &length, reply, 6, 240), 0);
    EXPECT_EQ(length, 0x55);
    unsigned char answer[14] = {};
    EXPECT_NE(dc_request_b(handle_, 0, 0, 0, answer), 0);
    ASSERT_EQ(cardsim_insert_card(CARDSIM_FIELD), 0);
    // Back in the field it waits for a new activation.
    EXPECT_NE(dc_pro_commandlink(handle_, 5, command, &length, reply, 6, 240), 0);
    ActivateField();
    EXPECT_EQ(Sw(Card("00 84 00 00 04")), 0x9000);

    // A SAM taken out of its slot.
    PowerSlot(13);
    ASSERT_EQ(cardsim_remove_card(13), 0);
    EXPECT_NE(dc_cpuapdu(handle_, 5, command, &length, reply), 0);
    EXPECT_NE(dc_setcpu(handle_, 13), 0);
    EXPECT_EQ(cardsim_remove_card(12), -1);
}

TEST_F(CardsimTest, ContactSlotsAnswerAfterReset) {
    unsigned char length = 0;
    unsigned char atr[17] = {};
    EXPECT_NE(dc_setcpu(handle_, 12), 0);  // empty slot
    EXPECT_NE(dc_cpureset(handle_, &length, atr), 0);
    ASSERT_EQ(dc_setcpu(handle_, 14), 0);
    unsigned char command[] = {0x00, 0xB0, 0x00, 0x00, 0x05};
    unsigned char reply[256];
    EXPECT_NE(dc_cpuapdu(handle_, 5, command, &length, reply), 0);  // not reset yet
    ASSERT_EQ(dc_cpureset(handle_, &length, atr), 0);
    EXPECT_GT(length, 2);
    EXPECT_LE(length, 17);
    EXPECT_EQ(atr[0], 0x3B);
    PowerSlot(13);

    // dc_cpuapdu goes to the slot chosen last; both SAMs stay powered.
    const struct {
        unsigned char slot;
        const char* identity;
    } sams[] = {{13, "015678901F"}, {14, "025678902F"}, {13, "015678901F"}};
    for (const auto& s : sams) {
        ASSERT_EQ(dc_setcpu(handle_, s.slot), 0);
        EXPECT_EQ(Sw(Send(s.slot, H("00 A4 00 00 02 3F 00"))), 0x9000);
        EXPECT_EQ(Sw(Send(s.slot, H("00 A4 02 00 02 00 15"))), 0x9000);
        EXPECT_EQ(Hex(Send(s.slot, H("00 B0 00 00 05"))), std::string(s.identity) + "9000");
    }
    EXPECT_EQ(Hex(Sam("00 A4 02 00 02 00 16")), "9000");
    EXPECT_EQ(Hex(Sam("00 B0 00 00 06")), "1122334455669000");
}

TEST_F(CardsimTest, BeepsAndCallsAreLogged) {
    cardsim_clear_logs();
    EXPECT_EQ(dc_beep(handle_, 10), 0);
    EXPECT_EQ(dc_beep(handle_, 25), 0);
    ASSERT_EQ(cardsim_beep_count(), 2);
    EXPECT_EQ(cardsim_beep_duration(1), 25);
    EXPECT_EQ(cardsim_beep_duration(2), -1);
    EXPECT_EQ(cardsim_call_count("dc_beep"), 2);
    char text[64];
    const int n = cardsim_call_log(text, sizeof text);
    EXPECT_EQ(std::string(text), "dc_beep 0\ndc_beep 0\n");
    EXPECT_EQ(n, 20);
    EXPECT_EQ(cardsim_call_log(text, 5), 20);
    EXPECT_EQ(std::string(text), "dc_b");
}

TEST_F(CardsimTest, FailNextForcesOneResult) {
    EXPECT_EQ(cardsim_fail_next("dc_nothing", 1), -1);
    EXPECT_EQ(cardsim_fail_next("dc_reset", 0), -1);

    ASSERT_EQ(cardsim_fail_next("dc_init", -1), 0);
    EXPECT_EQ(dc_init(100, 115200), -1);
    EXPECT_GT(dc_init(100, 115200), 0);

    // Two forced request failures in a row, then the card answers again.
    ASSERT_EQ(cardsim_fail_next("dc_request_b", 7), 0);
    ASSERT_EQ(cardsim_fail_next("dc_request_b", -3), 0);
    unsigned char answer[14] = {};
    EXPECT_EQ(dc_request_b(handle_, 0, 0, 0, answer), 7);
    EXPECT_EQ(dc_request_b(handle_, 0, 0, 0, answer), -3);
    EXPECT_EQ(answer[0], 0);
    EXPECT_EQ(dc_request_b(handle_, 0, 0, 0, answer), 0);

    // A forced exchange failure never reaches the card.
    ActivateField();
    cardsim_clear_logs();
    ASSERT_EQ(cardsim_fail_next("dc_pro_commandlink", 1), 0);
    unsigned char command[] = {0x00, 0x84, 0x00, 0x00, 0x04};
    unsigned char length = 0;
    unsigned char reply[256];
    EXPECT_EQ(dc_pro_commandlink(handle_, 5, command, &length, reply, 6, 240), 1);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(cardsim_apdu_count(), 0);
    EXPECT_EQ(dc_pro_commandlink(handle_, 5, command, &length, reply, 6, 240), 0);
    EXPECT_EQ(cardsim_apdu_count(), 1);
}

TEST_F(CardsimTest, ScriptedRepliesStandInForTheCard) {
    ActivateField();
    PowerSlot(13);
    const Bytes more = H("61 10");
    const Bytes rest = Cat(H("00112233445566778899AABBCCDDEEFF"), H("90 00"));
    ASSERT_EQ(cardsim_script_reply(CARDSIM_FIELD, more.data(), 2), 0);
    ASSERT_EQ(cardsim_script_reply(CARDSIM_FIELD, rest.data(), static_cast<int>(rest.size())), 0);
    const Bytes wrong = H("6A 82");
    ASSERT_EQ(cardsim_script_reply(13, wrong.data(), 2), 0);
    EXPECT_EQ(cardsim_script_reply(13, wrong.data(), -1), -1);
    cardsim_clear_logs();

    EXPECT_EQ(Card("00 A4 00 00 02 3F 00"), more);
    EXPECT_EQ(Card("00 C0 00 00 10"), rest);
    EXPECT_EQ(Sam("00 A4 00 00 02 DF 01"), wrong);
    // The scripts are used up; the cards answer again.
    EXPECT_EQ(Sw(Card("00 C0 00 00 10")), 0x6985);
    EXPECT_EQ(Sw(Sam("00 A4 00 00 02 DF 01")), 0x9000);

    ASSERT_EQ(cardsim_apdu_count(), 5);
    unsigned char command[CARDSIM_MAX_APDU];
    unsigned char reply[CARDSIM_MAX_APDU];
    int commandLength = 0;
    int replyLength = 0;
    EXPECT_EQ(cardsim_apdu_entry(2, command, &commandLength, reply, &replyLength), 13);
    EXPECT_EQ(Hex(Bytes(command, command + commandLength)), "00A4000002DF01");
    EXPECT_EQ(Hex(Bytes(reply, reply + replyLength)), "6A82");
    EXPECT_EQ(cardsim_apdu_entry(0, nullptr, nullptr, nullptr, nullptr), CARDSIM_FIELD);
    EXPECT_EQ(cardsim_apdu_entry(5, nullptr, nullptr, nullptr, nullptr), -1);
}

// ---- user card ----

TEST_F(CardsimTest, CardTypeProbe) {
    // SELECT MF, then SELECT EF06 under it, as the card-type probe sends them.
    const struct {
        int kind;
        uint16_t mf;
        uint16_t ef06;
    } cases[] = {{1, 0x9000, 0x9000}, {2, 0x6985, 0}, {3, 0x9000, 0x6A82}, {4, 0x9000, 0x9000}};
    for (const auto& c : cases) {
        ASSERT_EQ(cardsim_use_user_card(c.kind), 0);
        ActivateField();
        EXPECT_EQ(Sw(Card("00 A4 00 00 02 3F 00")), c.mf) << "kind " << c.kind;
        if (c.ef06 != 0) {
            EXPECT_EQ(Sw(Card("00 A4 02 00 02 EF 06")), c.ef06) << "kind " << c.kind;
        }
    }
    EXPECT_EQ(cardsim_use_user_card(5), -1);
}

TEST_F(CardsimTest, ChallengesAreFreshAndReproducible) {
    ActivateField();
    const Bytes first = Challenge(4);
    const Bytes second = Challenge(8);
    EXPECT_EQ(first.size(), 4u);
    EXPECT_EQ(second.size(), 8u);
    EXPECT_NE(Hex(first), Hex(Bytes(second.begin(), second.begin() + 4)));
    EXPECT_EQ(Sw(Card("00 84 00 00 05")), 0x6700);
    EXPECT_EQ(Sw(Card("00 84 00 01 04")), 0x6A86);

    cardsim_reset_world();
    handle_ = Open();
    ActivateField();
    EXPECT_EQ(Challenge(4), first);
    EXPECT_EQ(Challenge(8), second);
}

TEST_F(CardsimTest, SelectAndReadBinary) {
    ActivateField();
    const Bytes fci = Card("00 A4 00 00 02 3F 00");
    EXPECT_EQ(Hex(fci), "6F10840E" + Hex(Bytes{'1', 'P', 'A', 'Y', '.', 'S', 'Y', 'S', '.', 'D', 'D', 'F', '0', '1'}) +
                            "9000");
    EXPECT_EQ(Sw(Card("00 B0 00 00 04")), 0x6986);  // no EF yet
    EXPECT_EQ(Sw(Card("00 A4 02 00 02 EF 06")), 0x9000);
    const struct {
        const char* command;
        const char* reply;
    } cases[] = {
        {"00 B0 00 00 0A", "303030303132333435369000"},  // card number
        {"00 B0 00 0A 01", "019000"},                      // card class
        {"00 B0 00 3B 04", "D5C5C8FD9000"},              // holder name at 59
        {"00 B0 00 78 01", "009000"},                      // last byte
        {"00 B0 00 77 04", "6C02"},                        // two bytes left
        {"00 B0 00 79 01", "6B00"},                        // past the end
        {"00 B0 00 00", "6700"},                           // no Le
        {"00 A4 02 00 02 DF 03", "6A82"},                  // a DF is no EF
        {"00 A4 00 00 02 EF 09", "6A82"},
        {"00 A4 00 00 03 3F 00 00", "6700"},
        {"00 A4 01 00 02 3F 00", "6A86"},
        {"00 CA 00 00 00", "6D00"},  // unknown instruction
        {"A0 A4 00 00 02 3F 00", "6E00"},  // unknown class
        {"80 B0 00 00 01", "6E00"},  // known instruction, wrong class
        {"84 A4 00 00 06 3F 00 01 02 03 04", "6E00"},
        {"00 A4 00 00 02 3F", "6700"},  // Lc says more than comes
        {"80 1A 28 03 08 31 30 30 30 30 30 30 31", "6D00"},  // a PSAM command
    };
    for (const auto& c : cases) EXPECT_EQ(Hex(Card(c.command)), c.reply) << c.command;

    // By DF name, then an EF of the DF above it by FID.
    EXPECT_EQ(Hex(Card("00 A4 04 00 09 A0 00 00 80 03 86 98 07 00")), "6F0B8409A000008003869807009000");
    EXPECT_EQ(Sw(Card("00 A4 04 0C 09 A0 00 00 80 03 86 98 07 00")), 0x9000);
    EXPECT_EQ(Sw(Card("00 A4 00 00 02 EF 07")), 0x9000);
    EXPECT_EQ(Hex(Card("00 B0 00 00 02")), "00009000");
}

TEST_F(CardsimTest, ExternalAuthenticationWithThePsamsCryptogram) {
    // EF07 is written after key 01 of the MF, a per-challenge key: the PSAM
    // derives the key from its master 28 03 with the challenge itself. A
    // 4-byte challenge is padded with zeros to the block.
    for (int n : {8, 4}) {
        SCOPED_TRACE(n);
        ActivateField();
        PowerSlot(13);
        ASSERT_EQ(Sw(Sam("00 A4 00 00 02 DF 01")), 0x9000);
        ASSERT_EQ(Sw(Card("00 A4 00 00 02 3F 00")), 0x9000);
        ASSERT_EQ(Sw(Card("00 A4 02 00 02 EF 07")), 0x9000);
        EXPECT_EQ(Sw(Card("00 D6 00 00 02 12 34")), 0x6982);

        Bytes r = Challenge(n);
        r.resize(8, 0x00);
        const Bytes c = PsamCryptogram(0x28, 0x03, r, r);
        EXPECT_EQ(Sw(Send(CARDSIM_FIELD, Cat(H("00 82 00 01 08"), c))), 0x9000);
        EXPECT_EQ(Sw(Card("00 D6 00 00 02 12 34")), 0x9000);
        EXPECT_EQ(Hex(Card("00 B0 00 00 03")), "1234009000");

        // Going into DF03 keeps the MF's state; a new activation ends it.
        EXPECT_EQ(Sw(Card("00 A4 00 00 02 DF 03")), 0x9000);
        EXPECT_EQ(Sw(Card("00 A4 00 00 02 EF 07")), 0x9000);
        EXPECT_EQ(Sw(Card("00 D6 00 00 01 30")), 0x9000);
        ActivateField();
        EXPECT_EQ(Sw(Card("00 A4 02 00 02 EF 07")), 0x9000);
        EXPECT_EQ(Sw(Card("00 D6 00 00 01 30")), 0x6982);
    }
}

TEST_F(CardsimTest, ExternalAuthenticationRefusals) {
    ActivateField();
    PowerSlot(13);
    ASSERT_EQ(Sw(Sam("00 A4 00 00 02 DF 01")), 0x9000);
    // Key 01 is per challenge: a key diversified with the card identity, or
    // from another master, gives 63 00.
    const struct {
        bool challengeAsData;
        uint8_t index;
    } wrongKeys[] = {{false, 0x03}, {true, 0x04}};
    for (const auto& k : wrongKeys) {
        const Bytes r = Challenge(8);
        const Bytes c = PsamCryptogram(0x28, k.index, k.challengeAsData ? r : kIdentity, r);
        EXPECT_EQ(Sw(Send(CARDSIM_FIELD, Cat(H("00 82 00 01 08"), c))), 0x6300);
    }
    // A challenge serves one attempt.
    const Bytes r = Challenge(8);
    const Bytes right = PsamCryptogram(0x28, 0x03, r, r);
    EXPECT_EQ(Sw(Send(CARDSIM_FIELD, Cat(H("00 82 00 01 08"), right))), 0x9000);
    EXPECT_EQ(Sw(Send(CARDSIM_FIELD, Cat(H("00 82 00 01 08"), right))), 0x6985);

    const struct {
        std::string command;
        uint16_t sw;
    } malformed[] = {
        {"00820002 08" + Hex(right), 0x6A88},  // no key 02
        {"00820001 04 01020304", 0x6700},
        {"00820101 08" + Hex(right), 0x6A86},
    };
    for (const auto& m : malformed) {
        Challenge(8);
        EXPECT_EQ(Sw(Card(m.command)), m.sw) << m.command;
    }
}

// A state lives with the DF where its key is: entering a DF below keeps
// it, leaving the DF ends it.
TEST_F(CardsimTest, SecurityStateEndsWhenItsDfIsLeft) {
    const Bytes key = H("1F2E3D4C5B6A79880123456789ABCDEF");
    Load("card field\n"
         "df 3F00\n"
         "df 3F00/DF02\n"
         "key 3F00/DF02 use=extauth id=01 value=" + Hex(key) + "\n"
         "key 3F00/DF02 use=pin id=00 value=4321\n"
         "ef 3F00/DF02/EF01 kind=binary size=4 update=key:01\n"
         "ef 3F00/DF02/EF02 kind=binary size=4 update=pin\n"
         "df 3F00/DF02/DF05\n"
         "ef 3F00/DF02/DF05/EF01 kind=binary size=4 update=key:01\n");
    ActivateField();
    ASSERT_EQ(Sw(Card("00 A4 00 00 02 DF 02")), 0x9000);
    EXPECT_EQ(Sw(Send(CARDSIM_FIELD, Cat(H("00 82 00 01 08"), Encrypt(key, Challenge(8))))), 0x9000);
    EXPECT_EQ(Sw(Card("00 20 00 00 02 43 21")), 0x9000);
    const struct {
        const char* command;
        uint16_t sw;
    } steps[] = {
        {"00 A4 02 00 02 EF 01", 0x9000}, {"00 D6 00 00 01 11", 0x9000},
        {"00 A4 02 00 02 EF 02", 0x9000}, {"00 D6 00 00 01 22", 0x9000},
        {"00 A4 00 00 02 DF 05", 0x9000}, {"00 A4 02 00 02 EF 01", 0x9000},
        {"00 D6 00 00 01 33", 0x9000},  // key 01 of DF02, above
        {"00 A4 00 00 02 3F 00", 0x9000}, {"00 A4 00 00 02 DF 02", 0x9000},
        {"00 A4 02 00 02 EF 01", 0x9000}, {"00 D6 00 00 01 44", 0x6982},
        {"00 A4 02 00 02 EF 02", 0x9000}, {"00 D6 00 00 01 55", 0x6982},
    };
    for (const auto& st : steps) EXPECT_EQ(Sw(Card(st.command)), st.sw) << st.command;
}

TEST_F(CardsimTest, VerifyPin) {
    ActivateField();
    EXPECT_EQ(Sw(Card("00 20 00 00 02 91 68")), 0x6A88);  // no PIN in the MF
    ASSERT_EQ(Sw(Card("00 A4 00 00 02 DF 03")), 0x9000);
    // In order: each row's status follows from the rows before it.
    const struct {
        const char* command;
        uint16_t sw;
    } steps[] = {
        {"00 20 00 00 02 91 68", 0x9000}, {"00 20 00 00 02 91 69", 0x63C2}, {"00 20 00 00 00", 0x63C2},
        {"00 20 00 00 02 91 68", 0x9000},  // a right PIN restores the tries
        {"00 20 00 00 03 91 68 FF", 0x63C2}, {"00 20 00 00 01 91", 0x63C1},   {"00 20 00 00 02 12 34", 0x63C0},
        {"00 20 00 00 02 91 68", 0x6983},  // blocked
        {"00 20 00 00 00", 0x6983},       {"00 20 01 00 02 91 68", 0x6A86},
        // The cardholder PIN of the same DF is a PIN of its own.
        {"00 20 00 00 02 78 11", 0x9000}, {"00 20 00 01 02 78 11", 0x9000}, {"00 20 00 01 02 91 68", 0x63C2},
    };
    for (const auto& s : steps) EXPECT_EQ(Sw(Card(s.command)), s.sw) << s.command;

    char trace[4096];
    cardsim_trace(trace, sizeof trace);
    const std::string text = trace;
    EXPECT_NE(text.find("00 20 00 00 02 (PIN hidden)"), std::string::npos) << text;
    EXPECT_EQ(text.find("91 68"), std::string::npos) << text;
}

TEST_F(CardsimTest, GetResponseWhenChainingIsOn) {
    ASSERT_EQ(cardsim_set_chaining(CARDSIM_FIELD, 0), 0);
    ActivateField();
    EXPECT_EQ(Hex(Card("00 A4 00 00 02 3F 00")), "6112");
    const Bytes first = Card("00 C0 00 00 04");
    EXPECT_EQ(Hex(first), "6F10840E610E");
    EXPECT_EQ(Hex(Card("00 C0 00 00 0F")), "6C0E");
    EXPECT_EQ(Hex(Card("00 C0 00 00 0E")), Hex(Bytes{'1', 'P', 'A', 'Y', '.', 'S', 'Y', 'S', '.', 'D', 'D', 'F', '0', '1'}) + "9000");
    EXPECT_EQ(Hex(Card("00 C0 00 00 0E")), "6985");
    // Status-only replies come directly; another command drops waiting data.
    EXPECT_EQ(Hex(Card("00 A4 02 00 02 EF 06")), "9000");
    EXPECT_EQ(Hex(Card("00 B0 00 00 0A")), "610A");
    EXPECT_EQ(Hex(Card("00 A4 02 00 02 EF 06")), "9000");
    EXPECT_EQ(Hex(Card("00 C0 00 00 0A")), "6985");
    EXPECT_EQ(Sw(Card("00 84 00 00 04")), 0x6104);
    EXPECT_EQ(Hex(Card("00 C0 00 00 0A")), "6C04");

    // A threshold lets short replies through; the PSAM chains the same way.
    ASSERT_EQ(cardsim_set_chaining(CARDSIM_FIELD, 8), 0);
    EXPECT_EQ(Hex(Card("00 B0 00 0A 01")), "019000");
    ASSERT_EQ(cardsim_set_chaining(13, 0), 0);
    PowerSlot(13);
    EXPECT_EQ(Hex(Sam("00 A4 00 00 02 DF 01")), "6113");
    EXPECT_EQ(Hex(Sam("00 C0 00 00 13")), "6F11840FD156000001C7E0E1B0D4BAD6A7B8B69000");
    EXPECT_EQ(cardsim_set_chaining(12, 0), -1);
}

// ---- PSAM ----

TEST_F(CardsimTest, PsamApplicationAnswersTheExpectedFci) {
    PowerSlot(13);
    EXPECT_EQ(Hex(Sam("00 A4 00 00 02 DF 01")), "6F11840FD156000001C7E0E1B0D4BAD6A7B8B69000");
    EXPECT_EQ(Hex(Sam("00 A4 04 00 05 D1 56 00 00 01")), "6A82");  // the whole name is needed
}

// A PSAM with a master key the test knows: its answers must equal the
// host's own computation.
TEST_F(CardsimTest, PsamComputationsMatchTheHost) {
    const Bytes master = H("00112233445566778899AABBCCDDEEFF");
    Load("card slot 13 kind=psam\n"
         "option atr=3B0200 seed=9\n"
         "df 3F00\n"
         "df 3F00/DF01 name=D156000001\n"
         "key 3F00/DF01 use=master type=28 id=01 value=" + Hex(master) + "\n");
    PowerSlot(13);
    const Bytes d = H("31 12 34 56 78 9A BC DE");
    const Bytes w = Derive(master, d);

    EXPECT_EQ(Sw(Sam("80 FA 00 00 08 0102030405060708")), 0x6985);  // no working key yet
    EXPECT_EQ(Sw(Sam("80 1A 28 01 08" + Hex(d))), 0x6A88);        // master keys live in DF01
    ASSERT_EQ(Sw(Sam("00 A4 00 00 02 DF 01")), 0x9000);
    EXPECT_EQ(Sw(Sam("80 1A 28 02 08" + Hex(d))), 0x6A88);
    EXPECT_EQ(Sw(Sam("80 1A 28 01 04 01020304")), 0x6700);
    ASSERT_EQ(Sw(Sam("80 1A 28 01 08" + Hex(d))), 0x9000);

    // DES computation: each block alone.
    const Bytes b1 = H("0102030405060708");
    const Bytes b2 = H("F0E1D2C3B4A59687");
    EXPECT_EQ(Hex(Sam("80 FA 00 00 10" + Hex(b1) + Hex(b2))), Hex(Encrypt(w, b1)) + Hex(Encrypt(w, b2)) + "9000");

    // MAC with start value over data the caller padded: the same as the
    // host's MAC of the unpadded data.
    const Bytes iv = H("A1B2C3D400000000");
    const Bytes data = H("84 80 00 00 04");
    uint8_t mac[4];
    des::Mac(w.data(), 16, iv.data(), data.data(), data.size(), mac);
    EXPECT_EQ(Hex(Sam("80 FA 05 00 10" + Hex(iv) + Hex(data) + "800000")), Hex(Bytes(mac, mac + 4)) + "9000");
    const Bytes longData = H("0011223344556677889900112233445566778899AABBCCDDEE");
    des::Mac(w.data(), 16, iv.data(), longData.data(), longData.size(), mac);
    EXPECT_EQ(Hex(Sam("80 FA 05 00 28" + Hex(iv) + Hex(longData) + "80000000000000")),
              Hex(Bytes(mac, mac + 4)) + "9000");

    const struct {
        const char* command;
        const char* reply;
    } refusals[] = {
        {"80 FA 00 00 07 01020304050607", "6700"},
        {"80 FA 05 00 08 0102030405060708", "6700"},  // a start value and no data
        {"80 FA 01 00 08 0102030405060708", "6A86"},
        {"00 FA 00 00 08 0102030405060708", "6E00"},
    };
    for (const auto& r : refusals) EXPECT_EQ(Hex(Sam(r.command)), r.reply) << r.command;

    // A reset forgets the working key.
    PowerSlot(13);
    EXPECT_EQ(Sw(Sam("80 FA 00 00 08" + Hex(b1))), 0x6985);
}

// ---- secure messaging ----

// A card whose EF01 in the MF, in DF02 and in DF02/DF06 are free to write;
// DF02 has a line-protection key of its own, DF06 below it has none.
std::string SecuredCard(int scheme, const Bytes& transportKey) {
    return "card field\n"
           "option scheme=" + std::to_string(scheme) + " transport-key=" + Hex(transportKey) + "\n"
           "df 3F00\n"
           "ef 3F00/EF01 kind=binary size=8\n"
           "df 3F00/DF02\n"
           "key 3F00/DF02 use=line id=00 value=0F1E2D3C4B5A69788796A5B4C3D2E1F0\n"
           "ef 3F00/DF02/EF01 kind=binary size=8\n"
           "df 3F00/DF02/DF06\n"
           "ef 3F00/DF02/DF06/EF01 kind=binary size=8\n";
}

TEST_F(CardsimTest, SecuredCommandsCarryTheLineMac) {
    const Bytes dfKey = H("0F1E2D3C4B5A69788796A5B4C3D2E1F0");
    // DF06 is under the transport key although DF02 above it has a key:
    // only a DF's own key replaces the transport key.
    const struct {
        int scheme;
        Bytes transport;
        std::vector<const char*> path;
        bool ownKey;
    } cases[] = {
        {1, kTk1, {}, false},           {2, kTk2, {}, false},
        {1, kTk1, {"DF02"}, true},      {2, kTk2, {"DF02"}, true},
        {1, kTk1, {"DF02", "DF06"}, false}, {2, kTk2, {"DF02", "DF06"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("scheme " + std::to_string(c.scheme) + " depth " + std::to_string(c.path.size()));
        Load(SecuredCard(c.scheme, c.transport));
        ActivateField();
        for (const char* df : c.path) ASSERT_EQ(Sw(Card(std::string("00 A4 00 00 02") + df)), 0x9000);
        ASSERT_EQ(Sw(Card("00 A4 02 00 02 EF 01")), 0x9000);
        const Bytes& key = c.ownKey ? dfKey : c.transport;
        const Bytes& wrongKey = c.ownKey ? c.transport : dfKey;

        const Bytes command = H("04 D6 00 00 07 AA BB CC");
        const int n = c.scheme == 1 ? 8 : 4;
        EXPECT_EQ(Sw(Send(CARDSIM_FIELD, WithLineMac(c.scheme, key, Challenge(n), command))), 0x9000);
        EXPECT_EQ(Hex(Card("00 B0 00 00 03")), "AABBCC9000");

        const Bytes r = Challenge(n);
        const Bytes good = WithLineMac(c.scheme, key, r, command);
        EXPECT_EQ(Sw(Send(CARDSIM_FIELD, WithLineMac(c.scheme, wrongKey, r, command))), 0x6988);
        EXPECT_EQ(Sw(Send(CARDSIM_FIELD, good)), 0x6988);  // one challenge, one try
        Bytes tampered = WithLineMac(c.scheme, key, Challenge(n), command);
        tampered[5] ^= 0x01;
        EXPECT_EQ(Sw(Send(CARDSIM_FIELD, tampered)), 0x6988);
        EXPECT_EQ(Hex(Card("00 B0 00 00 03")), "AABBCC9000");
        EXPECT_EQ(Sw(Card("84 E2 00 00 04 01020304")), 0x6D00);
    }
}

// ---- personalisation: file creation, key writing, close and erase ----

TEST_F(CardsimTest, FileCreationBuildsTheTree) {
    ASSERT_EQ(cardsim_use_user_card(2), 0);  // no MF yet
    ActivateField();
    const std::string mf = "80 8A 00 00 1C 3F 00 10 00 08 33 01 1A 03 80 00 0E"
                           "31 50 41 59 2E 53 59 53 2E 44 44 46 30 31 FF FF";  // "1PAY.SYS.DDF01"
    const std::string adf = "80 8A 01 00 1C AD F1 20 00 00 00 01 6C 00 F0 00 09"
                            "A0 00 00 00 03 86 98 07 01 FF FF FF FF FF FF FF";
    // In order: each row's status follows from the rows before it.
    const struct {
        std::string command;
        const char* reply;
    } steps[] = {
        {"80 8A 02 00 08 EF 15 31 00 00 E1 00 01", "6985"},  // no MF yet
        {adf, "6985"},
        {"80 8A 00 00 05 3F 00 10 00 08", "6700"},
        {mf, "9000"},
        {mf, "6A89"},
        {"00 A4 00 00 02 3F 00", "6F10840E315041592E5359532E4444463031" "9000"},
        {adf, "9000"},
        {adf, "6A89"},
        {"80 8A 01 00 10 AD F2 20 00 00 00 01 6C 00 F0 00 09 A0 00 00 00", "6700"},  // name cut short
        {"80 8A 03 00 08 EF 15 31 00 00 E1 00 01", "6A86"},
        // Creating a DF does not enter it: this EF goes into the MF.
        {"80 8A 02 00 08 00 15 31 00 00 08 00 00", "9000"},
        {"00 A4 04 00 09 A0 00 00 00 03 86 98 07 01", "6F0B8409A000000003869807019000"},
        {"00 A4 02 00 02 00 15", "6A82"},
        {"80 8A 02 00 08 EF 15 31 00 00 E1 00 01", "9000"},  // 225 bytes, update after key 01
        {"80 8A 02 00 08 EF 15 31 00 00 E1 00 01", "6A89"},
        {"80 8A 02 00 08 EF 16 31 00 10 00 00 01", "9000"},  // 4096 bytes
        {"80 8A 02 00 08 00 18 32 00 04 03 90 FF", "9000"},  // linear, 3 records of 4, never updated
        {"80 8A 02 00 08 00 19 36 00 02 05 00 00", "9000"},  // cyclic, 5 records of 2
        {"80 8A 02 00 08 00 02 35 00 00 00 00 00", "9000"},  // electronic purse
        {"80 8A 02 00 08 00 01 37 00 00 00 00 00", "9000"},  // electronic deposit
        {"80 8A 02 00 07 00 03 31 00 00 10 00", "6700"},
        {"80 8A 02 00 08 00 03 33 00 00 10 00 00", "6A80"},  // no such file type
        // What was created, read back; the FID's low byte is the short identifier.
        {"00 B0 95 E0 01", "009000"},
        {"00 B0 00 E1 01", "6B00"},
        {"00 D6 00 00 01 11", "6982"},
        {"00 A4 02 00 02 EF 16", "9000"},
        {"00 B0 0F FF 01", "009000"},
        {"00 B0 10 00 01", "6B00"},
        {"00 B2 03 C4 00", "FFFFFFFF9000"},
        {"00 DC 01 C4 04 01020304", "6982"},
        {"00 B2 05 CC 00", "FFFF9000"},
        {"80 5C 00 02 04", "000000009000"},
        {"80 5C 00 01 04", "000000009000"},
    };
    for (const auto& st : steps) EXPECT_EQ(Hex(Card(st.command)), st.reply) << st.command;
}

// A card of either scheme with DF03 and an ADF below it; DF03 has an
// external-authentication key 01 of key type 00, no line-protection key.
// The issuer PIN the card installs is 12 34.
std::string BlankDfCard(int scheme, const Bytes& transportKey, const Bytes& key01) {
    return "card field\n"
           "option scheme=" + std::to_string(scheme) + " transport-key=" + Hex(transportKey) + " pin=1234\n"
           "df 3F00\n"
           "df 3F00/DF03\n"
           "key 3F00/DF03 use=extauth id=01 value=" + Hex(key01) + "\n"
           "df 3F00/DF03/ADF1\n";
}

TEST_F(CardsimTest, KeyWritesPlainThenUnderTheDfKey) {
    const Bytes master = H("00112233445566778899AABBCCDDEEFF");
    const Bytes k1 = H("1111111111111111AAAAAAAAAAAAAAAA");
    const Bytes k2 = H("2222222222222222BBBBBBBBBBBBBBBB");
    const Bytes k0 = H("0000000000000000CCCCCCCCCCCCCCCC");
    for (const auto& [scheme, transport] : {std::make_pair(1, kTk1), std::make_pair(2, kTk2)}) {
        SCOPED_TRACE("scheme " + std::to_string(scheme));
        Load(BlankDfCard(scheme, transport, k0));
        ActivateField();
        cardsim_clear_logs();
        auto authenticate = [&](const Bytes& key) {
            return Sw(Send(CARDSIM_FIELD, Cat(H("00 82 00 01 08"), Encrypt(key, Challenge(8)))));
        };
        ASSERT_EQ(Sw(Card("00 A4 00 00 02 DF 03")), 0x9000);

        // A DF still open for creation takes keys in plain; a written key
        // replaces the one of its id, whatever type that was installed with.
        EXPECT_EQ(authenticate(k0), 0x9000);
        EXPECT_EQ(Sw(Card("80 D4 00 00 1A" + Hex(Attributes(0x0E, 0x01)) + Hex(k1))), 0x9000);
        EXPECT_EQ(Sw(Card("80 D4 00 00 19" + Hex(Attributes(0x0E, 0x01)) + Hex(k1).substr(2))), 0x6700);
        EXPECT_EQ(authenticate(k0), 0x6300);
        EXPECT_EQ(authenticate(k1), 0x9000);
        EXPECT_EQ(Sw(WriteKey(scheme, transport, Attributes(0x00, 0x00), master)), 0x9000);
        // Closed, the DF takes keys only enciphered.
        EXPECT_EQ(Sw(SendSecured(scheme, master, H("84 1C 00 00 04"))), 0x9000);
        EXPECT_EQ(Sw(Card("80 D4 00 00 1A" + Hex(Attributes(0x0E, 0x01)) + Hex(k2))), 0x6982);
        // From now on the master key protects the DF's secured commands.
        EXPECT_EQ(Sw(WriteKey(scheme, transport, Attributes(0x0E, 0x01), k2)), 0x6988);
        EXPECT_EQ(Sw(WriteKey(scheme, master, Attributes(0x0E, 0x01), k2)), 0x9000);
        EXPECT_EQ(authenticate(k1), 0x6300);  // replaced
        EXPECT_EQ(authenticate(k2), 0x9000);

        // The ADF below stays under the transport key.
        ASSERT_EQ(Sw(Card("00 A4 00 00 02 AD F1")), 0x9000);
        EXPECT_EQ(Sw(WriteKey(scheme, master, Attributes(0x0E, 0x02), k1)), 0x6988);
        EXPECT_EQ(Sw(WriteKey(scheme, transport, Attributes(0x0E, 0x02), k1)), 0x9000);
        // A record of another layout installs the issuer PIN in the current DF.
        EXPECT_EQ(Sw(Card("00 20 00 00 02 12 34")), 0x6A88);
        EXPECT_EQ(Sw(WriteRecord(scheme, transport, H("0102030405060708090A"))), 0x9000);
        EXPECT_EQ(Sw(Card("00 20 00 00 02 12 34")), 0x9000);

        // The plain PIN command does the same, in its own class only.
        ASSERT_EQ(Sw(Card("00 A4 00 00 02 3F 00")), 0x9000);
        EXPECT_EQ(Sw(Card("00 20 00 00 02 12 34")), 0x6A88);
        EXPECT_EQ(Sw(Card("06 A1 72 26 05 1B 47 71 50 58")), 0x9000);
        EXPECT_EQ(Sw(Card("00 20 00 00 02 12 34")), 0x9000);
        EXPECT_EQ(Sw(Card("06 A4 00 00 02 3F 00")), 0x6E00);
        EXPECT_EQ(Sw(Card("02 A1 72 26 02 12 34")), 0x6E00);

        // Traces show neither keys nor PINs.
        const std::string text = Trace();
        EXPECT_NE(text.find("80 D4 00 00 1A 0E 01 02 03 01 33 00 00 00 00 (key hidden)"), std::string::npos);
        EXPECT_NE(text.find("84 D4 00 00 24 (key hidden)"), std::string::npos);
        EXPECT_NE(text.find("06 A1 72 26 05 (PIN hidden)"), std::string::npos);
        EXPECT_EQ(text.find("11 11 11 11"), std::string::npos) << text;
        EXPECT_EQ(text.find("1B 47 71"), std::string::npos) << text;
    }
}

// 84 1C ends creation in the current DF, 84 80 erases it; both under the
// DF's own key.
TEST_F(CardsimTest, CloseAndEraseUnderTheDfKey) {
    const Bytes master = H("0F1E2D3C4B5A69788796A5B4C3D2E1F0");
    const std::string createEf = "80 8A 02 00 08 00 06 31 00 00 02 00 00";
    for (const auto& [scheme, transport] : {std::make_pair(1, kTk1), std::make_pair(2, kTk2)}) {
        SCOPED_TRACE("scheme " + std::to_string(scheme));
        Load("card field\n"
             "option scheme=" + std::to_string(scheme) + " transport-key=" + Hex(transport) + "\n"
             "df 3F00\n"
             "df 3F00/DF03 name=A00000800386980700\n"
             "key 3F00/DF03 use=line id=00 value=" + Hex(master) + "\n"
             "key 3F00/DF03 use=pin id=00 value=9168\n"
             "ef 3F00/DF03/EF01 kind=binary size=2\n");
        ActivateField();
        ASSERT_EQ(Sw(Card("00 A4 00 00 02 DF 03")), 0x9000);
        const Bytes erase = H("84 80 00 01 04");

        EXPECT_EQ(Sw(SendSecured(scheme, transport, H("84 1C 00 00 04"))), 0x6988);
        EXPECT_EQ(Sw(Card("80 1C 00 00")), 0x6982);  // never in plain
        EXPECT_EQ(Sw(Card(createEf)), 0x9000);
        EXPECT_EQ(Sw(SendSecured(scheme, master, H("84 1C 00 00 04"))), 0x9000);
        EXPECT_EQ(Sw(Card("80 8A 02 00 08 00 07 31 00 00 02 00 00")), 0x6985);
        EXPECT_EQ(Sw(Card("80 8A 01 00 0C DF 04 00 00 00 00 00 00 00 00 00 00")), 0x6985);

        EXPECT_EQ(Sw(SendSecured(scheme, transport, erase)), 0x6988);
        EXPECT_EQ(Sw(Card("00 A4 02 00 02 EF 01")), 0x9000);  // nothing erased
        EXPECT_EQ(Sw(SendSecured(scheme, master, H("84 80 00 02 04"))), 0x6A86);
        EXPECT_EQ(Sw(SendSecured(scheme, master, erase)), 0x9000);
        EXPECT_EQ(Sw(Card("00 A4 02 00 02 EF 01")), 0x6A82);
        EXPECT_EQ(Sw(Card("00 B0 00 00 01")), 0x6986);  // the current EF went too
        EXPECT_EQ(Sw(Card("00 20 00 00 02 91 68")), 0x6A88);
        // The DF stays, open for creation and under the transport key again.
        EXPECT_EQ(Sw(Card("00 A4 04 00 09 A0 00 00 80 03 86 98 07 00")), 0x9000);
        EXPECT_EQ(Sw(Card(createEf)), 0x9000);
        EXPECT_EQ(Sw(SendSecured(scheme, transport, H("84 1C 00 00 04"))), 0x9000);
        // P2 00 erases the whole file system: the card is blank again.
        EXPECT_EQ(Sw(SendSecured(scheme, transport, H("84 80 00 00 04"))), 0x9000);
        EXPECT_EQ(Sw(Card("00 A4 00 00 02 3F 00")), 0x6985);
    }
}

// ---- purse ----

const Bytes kLoadKey = H("0123456789ABCDEFFEDCBA9876543210");
const Bytes kPurchaseKey = H("89ABCDEF01234567F0E1D2C3B4A59687");
const Bytes kTacKey = H("1020304050607080A0B0C0D0E0F00011");

// PIN and load key in the MF, the rest in DF01; DF02 has no value files.
std::string PurseCard() {
    return "card field\n"
           "df 3F00\n"
           "key 3F00 use=pin id=00 value=123456 tries=3\n"
           "key 3F00 use=other type=09 id=01 value=" + Hex(kLoadKey) + "\n"
           "df 3F00/DF01\n"
           "key 3F00/DF01 use=other type=02 id=01 value=" + Hex(kPurchaseKey) + "\n"
           "key 3F00/DF01 use=other type=0C id=01 value=" + Hex(kTacKey) + "\n"
           "ef 3F00/DF01/EF02 kind=purse-ep\n"
           "ef 3F00/DF01/EF01 kind=purse-ed balance=500\n"
           "df 3F00/DF02\n";
}

TEST_F(CardsimTest, PurseLoadsAndPurchases) {
    Load(PurseCard());
    ActivateField();
    EXPECT_EQ(Sw(Card("00 A4 00 00 02 DF 01")), 0x9000);
    EXPECT_EQ(Sw(LoadPurse(2, 1000, kLoadKey, kTacKey)), 0x6982);  // the PIN first
    ASSERT_EQ(Sw(Card("00 A4 00 00 02 3F 00")), 0x9000);
    ASSERT_EQ(Sw(Card("00 20 00 00 03 12 34 56")), 0x9000);  // in the MF: it holds in DF01 below
    ASSERT_EQ(Sw(Card("00 A4 00 00 02 DF 01")), 0x9000);

    const struct {
        uint8_t purse;
        long start;
    } purses[] = {{2, 0}, {1, 500}};
    for (const auto& p : purses) {
        SCOPED_TRACE(p.purse);
        const std::string purse = Hex(Bytes{p.purse});
        EXPECT_EQ(Hex(Card("80 5C 00" + purse + "04")), Hex(Be32(static_cast<uint32_t>(p.start))) + "9000");
        EXPECT_EQ(Sw(LoadPurse(p.purse, 1000, kLoadKey, kTacKey)), 0x9000);
        EXPECT_EQ(Balance("3F00/DF01", p.purse), p.start + 1000);
        EXPECT_EQ(Sw(Purchase(p.purse, 300, kPurchaseKey, kTacKey)), 0x9000);
        EXPECT_EQ(Balance("3F00/DF01", p.purse), p.start + 700);
        // A second round: the counters moved on (the host builds its session keys from them).
        EXPECT_EQ(Sw(LoadPurse(p.purse, 1, kLoadKey, kTacKey)), 0x9000);
        EXPECT_EQ(Sw(Purchase(p.purse, 1, kPurchaseKey, kTacKey)), 0x9000);
        EXPECT_EQ(Hex(Data(Card("80 50 00" + purse + "0B 01 00000001" + Hex(kTerminal)))).substr(8, 4), "0002");
        EXPECT_EQ(Hex(Data(Card("80 50 01" + purse + "0B 01 00000001" + Hex(kTerminal)))).substr(8, 4), "0002");
        EXPECT_EQ(Balance("3F00/DF01", p.purse), p.start + 700);
    }
    // A transaction holds through GET RESPONSE.
    ASSERT_EQ(cardsim_set_chaining(CARDSIM_FIELD, 0), 0);
    EXPECT_EQ(Sw(LoadPurse(2, 5, kLoadKey, kTacKey)), 0x9000);
    EXPECT_EQ(Sw(Purchase(2, 5, kPurchaseKey, kTacKey)), 0x9000);
    EXPECT_EQ(Balance("3F00/DF01", 2), 700);
}

TEST_F(CardsimTest, PurseRefusalsChangeNothing) {
    Load(PurseCard());
    ActivateField();
    ASSERT_EQ(Sw(Card("00 20 00 00 03 12 34 56")), 0x9000);
    ASSERT_EQ(Sw(Card("00 A4 00 00 02 DF 01")), 0x9000);
    ASSERT_EQ(Sw(LoadPurse(2, 100, kLoadKey, kTacKey)), 0x9000);
    const std::string anyCredit = "80 52 00 00 0B 20260315 093000 01020304";
    const std::string anyDebit = "80 54 01 00 0F 00000001 20260315 093000 01020304";

    // Wrong MACs; a transaction serves one completion, right or wrong.
    EXPECT_EQ(Sw(LoadPurse(2, 50, kLoadKey, kTacKey, true)), 0x9302);
    EXPECT_EQ(Sw(Card(anyCredit)), 0x6985);
    EXPECT_EQ(Sw(Purchase(2, 50, kPurchaseKey, kTacKey, true)), 0x9302);
    EXPECT_EQ(Sw(Card(anyDebit)), 0x6985);
    EXPECT_EQ(Balance("3F00/DF01", 2), 100);

    // A replayed credit, and a credit after another command.
    ASSERT_EQ(Sw(LoadPurse(2, 10, kLoadKey, kTacKey)), 0x9000);
    unsigned char last[CARDSIM_MAX_APDU];
    int length = 0;
    ASSERT_EQ(cardsim_apdu_entry(cardsim_apdu_count() - 1, last, &length, nullptr, nullptr), CARDSIM_FIELD);
    EXPECT_EQ(Sw(Send(CARDSIM_FIELD, Bytes(last, last + length))), 0x6985);
    EXPECT_EQ(Sw(Card("80 50 00 02 0B 01 00000001" + Hex(kTerminal))), 0x9000);
    EXPECT_EQ(Sw(Card("80 5C 00 02 04")), 0x9000);
    EXPECT_EQ(Sw(Card(anyCredit)), 0x6985);
    EXPECT_EQ(Balance("3F00/DF01", 2), 110);

    // Overflow, overdraft, keys missing, bad parameters, no value file.
    EXPECT_EQ(Sw(LoadPurse(2, 0x7FFFFFFF - 109, kLoadKey, kTacKey)), 0x9402);
    EXPECT_EQ(Sw(LoadPurse(2, 0x7FFFFFFF - 110, kLoadKey, kTacKey)), 0x9000);
    EXPECT_EQ(Balance("3F00/DF01", 2), 0x7FFFFFFF);
    EXPECT_EQ(Sw(Purchase(1, 501, kPurchaseKey, kTacKey)), 0x9401);
    const struct {
        std::string command;
        uint16_t sw;
    } refusals[] = {
        {"80 50 00 02 0B 02 00000001" + Hex(kTerminal), 0x9403},  // no load key 02
        {"80 50 01 02 0B 02 00000001" + Hex(kTerminal), 0x9403},
        {"80 50 02 02 0B 01 00000001" + Hex(kTerminal), 0x6A86},
        {"80 50 00 03 0B 01 00000001" + Hex(kTerminal), 0x6A86},
        {"80 50 00 02 0A 01 00000001 1122334455", 0x6700},
        {"80 5C 00 00 04", 0x6A86},
        {"80 5C 00 02 02", 0x6700},
        {"80 52 00 01 0B 20260315 093000 01020304", 0x6A86},
        {"80 54 01 00 0B 20260315 093000 01020304", 0x6700},
        {"00 A4 00 00 02 DF 02", 0x9000},
        {"80 5C 00 02 04", 0x6A82},
        {"80 50 01 01 0B 01 00000001" + Hex(kTerminal), 0x6A82},
    };
    for (const auto& r : refusals) EXPECT_EQ(Sw(Card(r.command)), r.sw) << r.command;
    EXPECT_EQ(Balance("3F00/DF01", 2), 0x7FFFFFFF);
    EXPECT_EQ(Balance("3F00/DF01", 1), 500);

    long balance = 7;
    const struct {
        int slot;
        const char* df;
        int purse;
        long* out;
    } lookups[] = {
        {12, "3F00/DF01", 2, &balance}, {CARDSIM_FIELD, "3F00/DF02", 2, &balance},
        {CARDSIM_FIELD, "3F00/DF09", 2, &balance}, {CARDSIM_FIELD, "3F00/DF01/EF02", 2, &balance},
        {CARDSIM_FIELD, "3F00/DF01", 3, &balance}, {CARDSIM_FIELD, "DF01", 2, &balance},
        {CARDSIM_FIELD, "3F00/DF01", 2, nullptr},
    };
    for (const auto& l : lookups) EXPECT_EQ(cardsim_purse_balance(l.slot, l.df, l.purse, l.out), -1) << l.df;
    EXPECT_EQ(balance, 7);
}

// ---- PSAM key export and purchase MAC, key loading end to end ----

// Each standard export key is the master 28 of its index (40: 28 02, the
// DF03 master key): the exported key enciphers what the PSAM's own 80 1A
// derivation enciphers.
TEST_F(CardsimTest, PsamExportsTheKeysItDerives) {
    PowerSlot(13);
    const Bytes block = H("0102030405060708");
    const Bytes export07 = Cat(Cat(H("80 F6 24 07 15"), Bytes(8, 0x00)), Cat(kIdentity, H("84 D4 00 11 24")));
    // The export keys live in the MF: a key-loading SAM exports right after
    // its reset, and not while its purse application is selected.
    EXPECT_EQ(Sw(Send(13, export07)), 0x9000);
    ASSERT_EQ(Sw(Sam("00 A4 00 00 02 DF 01")), 0x9000);
    EXPECT_EQ(Sw(Send(13, export07)), 0x6A88);
    const struct {
        uint8_t id;
        uint8_t index;
    } exports[] = {{0x0F, 0x0F}, {0x13, 0x13}, {0x14, 0x14}, {0x03, 0x03}, {0x1F, 0x1F},
                   {0x04, 0x04}, {0x05, 0x05}, {0x06, 0x06}, {0x07, 0x07}, {0x16, 0x16},
                   {0x18, 0x18}, {0x17, 0x17}, {0x10, 0x10}, {0x40, 0x02}};
    for (const auto& e : exports) {
        SCOPED_TRACE(static_cast<int>(e.id));
        ASSERT_EQ(Sw(Sam("00 A4 00 00 02 3F 00")), 0x9000);
        const Bytes key = Exported(e.id, kIdentity);
        ASSERT_EQ(key.size(), 16u);
        // The masters 28 in DF01 only.
        EXPECT_EQ(Sw(Sam("80 1A 28" + Hex(Bytes{e.index}) + "08" + Hex(kIdentity))), 0x6A88);
        ASSERT_EQ(Sw(Sam("00 A4 00 00 02 DF 01")), 0x9000);
        ASSERT_EQ(Sw(Sam("80 1A 28" + Hex(Bytes{e.index}) + "08" + Hex(kIdentity))), 0x9000);
        EXPECT_EQ(Hex(Sam("80 FA 00 00 08" + Hex(block))), Hex(Encrypt(key, block)) + "9000");
    }
    const struct {
        Bytes command;
        uint16_t sw;
    } refusals[] = {
        {Cat(Cat(H("80 F6 24 41 15"), Bytes(8, 0x00)), Cat(kIdentity, H("84 D4 00 11 24"))), 0x6A88},
        {Cat(Cat(H("80 F6 24 07 14"), Bytes(8, 0x00)), Cat(kIdentity, H("84 D4 00 11"))), 0x6700},
        {Cat(Cat(H("80 F6 28 07 15"), Bytes(8, 0x00)), Cat(kIdentity, H("84 D4 00 11 24"))), 0x6A86},
    };
    for (const auto& r : refusals) EXPECT_EQ(Sw(Send(13, r.command)), r.sw) << Hex(r.command);

    // A master the test knows: the export is Derive(master, D) exactly. A
    // PSAM without an export key exports nothing.
    const Bytes master = H("00112233445566778899AABBCCDDEEFF");
    const Bytes d = H("31 12 34 56 78 9A BC DE");
    const std::string sam = "df 3F00\ndf 3F00/DF01\nkey 3F00/DF01 use=master type=24 id=07 value=" + Hex(master) + "\n";
    Load("card slot 13 kind=psam\noption export-key=" + Hex(kTk1) + "\n" + sam + "card slot 12 kind=psam\n" + sam);
    PowerSlot(13);
    ASSERT_EQ(Sw(Sam("00 A4 00 00 02 DF 01")), 0x9000);
    EXPECT_EQ(Hex(Exported(0x07, d)), Hex(Derive(master, d)));
    PowerSlot(12);
    ASSERT_EQ(Sw(Send(12, H("00 A4 00 00 02 DF 01"))), 0x9000);
    EXPECT_EQ(Sw(Send(12, export07)), 0x6985);
}

// Personalisation of the standard card with keys the PSAM exports, then a
// load with the exported load key and purchases whose MAC1 the PSAM
// computes (80 70) from its master 28 16: the card's purchase key came from
// export 16, so the card accepts it.
TEST_F(CardsimTest, KeyLoadingFromPsamExportsThenPurchasesWithThePsam) {
    ActivateField();
    PowerSlot(13);  // the MF, where the export keys are
    ASSERT_EQ(Sw(Card("00 A4 00 00 02 DF 03")), 0x9000);
    const Bytes df03Key = Exported(0x40, kIdentity);
    const Bytes adfKey = Exported(0x10, kIdentity);
    const Bytes loadKey = Exported(0x17, kIdentity);
    const Bytes purchaseKey = Exported(0x16, kIdentity);
    ASSERT_EQ(Sw(Sam("00 A4 00 00 02 DF 01")), 0x9000);  // the masters 28, for 80 70

    // DF03 under the transport key until its master key is written.
    EXPECT_EQ(Sw(WriteKey(1, kTk1, Attributes(0x00, 0x00), df03Key)), 0x9000);
    EXPECT_EQ(Sw(WriteKey(1, df03Key, Attributes(0x09, 0x01), loadKey)), 0x9000);
    EXPECT_EQ(Sw(WriteKey(1, df03Key, Attributes(0x02, 0x01), purchaseKey)), 0x9000);
    EXPECT_EQ(Sw(Card("80 8A 02 00 08 00 02 35 00 00 00 00 00")), 0x9000);
    // An ADF below it starts under the transport key as well.
    EXPECT_EQ(Sw(Card("80 8A 01 00 1C AD F1 20 00 00 00 01 6C 00 F0 00 09 A0 00 00 00 03 86 98 07 01"
                      "FF FF FF FF FF FF FF")),
              0x9000);
    ASSERT_EQ(Sw(Card("00 A4 00 00 02 AD F1")), 0x9000);
    EXPECT_EQ(Sw(WriteKey(1, kTk1, Attributes(0x00, 0x00), adfKey)), 0x9000);
    EXPECT_EQ(Sw(SendSecured(1, adfKey, H("84 1C 00 00 04"))), 0x9000);
    ASSERT_EQ(Sw(Card("00 A4 00 00 02 DF 03")), 0x9000);

    ASSERT_EQ(Sw(Card("00 20 00 00 02 91 68")), 0x9000);
    EXPECT_EQ(Sw(LoadPurse(2, 2000, loadKey, {})), 0x9000);  // no TAC key: zeros
    // The PSAM numbers its transactions from 1.
    for (const char* expectedNumber : {"00000001", "00000002"}) {
        const Bytes amount = Be32(500);
        const Bytes init = Data(Card("80 50 01 02 0B 01" + Hex(amount) + Hex(kTerminal)));
        ASSERT_EQ(init.size(), 15u);
        const Bytes random(init.begin() + 11, init.end());
        const Bytes counter(init.begin() + 4, init.begin() + 6);
        const Bytes psam = Data(Send(13, Cat(Cat(Cat(H("80 70 00 00 1C"), random), Cat(counter, amount)),
                                             Cat(Cat(H("06"), kDateTime), Cat(H("01 00"), kIdentity)))));
        ASSERT_EQ(psam.size(), 8u);
        const Bytes number(psam.begin(), psam.begin() + 4);
        const Bytes mac1(psam.begin() + 4, psam.end());
        EXPECT_EQ(Hex(number), expectedNumber);
        const Bytes debit = Card("80 54 01 00 0F" + Hex(number) + Hex(kDateTime) + Hex(mac1));
        ASSERT_EQ(Sw(debit), 0x9000);
        const Bytes session = Encrypt(purchaseKey, Cat(Cat(random, counter), Bytes(number.begin() + 2, number.end())));
        EXPECT_EQ(Hex(Bytes(debit.begin() + 4, debit.end() - 2)), Hex(Mac8(session, amount)));
    }
    EXPECT_EQ(Balance("3F00/DF03", 2), 1000);
    EXPECT_EQ(Sw(Sam("80 70 00 00 1B" + Hex(Bytes(27, 0x00)))), 0x6700);
    ASSERT_EQ(Sw(Sam("00 A4 00 00 02 3F 00")), 0x9000);
    EXPECT_EQ(Sw(Sam("80 70 00 00 1C" + Hex(Bytes(28, 0x00)))), 0x6A88);

    // The DF03 master key is also what the PSAM derives from 28 02: a MAC
    // made with its session key erases DF03.
    ASSERT_EQ(Sw(Sam("00 A4 00 00 02 DF 01")), 0x9000);
    const Bytes r = Challenge(8);
    ASSERT_EQ(Sw(Sam("80 1A 28 02 08" + Hex(kIdentity))), 0x9000);
    const Bytes session = Data(Sam("80 FA 00 00 08" + Hex(r)));
    const Bytes erase = H("84 80 00 00 04");
    EXPECT_EQ(Sw(Send(CARDSIM_FIELD, Cat(erase, Mac8(session, erase)))), 0x9000);
    EXPECT_EQ(cardsim_purse_balance(CARDSIM_FIELD, "3F00/DF03", 2, nullptr), -1);
}

// ---- external authentication, multi-use card ----

TEST_F(CardsimTest, ExternalAuthenticationOfBothKinds) {
    // DF03 of the standard card: keys 01 and 02 per challenge, from the
    // PSAM masters 28 08 and 28 09.
    ActivateField();
    PowerSlot(13);
    ASSERT_EQ(Sw(Sam("00 A4 00 00 02 DF 01")), 0x9000);
    ASSERT_EQ(Sw(Card("00 A4 00 00 02 DF 03")), 0x9000);
    const struct {
        uint8_t key;
        uint8_t index;
        uint16_t sw;
    } standard[] = {{0x01, 0x08, 0x9000}, {0x02, 0x09, 0x9000}, {0x01, 0x09, 0x6300}, {0x02, 0x08, 0x6300}};
    for (const auto& s : standard) {
        Bytes r = Challenge(4);
        r.resize(8, 0x00);
        const Bytes c = PsamCryptogram(0x28, s.index, r, r);
        EXPECT_EQ(Sw(Send(CARDSIM_FIELD, Cat({0x00, 0x82, 0x00, s.key, 0x08}, c))), s.sw) << int(s.key);
    }

    // Both kinds side by side under one value, recomputed on the host.
    const Bytes value = H("00112233445566778899AABBCCDDEEFF");
    Load("card field\ndf 3F00\n"
         "key 3F00 use=extauth id=01 value=" + Hex(value) + "\n"
         "key 3F00 use=extauth id=02 value=" + Hex(value) + " per-challenge=1\n");
    ActivateField();
    const struct {
        uint8_t key;
        bool perChallenge;
        uint16_t sw;
    } kinds[] = {{0x01, false, 0x9000}, {0x01, true, 0x6300}, {0x02, true, 0x9000}, {0x02, false, 0x6300}};
    for (const auto& k : kinds) {
        const Bytes r = Challenge(8);
        const Bytes c = Encrypt(k.perChallenge ? Derive(value, r) : value, r);
        EXPECT_EQ(Sw(Send(CARDSIM_FIELD, Cat({0x00, 0x82, 0x00, k.key, 0x08}, c))), k.sw) << int(k.key);
    }
}

TEST_F(CardsimTest, MultiUseCardInAContactSlot) {
    for (int bad : {CARDSIM_FIELD, -1, 256}) EXPECT_EQ(cardsim_insert_multi_use_card(bad), -1) << bad;
    ASSERT_EQ(cardsim_insert_multi_use_card(12), 0);
    PowerSlot(12);
    const struct {
        const char* command;
        const char* reply;
    } steps[] = {
        {"00 A4 00 00 02 3F 00", "9000"},
        {"00 A4 02 00 02 00 05", "9000"},
        {"00 B0 00 00 10", "6982"},
        {"00 20 00 00 04 11 11 11 11", "63C2"},
        {"00 20 00 00 04 12 34 56 78", "9000"},
        {"00 B0 00 00 10", "123456788765432F0000000500000000" "9000"},
        {"00 D6 00 08 04 00 00 00 04", "9000"},
        {"00 B0 00 08 04", "000000049000"},
    };
    for (const auto& s : steps) EXPECT_EQ(Hex(Send(12, H(s.command))), s.reply) << s.command;
    // A fresh card has its counter back.
    ASSERT_EQ(cardsim_insert_multi_use_card(12), 0);
    PowerSlot(12);
    EXPECT_EQ(Sw(Send(12, H("00 A4 02 00 02 00 05"))), 0x9000);
    EXPECT_EQ(Sw(Send(12, H("00 20 00 00 04 12 34 56 78"))), 0x9000);
    EXPECT_EQ(Hex(Send(12, H("00 B0 00 08 04"))), "000000059000");
}

// ---- records, state files ----

TEST_F(CardsimTest, RecordFiles) {
    Load("card field\n"
         "df 3F00\n"
         "ef 3F00/EF05 kind=linear size=4 records=3 sfi=5 update=pin\n"
         "record 3F00/EF05 2 00112233\n"
         "ef 3F00/EF18 kind=cyclic size=2 records=2 sfi=24\n"
         "record 3F00/EF18 1 0102\n"
         "key 3F00 use=pin id=01 value=1234 tries=3\n");
    ActivateField();
    const struct {
        const char* command;
        const char* reply;
    } steps[] = {
        {"00 B2 02 2C 00", "001122339000"},  // by short identifier
        {"00 B2 01 04 00", "FFFFFFFF9000"},  // EF05 is current now
        {"00 B2 02 04 04", "001122339000"},
        {"00 B2 02 04 03", "6C04"},
        {"00 B2 04 04 00", "6A83"},
        {"00 B2 00 04 00", "6A86"},
        {"00 B2 01 05 00", "6A86"},
        {"00 B0 00 00 01", "6981"},
        {"00 DC 01 04 04 DEADBEEF", "6982"},  // after the PIN only
        {"00 20 00 01 02 12 34", "9000"},
        {"00 DC 01 04 03 DEADBE", "6700"},
        {"00 DC 01 04 04 DEADBEEF", "9000"},
        {"00 B2 01 04 00", "DEADBEEF9000"},
        {"00 B2 01 C4 00", "01029000"},  // cyclic EF18
        {"00 DC 01 C4 02 0304", "6981"},
        {"00 B2 01 0C 00", "6A82"},  // no EF with short identifier 1
    };
    for (const auto& s : steps) EXPECT_EQ(Hex(Card(s.command)), s.reply) << s.command;
}

// A copy of a card's files is the same card again and shares nothing with
// the original: a purchase from the copy leaves the original's balance.
TEST_F(CardsimTest, CopiedFilesAreACardOfTheirOwn) {
    Load(PurseCard());
    cardsim::CpuCard* card = cardsim::TheWorld().reader.Card(CARDSIM_FIELD);
    const std::unique_ptr<cardsim::File> original = cardsim::CopyTree(*card->Mf());
    card->SetMf(cardsim::CopyTree(*original));
    ActivateField();
    ASSERT_EQ(Sw(Card("00 20 00 00 03 12 34 56")), 0x9000);  // the PIN came along
    ASSERT_EQ(Sw(Card("00 A4 00 00 02 DF 01")), 0x9000);
    EXPECT_EQ(Sw(Purchase(1, 200, kPurchaseKey, kTacKey)), 0x9000);
    EXPECT_EQ(Balance("3F00/DF01", 1), 300);
    EXPECT_EQ(cardsim::FindPath(original.get(), {0x3F00, 0xDF01, 0xEF01})->balance, 500u);
    EXPECT_EQ(card->CurrentDf()->parent, card->Mf());  // the links are the copy's own
}

TEST_F(CardsimTest, StateFileFromDisk) {
    const std::string path = ::testing::TempDir() + "cardsim_state_test.txt";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // A card whose key is derived from the standard PSAM's master 28 05.
    std::fputs("# issued elsewhere\r\n"
               "card field\n"
               "option pupi=01020304 identity=3130303030303939 seed=77\n"
               "df 3F00 name=A0000000038698070F\n"
               "ef 3F00/EF15 kind=binary size=4 data=0A0B update=key:02\n"
               "key 3F00 use=extauth id=02 derive=2805   # from slot 13\n",
               f);
    std::fclose(f);
    ASSERT_EQ(cardsim_load_state(path.c_str()), 0);
    std::remove(path.c_str());

    unsigned char answer[14] = {};
    ASSERT_EQ(dc_request_b(handle_, 0, 0, 0, answer), 0);
    EXPECT_EQ(Hex(Bytes(answer + 1, answer + 5)), "01020304");
    ASSERT_EQ(dc_attrib(handle_, answer + 1, 0), 0);
    PowerSlot(13);
    ASSERT_EQ(Sw(Sam("00 A4 00 00 02 DF 01")), 0x9000);
    ASSERT_EQ(Sw(Card("00 A4 02 00 02 EF 15")), 0x9000);
    EXPECT_EQ(Hex(Card("00 B0 00 00 04")), "0A0B00009000");
    const Bytes c = PsamCryptogram(0x28, 0x05, H("3130303030303939"), Challenge(8));
    EXPECT_EQ(Sw(Send(CARDSIM_FIELD, Cat(H("00 82 00 02 08"), c))), 0x9000);
    EXPECT_EQ(Sw(Card("00 D6 00 02 02 0C0D")), 0x9000);
}

TEST_F(CardsimTest, ClearEmptiesTheReaderFirst) {
    Load("clear\ncard slot 12\ndf 3F00\n");
    unsigned char answer[14] = {};
    EXPECT_NE(dc_request_b(handle_, 0, 0, 0, answer), 0);
    EXPECT_NE(dc_setcpu(handle_, 13), 0);
    EXPECT_NE(dc_setcpu(handle_, 14), 0);
    PowerSlot(12);
    EXPECT_EQ(Sw(Send(12, H("00 A4 00 00 02 3F 00"))), 0x9000);
}

TEST_F(CardsimTest, BadStateChangesNothing) {
    EXPECT_EQ(cardsim_load_state("/nonexistent/cardsim.txt"), -1);
    const struct {
        const char* text;
        int line;
    } cases[] = {
        {"card field\ndf 3F00\nef 3F00/DF01/EF01 kind=binary size=4\n", 3},  // no such DF
        {"card field\noption colour=blue\n", 2},
        {"df 3F00\n", 1},  // no card yet
        {"clear\ncard field\n\ndf 3F00\nef 3F00/EF01 kind=linear size=4 data=00\n", 5},
        {"card field\noption identity=0102\n", 2},
        {"card field\noption identity=0102030405060708\ndf 3F00\nkey 3F00 use=extauth id=01 derive=2899\n", 4},
        {"card field\ndf 3F00\nkey 3F00 use=pin id=00\n", 3},
        {"card slot 1\n", 1},
        {"card field\ndf 3F00\nef 3F00/EF01 kind=binary size=4 balance=5\n", 3},
        {"card field\ndf 3F00\nef 3F00/EF02 kind=purse-ep size=4\n", 3},
        {"card field\ndf 3F00\nkey 3F00 use=extauth id=01 value=00 per-challenge=2\n", 3},
        {"card field\noption export-key=0102\n", 2},
        {"wipe\n", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(cardsim_load_state_text(c.text), c.line) << c.text;
    // The standard card is still in the field.
    ActivateField();
    EXPECT_EQ(Sw(Card("00 A4 02 00 02 EF 06")), 0x9000);
}

TEST_F(CardsimTest, OverlongRepliesFailTheExchange) {
    Load("card field\ndf 3F00\nef 3F00/EF01 kind=binary size=300\n");
    ActivateField();
    ASSERT_EQ(Sw(Card("00 A4 02 00 02 EF 01")), 0x9000);
    EXPECT_EQ(Data(Card("00 B0 00 00 FD")).size(), 253u);
    unsigned char command[] = {0x00, 0xB0, 0x00, 0x00, 0x00};  // 256 bytes and SW1 SW2
    unsigned char length = 0;
    unsigned char reply[256];
    EXPECT_NE(dc_pro_commandlink(handle_, 5, command, &length, reply, 6, 240), 0);
}

}  // namespace
