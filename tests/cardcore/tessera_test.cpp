// Tessera's reader session, APDU exchange and secure messaging against the
// simulated reader (the reader library of this build), on a fake clock.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cardcore/bcd_text.h"
#include "cardcore/info_file.h"
#include "cardcore/iso_commands.h"
#include "cardcore/keys.h"
#include "cardcore/reader_session.h"
#include "cardcore/result_codes.h"
#include "cardcore/secure.h"
#include "cardcore/tessera.h"
#include "platform/fake_clock.h"
#include "sim/cardsim/cardsim_control.h"
#include "tests/support/card_apdu_log.h"
#include "sim/desalgo/des_core.h"

namespace {

using Bytes = std::vector<uint8_t>;

using Apdu = card_test::LoggedApdu;
using card_test::ApduLog;

// Fetches the named card key into a zeroed 16-byte buffer; a nonzero return from CardKey records a
// test failure but still returns the buffer, so the caller goes on with whatever it holds.
tessera::Key16 Key(tessera::CardKeyName name) {
    tessera::Key16 key{};
    EXPECT_EQ(tessera::CardKey(name, key), 0);
    return key;
}

// Each test starts from a reset simulated world with the fake clock installed, the reader opened
// on port 100 with the library enabled, and slots 1 and 13 powered.
class TesseraTest : public ::testing::Test {
protected:
    void SetUp() override {
        cardsim_reset_world();
        tessera::SetClock(&clock);
        handle = iDOpenPort(100, 1);
        ASSERT_GT(handle, 0);
        // Both slots are powered before the logs and recorded sleeps are cleared. This keeps
        // activation traffic out of ApduLog and clock.Sleeps, which several tests count exactly.
        ASSERT_EQ(tessera::PowerOnSlot(handle, 1, nullptr, nullptr), 0);
        ASSERT_EQ(tessera::PowerOnSlot(handle, 13, nullptr, nullptr), 0);
        cardsim_clear_logs();
        clock.ClearSleeps();
    }
    void TearDown() override {
        iDOpenPort(100, 1);  // leave the library enabled for the next test
        // Detaching the clock keeps later code from reaching this fixture's FakeClock after it is
        // destroyed.
        tessera::SetClock(nullptr);
    }
    // Each call queues one reply for the slot, and the slot's next exchanges consume them in
    // order. OneGetResponseAfter61xx queues two replies for a single ExecuteCmd, one for the
    // command and one for the GET RESPONSE it triggers.
    void Script(int slot, Bytes reply) { cardsim_script_reply(slot, reply.data(), static_cast<int>(reply.size())); }

    platform::FakeClock clock;
    TesseraHandle handle = 0;
};

TEST_F(TesseraTest, OpenMapsThePort) {
    struct Case {
        int32_t port;
        int readerPort;  // -1: the library is not called
    };
    // Ports 0 and 100 both open reader port 100, while ports 1 and 19 open reader ports 0 and 18.
    // Ports 20 and -1 are refused with -58 before any reader call.
    for (const Case& c : {Case{0, 100}, Case{100, 100}, Case{1, 0}, Case{19, 18}, Case{20, -1}, Case{-1, -1}}) {
        // Every case starts from a fresh world, so the call count and the last init port reflect
        // only this open.
        cardsim_reset_world();
        const int32_t result = iDOpenPort(c.port, 1);
        if (c.readerPort < 0) {
            EXPECT_EQ(result, -58) << c.port;
            EXPECT_EQ(cardsim_call_count(nullptr), 0) << c.port;
        } else {
            EXPECT_GT(result, 0) << c.port;
            EXPECT_EQ(cardsim_last_init_port(), c.readerPort) << c.port;
        }
    }
}

// Open stops at the first reader step that fails. A failing dc_init gives -58, and a failing
// dc_reset returns its status as unsigned 16 bits (-5 becomes 65531). dc_config_card is then never
// called.
TEST_F(TesseraTest, OpenReportsTheFirstFailingReaderStep) {
    cardsim_reset_world();
    cardsim_fail_next("dc_init", -1);
    EXPECT_EQ(iDOpenPort(100, 1), -58);
    cardsim_fail_next("dc_reset", -5);  // 0xFFFB as an unsigned 16-bit status
    EXPECT_EQ(iDOpenPort(100, 1), 0xFFFB);
    EXPECT_EQ(cardsim_call_count("dc_config_card"), 0);
}

TEST_F(TesseraTest, DisabledReaderTouchesNothing) {
    // Opening with 0 succeeds but disables the library. ExecuteCmd and GetCardType then answer -62
    // and close answers 0, all without reaching the reader.
    EXPECT_EQ(iDOpenPort(100, 0), 0);
    cardsim_clear_logs();
    char reply[64];
    uint32_t length = 0;
    EXPECT_EQ(ExecuteCmd(handle, 1, "0084000004", 10, reply, &length), -62);
    int32_t type = 0;
    EXPECT_EQ(GetCardType(handle, &type), -62);
    EXPECT_EQ(iDClosePort(handle), 0);
    EXPECT_EQ(cardsim_call_count(nullptr), 0);
}

TEST_F(TesseraTest, CloseResetsThenExits) {
    EXPECT_EQ(iDClosePort(handle), 0);
    EXPECT_EQ(cardsim_call_count("dc_exit"), 1);
    const int32_t second = iDOpenPort(100, 1);
    // With dc_reset failing, close returns -11 rather than the reader's status.
    cardsim_fail_next("dc_reset", 1);
    EXPECT_EQ(iDClosePort(second), -11);
    EXPECT_EQ(cardsim_call_count("dc_exit"), 1);  // not called after a failed reset
}

TEST_F(TesseraTest, ExecuteCmdGivesTheReplyInHex) {
    char reply[64] = {};
    uint32_t length = 0;
    // "0084000004" asks for 4 bytes. The reply is those 4 bytes plus 9000, which is 6 bytes or 12
    // hex characters; length counts bytes, not characters.
    EXPECT_EQ(ExecuteCmd(handle, 1, "0084000004", 10, reply, &length), 0);
    EXPECT_EQ(std::strlen(reply), 12u);
    EXPECT_STREQ(reply + 8, "9000");
    EXPECT_EQ(length, 6u);
    // A trailing odd character is ignored.
    EXPECT_EQ(ExecuteCmd(handle, 1, "00840000041", 11, reply, &length), 0);
    // The 11th character cannot form a byte, so the logged command equals the one sent from the
    // 10-character text.
    EXPECT_EQ(ApduLog().back().command, (Bytes{0x00, 0x84, 0x00, 0x00, 0x04}));
}

// A contact slot's command goes to that slot, whichever slot was powered
// last: each SAM answers with its own identity file.
TEST_F(TesseraTest, ExecuteCmdTalksToTheSlotItNames) {
    ASSERT_EQ(tessera::PowerOnSlot(handle, 14, nullptr, nullptr), 0);
    // Slot 13 is powered last, yet the loop addresses 14 first, so routing must follow the slot
    // argument rather than the most recent power-on.
    ASSERT_EQ(tessera::PowerOnSlot(handle, 13, nullptr, nullptr), 0);
    char reply[64] = {};
    uint32_t length = 0;
    for (int slot : {14, 13}) {
        SCOPED_TRACE(slot);
        // Selects EF 0015 and reads its first 5 bytes; the two simulated SAMs differ in those
        // bytes.
        ASSERT_EQ(ExecuteCmd(handle, slot, "00A40000020015", 0, reply, &length), 0);
        ASSERT_EQ(ExecuteCmd(handle, slot, "00B0000005", 0, reply, &length), 0);
        EXPECT_STREQ(reply, slot == 14 ? "025678902F9000" : "015678901F9000");
        EXPECT_EQ(ApduLog().back().slot, slot);
    }
    // A slot without a card, or one the reader cannot name: -45, nothing sent.
    cardsim_clear_logs();
    // Slot 9 holds no card, and 256 and -1 lie outside what the reader can address.
    for (int slot : {9, 256, -1}) EXPECT_EQ(ExecuteCmd(handle, slot, "0084000004", 0, reply, &length), -45) << slot;
    EXPECT_EQ(cardsim_apdu_count(), 0);
}

TEST_F(TesseraTest, ExecuteCmdRefusesWhatItCannotSend) {
    char reply[64] = "untouched";
    uint32_t length = 77;
    EXPECT_EQ(ExecuteCmd(handle, 1, nullptr, 0, reply, &length), -18);
    // 1602 hex characters make 801 bytes, which is refused with -91 before anything is sent.
    const std::string tooLong(2 * 801, '0');
    EXPECT_EQ(ExecuteCmd(handle, 1, tooLong.c_str(), 0, reply, &length), -91);
    // Text that is not hex is refused whole, never sent garbled.
    for (const char* bad : {"00840000ZZ", "00 84 00 00 04", "0x84000004", "-0840000", "0 84000004"}) {
        EXPECT_EQ(ExecuteCmd(handle, 1, bad, 0, reply, &length), -18) << bad;
    }
    EXPECT_EQ(cardsim_apdu_count(), 0);
    // A failing command writes no output.
    Script(1, {0x6A, 0x82});
    // A card error comes back as the status word itself (0x6A82 = 27266), and both output
    // parameters keep their earlier contents.
    EXPECT_EQ(ExecuteCmd(handle, 1, "00B0000001", 10, reply, &length), 0x6A82);
    EXPECT_STREQ(reply, "untouched");
    EXPECT_EQ(length, 77u);
}

TEST_F(TesseraTest, StatusWords) {
    struct Case {
        Bytes reply;
        int32_t plain;        // through ExecuteCmd
        int32_t signExtended; // through GetCardType's MF selection
    };
    // 9001 counts as success just like 9000. ExecuteCmd returns a status word as unsigned 16 bits,
    // while GetCardType sign-extends it: 0x9401 is 37889 one way and 37889 - 65536 = -27647 the
    // other. 6A82 has its top bit clear, so it reads the same both ways. Replies with no valid
    // status word give -62.
    const Case cases[] = {
        {{0x90, 0x00}, 0, 0},
        {{0x90, 0x01}, 0, 0},
        {{0x6A, 0x82}, 27266, 27266},
        {{0x94, 0x01}, 37889, -27647},
        {{0x61}, -62, -62},  // shorter than a status word
        {{0x00, 0x00}, -62, -62},  // not a status word: never 90 00
        {{0x12, 0x34, 0xA0, 0x00}, -62, -62},
    };
    for (const Case& c : cases) {
        char reply[64];
        uint32_t length = 0;
        Script(1, c.reply);
        // Each call consumes one scripted reply, so the reply is queued again before the
        // GetCardType call.
        EXPECT_EQ(ExecuteCmd(handle, 1, "00A40000023F00", 14, reply, &length), c.plain);
        Script(1, c.reply);
        int32_t type = -7;
        const int32_t result = GetCardType(handle, &type);
        // Rows where the MF selection succeeds are not checked here, since GetCardType then goes
        // on to probes that have no scripted replies.
        if (c.signExtended != 0) {
            EXPECT_EQ(result, c.signExtended);
        }
    }
}

TEST_F(TesseraTest, OneGetResponseAfter61xx) {
    Script(1, {0x61, 0x04});
    Script(1, {0x11, 0x22, 0x33, 0x44, 0x90, 0x00});
    char reply[64];
    uint32_t length = 0;
    // 61 04 triggers a GET RESPONSE whose Le is taken from SW2. Its reply, 11223344 9000, is
    // returned as the answer to the original read.
    EXPECT_EQ(ExecuteCmd(handle, 1, "00B0000004", 10, reply, &length), 0);
    EXPECT_STREQ(reply, "112233449000");
    EXPECT_EQ(ApduLog().back().command, (Bytes{0x00, 0xC0, 0x00, 0x00, 0x04}));

    // A second 61xx is not followed.
    Script(1, {0x61, 0x04});
    Script(1, {0x61, 0x02});
    // The second 61 02 is returned as the result (0x6102 = 24834). Two commands with two exchanges
    // each make the 4 logged APDUs.
    EXPECT_EQ(ExecuteCmd(handle, 1, "00B0000004", 10, reply, &length), 0x6102);
    EXPECT_EQ(cardsim_apdu_count(), 4);
}

TEST_F(TesseraTest, GetCardTypeProbesMfThenPublicFile) {
    int32_t type = 0;
    EXPECT_EQ(GetCardType(handle, &type), 0);
    EXPECT_EQ(type, 1);

    for (int kind : {2, 3}) {  // a blank type 2 card (MF answers 6985), one without EF06
        cardsim_use_user_card(kind);
        // After the simulated card is swapped, slot 1 is powered again so the exchanges reach the
        // new card.
        ASSERT_EQ(tessera::PowerOnSlot(handle, 1, nullptr, nullptr), 0);
        cardsim_clear_logs();
        EXPECT_EQ(GetCardType(handle, &type), 0);
        EXPECT_EQ(type, 2);
        // The blank card is classified from the MF answer alone, while the card without EF06 also
        // needs the public-file probe.
        EXPECT_EQ(cardsim_apdu_count(), kind == 2 ? 1 : 2);
    }
}

TEST_F(TesseraTest, CheckCardTypeReadsTheClassAsBcd) {
    unsigned char value = 0;
    EXPECT_EQ(CheckCardType(handle, &value), 0);
    EXPECT_EQ(value, 1);
    // Reads 1 byte at offset 0x0A of the currently selected file.
    EXPECT_EQ(ApduLog().back().command, (Bytes{0x00, 0xB0, 0x00, 0x0A, 0x01}));
}

TEST_F(TesseraTest, ContactlessActivationPausesBetweenSteps) {
    uint8_t answer[32] = {};
    int length = 0;
    EXPECT_EQ(tessera::PowerOnSlot(handle, 1, answer, &length), 0);
    EXPECT_EQ(length, 14);
    // Contactless activation pauses 20 on the fake clock between each pair of its steps, three
    // pauses in all.
    EXPECT_EQ(clock.Sleeps(), (std::vector<uint32_t>{20, 20, 20}));

    clock.ClearSleeps();
    cardsim_fail_next("dc_request_b", 1);  // a retry after configuring the reader again
    EXPECT_EQ(tessera::PowerOnSlot(handle, 1, answer, &length), 0);
    // One failed request-B costs one extra pause before the retry.
    EXPECT_EQ(clock.Sleeps().size(), 4u);

    cardsim_fail_next("dc_reset", 1);
    // A failing reset maps to 0x6200 and a failing attrib to 0x6201, while a failing dc_setcpu on
    // contact slot 13 gives -45.
    EXPECT_EQ(tessera::PowerOnSlot(handle, 1, answer, &length), 0x6200);
    cardsim_fail_next("dc_attrib", 1);
    EXPECT_EQ(tessera::PowerOnSlot(handle, 1, answer, &length), 0x6201);
    cardsim_fail_next("dc_setcpu", 1);
    EXPECT_EQ(tessera::PowerOnSlot(handle, 13, answer, &length), -45);
}

TEST_F(TesseraTest, RemovedCardFails) {
    cardsim_remove_card(1);
    char reply[64];
    uint32_t length = 0;
    // With the card gone, an exchange returns -62 and powering the slot fails.
    EXPECT_EQ(ExecuteCmd(handle, 1, "0084000004", 10, reply, &length), -62);
    EXPECT_NE(tessera::PowerOnSlot(handle, 1, nullptr, nullptr), 0);
}

TEST(PackBcd, Cases) {
    struct Case {
        const char* text;
        int n;
        int32_t result;
        Bytes out;
    };
    // Digits are packed two per byte and spaces are skipped. The result is padded with F nibbles
    // up to n bytes, so "123" with n 3 becomes 12 3F FF. A d is accepted only in the first
    // position. More digits than fit in n bytes give -6, and other non-digits give -15.
    const Case cases[] = {
        {"1234", 2, 0, {0x12, 0x34}},
        {"12 34", 2, 0, {0x12, 0x34}},
        {"123", 3, 0, {0x12, 0x3F, 0xFF}},
        {"d1", 1, 0, {0xD1}},
        {"1d", 1, -15, {}},
        {"12a4", 2, -15, {}},
        {"12345", 2, -6, {}},
        {"", 2, 0, {0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        char text[32];
        std::strcpy(text, c.text);
        uint8_t out[8] = {};
        EXPECT_EQ(tessera::PackBcd(text, c.n, out), c.result) << c.text;
        EXPECT_STREQ(text, c.text);  // the caller's text is not changed
        if (c.result == 0) {
            EXPECT_EQ(Bytes(out, out + c.n), c.out) << c.text;
        }
    }
    uint8_t out[2];
    // A null text is refused with -18.
    EXPECT_EQ(tessera::PackBcd(nullptr, 1, out), -18);
}

TEST_F(TesseraTest, VerifyPin) {
    ASSERT_EQ(tessera::SelectFile(handle, 1, 0xDF03), 0);  // the PIN lives in DF03
    char spaced[] = "91 68";
    EXPECT_EQ(tessera::VerifyPin(handle, spaced), 0);
    // "91 68" packs to two bytes and is sent as VERIFY with Lc 2.
    EXPECT_EQ(ApduLog().back().command, (Bytes{0x00, 0x20, 0x00, 0x00, 0x02, 0x91, 0x68}));
    char odd[] = "12345";
    EXPECT_EQ(tessera::VerifyPin(handle, odd), -6);
    char shortPin[] = "123";
    // Five digits and three digits are both refused with -6, before any APDU is sent.
    EXPECT_EQ(tessera::VerifyPin(handle, shortPin), -6);
    // A leading 0 lifts the lower bound only.
    const int before = cardsim_apdu_count();
    std::string longZero = "0" + std::string(599, '1');
    EXPECT_EQ(tessera::VerifyPin(handle, longZero.data()), -6);
    char seventeen[] = "01234567890123456";
    EXPECT_EQ(tessera::VerifyPin(handle, seventeen), -6);
    EXPECT_EQ(cardsim_apdu_count(), before);
    char shortZero[] = "01";
    // "01" gets past the length checks and reaches the card.
    EXPECT_NE(tessera::VerifyPin(handle, shortZero), -6);
}

TEST_F(TesseraTest, ExternalAuthenticateByKeyId) {
    EXPECT_EQ(tessera::ExternalAuthenticate(handle, 0x00), 0);
    // Key id 0x10 reaches the card and returns its status, 0x6982 = 27010.
    EXPECT_EQ(tessera::ExternalAuthenticate(handle, 0x10), 27010);
    // The trace is emptied first, so the comparison below sees only the line written for key id
    // 0x07.
    tessera::TraceRestart("");
    EXPECT_EQ(tessera::ExternalAuthenticate(handle, 0x07), -43);
    EXPECT_EQ(tessera::State().trace, "    \xCD\xE2\xB2\xBF\xC8\xCF\xD6\xA4\n");  // "external authentication"
    EXPECT_EQ(cardsim_apdu_count(), 0);
}

// The MAC a card of scheme 2 expects: the 16-byte key, start value = challenge + 4 zeros.
Bytes Scheme2Mac(const Bytes& challenge, const Bytes& data) {
    uint8_t start[8] = {};
    // Only 4 challenge bytes are copied, leaving the other 4 zero.
    std::memcpy(start, challenge.data(), 4);
    uint8_t mac[4];
    des::Mac(Key(tessera::CardKeyName::TK2).data(), 16, start, data.data(), data.size(), mac);
    return Bytes(mac, mac + 4);
}

TEST_F(TesseraTest, SendWithMacSendsHeaderAndMac) {
    const uint8_t header[5] = {0x84, 0x1E, 0x00, 0x00, 0x04};
    // Scheme 2 first sends GET CHALLENGE for 4 bytes, then the header followed by a 4-byte MAC
    // over the header.
    tessera::SendWithMac(handle, header, 2);
    const std::vector<Apdu> log = ApduLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].command, (Bytes{0x00, 0x84, 0x00, 0x00, 0x04}));
    const Bytes challenge(log[0].reply.begin(), log[0].reply.begin() + 4);
    Bytes expected(header, header + 5);
    const Bytes mac = Scheme2Mac(challenge, expected);
    expected.insert(expected.end(), mac.begin(), mac.end());
    EXPECT_EQ(log[1].command, expected);
}

TEST_F(TesseraTest, SendWithMacScheme1UsesASessionKey) {
    const uint8_t header[5] = {0x84, 0x1E, 0x00, 0x00, 0x04};
    tessera::SendWithMac(handle, header, 1);
    const std::vector<Apdu> log = ApduLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].command, (Bytes{0x00, 0x84, 0x00, 0x00, 0x08}));
    uint8_t session[8];
    // Scheme 1 asks for an 8-byte challenge and triple-DES-encrypts it under TK1. The result is an
    // 8-byte session key that MACs the header with no start value.
    des::TripleEncrypt(Key(tessera::CardKeyName::TK1).data(), log[0].reply.data(), session);
    uint8_t mac[4];
    des::Mac(session, 8, nullptr, header, 5, mac);
    EXPECT_EQ(Bytes(log[1].command.begin() + 5, log[1].command.end()), Bytes(mac, mac + 4));
}

TEST_F(TesseraTest, WriteKeySecureEncryptsTheRecordAndMacsTheCommand) {
    uint8_t record[32];
    for (int i = 0; i < 32; ++i) record[i] = static_cast<uint8_t>(i);
    tessera::WriteKeySecure(handle, record);
    const std::vector<Apdu> log = ApduLog();
    ASSERT_EQ(log.size(), 2u);
    const Bytes& command = log[1].command;
    ASSERT_EQ(command.size(), 41u);
    // Lc 0x24 = 36 covers 32 encrypted record bytes plus the 4-byte MAC, and with the 5-byte
    // header the command is 41 bytes.
    EXPECT_EQ(Bytes(command.begin(), command.begin() + 5), (Bytes{0x84, 0xD4, 0x00, 0x00, 0x24}));
    for (int block = 0; block < 4; ++block) {
        uint8_t plain[8];
        // Each 8-byte block is encrypted under TK2 on its own, so each block decrypts back to its
        // own slice of the record.
        des::TripleDecrypt(Key(tessera::CardKeyName::TK2).data(), command.data() + 5 + 8 * block, plain);
        EXPECT_EQ(Bytes(plain, plain + 8), Bytes(record + 8 * block, record + 8 * block + 8));
    }
    const Bytes challenge(log[0].reply.begin(), log[0].reply.begin() + 4);
    // The MAC covers the header and the ciphertext, the first 37 bytes, and starts from the 4-byte
    // challenge.
    EXPECT_EQ(Bytes(command.begin() + 37, command.end()), Scheme2Mac(challenge, Bytes(command.begin(), command.begin() + 37)));
}

TEST_F(TesseraTest, PsamSlotKeepsTheLowByte) {
    // 0x10D keeps only its low byte 0x0D, and handle 0 is accepted.
    EXPECT_EQ(SetPSAMSlot(0, 0x10D), 0);
    unsigned char slot = 0;
    EXPECT_EQ(GetPSAMSlot(0, &slot), 0);
    EXPECT_EQ(slot, 0x0D);
}

TEST_F(TesseraTest, BeepPassesItsValuesThrough) {
    EXPECT_EQ(ReaderBeep(handle, 15), 0);
    EXPECT_EQ(cardsim_beep_duration(cardsim_beep_count() - 1), 15);
    EXPECT_EQ(ReaderBeep(handle, 65535), 0);
    EXPECT_EQ(cardsim_beep_duration(cardsim_beep_count() - 1), 65535);
    // dc_beep takes 16 bits: 70000 would beep for 4464, -1 for 65535.
    cardsim_clear_logs();
    // Durations outside the 16-bit range are refused with -92 and never reach the reader.
    for (int32_t duration : {70000, 0x10000, -1}) EXPECT_EQ(ReaderBeep(handle, duration), -92) << duration;
    EXPECT_EQ(cardsim_call_count(nullptr), 0);
}

}  // namespace
