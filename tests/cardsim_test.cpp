// The simulated reader, cards and SAMs, driven through the dcrf32 functions
// the way the card libraries drive them, with the host's side of every
// cryptogram and MAC recomputed here with the DES engine.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cardcore/dcrf32.h"
#include "sim/cardsim/cardsim_control.h"
#include "sim/desalgo/des_core.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes H(const std::string& hex) {
    Bytes out;
    std::string digits;
    for (char c : hex) {
        if (c != ' ') digits += c;
    }
    for (size_t i = 0; i + 1 < digits.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}

std::string Hex(const Bytes& bytes) {
    std::string out;
    char two[3];
    for (uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02X", b);
        out += two;
    }
    return out;
}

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

const Bytes kTk1 = H("3EB7C0A15F28D6E4B10C7A93F5E2684D");
const Bytes kTk2 = H("A7E15C90D34BF862C19E7A05B3D4F6E8");
const Bytes kIdentity = H("3130303030303031");  // "10000001"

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
    } cases[] = {{1, 0x9000, 0x9000}, {2, 0x6985, 0}, {3, 0x9000, 0x6A82}};
    for (const auto& c : cases) {
        ASSERT_EQ(cardsim_use_user_card(c.kind), 0);
        ActivateField();
        EXPECT_EQ(Sw(Card("00 A4 00 00 02 3F 00")), c.mf) << "kind " << c.kind;
        if (c.ef06 != 0) {
            EXPECT_EQ(Sw(Card("00 A4 02 00 02 EF 06")), c.ef06) << "kind " << c.kind;
        }
    }
    EXPECT_EQ(cardsim_use_user_card(4), -1);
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
        {"00 B0 00 1F 01", "009000"},                      // last byte
        {"00 B0 00 1E 04", "6C02"},                        // two bytes left
        {"00 B0 00 20 01", "6B00"},                        // past the end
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
    // EF06 is written after key 01 of the MF: the PSAM derives it from its
    // master 28 03 and the card identity. A 4-byte challenge is padded
    // with zeros to the block.
    for (int n : {8, 4}) {
        SCOPED_TRACE(n);
        ActivateField();
        PowerSlot(13);
        ASSERT_EQ(Sw(Sam("00 A4 00 00 02 DF 01")), 0x9000);
        ASSERT_EQ(Sw(Card("00 A4 00 00 02 3F 00")), 0x9000);
        ASSERT_EQ(Sw(Card("00 A4 02 00 02 EF 06")), 0x9000);
        EXPECT_EQ(Sw(Card("00 D6 00 00 02 12 34")), 0x6982);

        Bytes r = Challenge(n);
        r.resize(8, 0x00);
        const Bytes c = PsamCryptogram(0x28, 0x03, kIdentity, r);
        EXPECT_EQ(Sw(Send(CARDSIM_FIELD, Cat(H("00 82 00 01 08"), c))), 0x9000);
        EXPECT_EQ(Sw(Card("00 D6 00 00 02 12 34")), 0x9000);
        EXPECT_EQ(Hex(Card("00 B0 00 00 03")), "1234309000");

        // Going into DF03 keeps the MF's state; a new activation ends it.
        EXPECT_EQ(Sw(Card("00 A4 00 00 02 DF 03")), 0x9000);
        EXPECT_EQ(Sw(Card("00 A4 00 00 02 EF 06")), 0x9000);
        EXPECT_EQ(Sw(Card("00 D6 00 00 01 30")), 0x9000);
        ActivateField();
        EXPECT_EQ(Sw(Card("00 A4 02 00 02 EF 06")), 0x9000);
        EXPECT_EQ(Sw(Card("00 D6 00 00 01 30")), 0x6982);
    }
}

TEST_F(CardsimTest, ExternalAuthenticationRefusals) {
    ActivateField();
    PowerSlot(13);
    ASSERT_EQ(Sw(Sam("00 A4 00 00 02 DF 01")), 0x9000);
    // Cryptograms of another card or from another master: 63 00.
    const struct {
        Bytes d;
        uint8_t index;
    } wrongKeys[] = {{H("3130303030303032"), 0x03}, {kIdentity, 0x04}};
    for (const auto& k : wrongKeys) {
        const Bytes c = PsamCryptogram(0x28, k.index, k.d, Challenge(8));
        EXPECT_EQ(Sw(Send(CARDSIM_FIELD, Cat(H("00 82 00 01 08"), c))), 0x6300);
    }
    // A challenge serves one attempt.
    const Bytes right = PsamCryptogram(0x28, 0x03, kIdentity, Challenge(8));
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

// A card whose EF01 in the MF and EF01 in DF02 are free to write; DF02 has
// a line-protection key of its own.
std::string SecuredCard(int scheme, const Bytes& transportKey) {
    return "card field\n"
           "option scheme=" + std::to_string(scheme) + " transport-key=" + Hex(transportKey) + "\n"
           "df 3F00\n"
           "ef 3F00/EF01 kind=binary size=8\n"
           "df 3F00/DF02\n"
           "key 3F00/DF02 use=line id=00 value=0F1E2D3C4B5A69788796A5B4C3D2E1F0\n"
           "ef 3F00/DF02/EF01 kind=binary size=8\n";
}

TEST_F(CardsimTest, SecuredCommandsCarryTheLineMac) {
    const Bytes dfKey = H("0F1E2D3C4B5A69788796A5B4C3D2E1F0");
    const struct {
        int scheme;
        Bytes transport;
        bool inDf02;
    } cases[] = {{1, kTk1, false}, {2, kTk2, false}, {1, kTk1, true}, {2, kTk2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE("scheme " + std::to_string(c.scheme) + (c.inDf02 ? " in DF02" : " in MF"));
        Load(SecuredCard(c.scheme, c.transport));
        ActivateField();
        if (c.inDf02) {
            ASSERT_EQ(Sw(Card("00 A4 00 00 02 DF 02")), 0x9000);
        }
        ASSERT_EQ(Sw(Card("00 A4 02 00 02 EF 01")), 0x9000);
        const Bytes& key = c.inDf02 ? dfKey : c.transport;

        // The host's MAC over the header (Lc counting the MAC) and the data.
        auto secured = [&](const Bytes& challenge, const Bytes& macKey) {
            const Bytes command = H("04 D6 00 00 07 AA BB CC");
            Bytes start = challenge;
            start.resize(8, 0x00);
            uint8_t mac[4];
            if (c.scheme == 1) {
                const Bytes session = Encrypt(macKey, start);
                des::Mac(session.data(), 8, nullptr, command.data(), command.size(), mac);
            } else {
                des::Mac(macKey.data(), 16, start.data(), command.data(), command.size(), mac);
            }
            return Cat(command, Bytes(mac, mac + 4));
        };
        const int n = c.scheme == 1 ? 8 : 4;
        EXPECT_EQ(Sw(Send(CARDSIM_FIELD, secured(Challenge(n), key))), 0x9000);
        EXPECT_EQ(Hex(Card("00 B0 00 00 03")), "AABBCC9000");

        const Bytes r = Challenge(n);
        const Bytes good = secured(r, key);
        EXPECT_EQ(Sw(Send(CARDSIM_FIELD, secured(r, c.inDf02 ? c.transport : dfKey))), 0x6988);
        EXPECT_EQ(Sw(Send(CARDSIM_FIELD, good)), 0x6988);  // one challenge, one try
        Bytes tampered = secured(Challenge(n), key);
        tampered[5] ^= 0x01;
        EXPECT_EQ(Sw(Send(CARDSIM_FIELD, tampered)), 0x6988);
        EXPECT_EQ(Hex(Card("00 B0 00 00 03")), "AABBCC9000");
        EXPECT_EQ(Sw(Card("84 1C 00 00 04 01020304")), 0x6D00);
    }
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
