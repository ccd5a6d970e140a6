// Kestrel end to end against the simulated reader: the reader session and
// its exchange, issuing a user card, the cardholder records, balances,
// configuration cards and card recognition, with the failure paths and the
// last-error codes a management program reads after a 1.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cardcore/reader_session.h"
#include "cardcore/tessera.h"
#include "cardmgmt/card_files.h"
#include "cardmgmt/kestrel.h"
#include "cardmgmt/state.h"
#include "platform/fake_clock.h"
#include "platform/last_error.h"
#include "sim/cardsim/cardsim_control.h"
#include "sim/cardsim/world.h"
#include "tests/support/card_apdu_log.h"
#include "tests/support/scoped_env.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Apdu = card_test::LoggedApdu;
using card_test::ApduLog;
using card_test::Balance;
using card_test::Sent;
using testing_support::ScopedEnv;

// FIDs passed to the key calls and compared with Kestrel's application field; InstallKeyUsesSlot14
// shows only the low 16 bits count, so 0x1234ADF1 still names kAdf1.
constexpr int32_t kAdf1 = 0xADF1;
constexpr int32_t kAdf2 = 0xADF2;
constexpr int32_t kDf03 = 0xDF03;

// Reads the calling thread's last error; tests clear it to 0 before a call so a code left by an
// earlier call cannot pass for the one under test.
uint32_t Code() { return platform::ThreadLastError(); }

// The bytes of a C string without its terminator: Text("234") is three bytes and compares equal to
// a 3-byte buffer.
Bytes Text(const char* text) { return Bytes(text, text + std::strlen(text)); }

// The card in the field as the simulator holds it.
cardsim::File* FieldFile(const std::vector<uint16_t>& path) {
    // With no card in the field, or a card without an MF, the result is null rather than a lookup
    // on a missing tree.
    cardsim::CpuCard* card = cardsim::TheWorld().reader.Card(CARDSIM_FIELD);
    return card == nullptr || card->Mf() == nullptr ? nullptr : cardsim::FindPath(card->Mf(), path);
}

// Puts bytes into a file of the card in the field without a command.
void Poke(const std::vector<uint16_t>& path, size_t offset, const Bytes& bytes) {
    // ASSERT_* in a void helper only returns from the helper, so a missing file or a range past
    // the file's data marks the test failed and writes nothing; for example offset 1 with 7 bytes
    // needs a file of at least 8 bytes.
    cardsim::File* file = FieldFile(path);
    ASSERT_NE(file, nullptr);
    ASSERT_LE(offset + bytes.size(), file->data.size());
    std::copy(bytes.begin(), bytes.end(), file->data.begin() + static_cast<std::ptrdiff_t>(offset));
}

// Returns an empty vector when the file is missing or offset plus n runs past its data, so a
// comparison with expected bytes fails instead of reading past the end.
Bytes Peek(const std::vector<uint16_t>& path, size_t offset, size_t n) {
    cardsim::File* file = FieldFile(path);
    if (file == nullptr || offset + n > file->data.size()) return {};
    return Bytes(file->data.begin() + static_cast<std::ptrdiff_t>(offset),
                 file->data.begin() + static_cast<std::ptrdiff_t>(offset + n));
}

// An operation of Kestrel's exports on a handle, named for the trace.
using NamedOp = std::pair<const char*, int32_t (*)(KestrelHandle)>;

// Each operation fails (1) with the last error `code` and sends the cards
// nothing.
void ExpectEachRefused(KestrelHandle handle, const std::vector<NamedOp>& ops, uint32_t code) {
    // Each op starts with the last error at 0, so the code compared is the one that op set; the
    // trace names the op in any failure.
    for (const auto& [name, op] : ops) {
        SCOPED_TRACE(name);
        platform::SetThreadLastError(0);
        EXPECT_EQ(op(handle), 1);
        EXPECT_EQ(Code(), code);
    }
    // Checked once after the whole list, so an APDU sent by any of the ops fails it.
    EXPECT_EQ(cardsim_apdu_count(), 0);
}

// The PSAM (slot 13) was asked once to derive the key of `keyReference`
// (80 1A P1 P2 08), with "12345678" as the data.
void ExpectOneDerivation(const Bytes& keyReference) {
    // Sent gives the logged APDUs whose command starts with the given bytes; exactly one must
    // match the derivation header.
    const std::vector<Apdu> derive = Sent(keyReference);
    ASSERT_EQ(derive.size(), 1u);
    EXPECT_EQ(derive[0].slot, 13);
    // The header 80 1A P1 P2 08 is five bytes, so the data starts at index 5; with Lc 08 that is
    // the eight characters of "12345678".
    EXPECT_EQ(Bytes(derive[0].command.begin() + 5, derive[0].command.end()), Text("12345678"));
}

// Simulator paths of the basic information file under DF03 and of each application's owner record,
// used with Poke and Peek to set or inspect records without an APDU.
const std::vector<uint16_t> kBasicInfoPath{0x3F00, 0xDF03, 0xEF15};
const std::vector<uint16_t> kOwner1Path{0x3F00, 0xDF03, 0xADF1, 0xEF15};
const std::vector<uint16_t> kOwner2Path{0x3F00, 0xDF03, 0xADF2, 0xEF15};

class KestrelTest : public ::testing::Test {
protected:
    // Every test starts from a new simulated world and a new Kestrel state, with the fake clock
    // installed before any call so whatever the library takes from the clock is the same on each
    // run.
    void SetUp() override {
        cardsim_reset_world();
        kestrel::ResetState();
        clock.SetWallSeconds(1363931935);  // 2013-03-22 05:58:55
        tessera::SetClock(&clock);
        platform::SetThreadLastError(0);
    }
    void TearDown() override {
        // The clock pointer is cleared before the fixture and its clock member go away, so no
        // later call is left with a pointer to a destroyed clock.
        tessera::SetClock(nullptr);
        kestrel::ResetState();
    }

    // OpenReader as a management program calls it: enabled, card activated.
    void Open(const char* barback = "000") {
        // Exactly three bytes are copied: OpenReader takes a 3-byte site ID, and the default "000"
        // supplies them.
        unsigned char id[3];
        std::memcpy(id, barback, 3);
        // 1 enables the reader and the last 1 activates the card; OpenReaderOpensTheUsbReader
        // shows other activate values leave the card alone.
        handle = OpenReader(0, 1, id, 1);
        ASSERT_GT(handle, 0);
        // Drops the SELECT DF01 that OpenReader sends to the PSAM, so each test's logs and counts
        // start with its own calls.
        cardsim_clear_logs();
    }
    // A fresh simulated reader and Kestrel state, the reader opened as Open()
    // opens it or, not enabled, only its port.
    void Restart(bool readerEnabled) {
        // Gives each table row new cards and a new Kestrel state. iDOpenPort alone opens the port
        // without Kestrel's enable flag, which the Kestrel calls report with 5121 in the
        // InstallKey, InitKey and CardPowerOn tests.
        cardsim_reset_world();
        kestrel::ResetState();
        if (readerEnabled) {
            Open();
        } else {
            handle = iDOpenPort(100, 1);
        }
    }
    // Queues a raw answer, data and status word, for a slot; the table comments call these answers
    // queued for the slot, used in the order given.
    void Script(int slot, const Bytes& reply) {
        cardsim_script_reply(slot, reply.data(), static_cast<int>(reply.size()));
    }
    // A user card issued for `userId`: erased, file system, keys of every DF.
    void IssueUserCard(const char* userId = "2345678") {
        // The order is the issuing order: the identity first, since issuing calls under a
        // configuration identity are refused with 5128, then erase, the file system, and one
        // InstallKey per DF. On a failure the last error is streamed with the assertion.
        ASSERT_EQ(SetUserID(0, Id(userId)), 0);
        ASSERT_EQ(EraseCard(handle), 0) << Code();
        ASSERT_EQ(BasedFile(handle), 0) << Code();
        // A user card has three DFs to key, both applications and DF03; a configuration card keys
        // only ADF1 and DF03.
        for (int32_t fid : {kAdf1, kAdf2, kDf03}) ASSERT_EQ(InstallKey(handle, fid), 0) << std::hex << fid;
        cardsim_clear_logs();
    }
    // The basic information record of an issued card: '1' and the user ID.
    void WriteIdentity(const char* userId = "2345678") {
        // 72 bytes is the basic information record; the user ID goes at bytes 1 to 7 and byte 0
        // may stay 0, since WritesMarkTheRecordAsAUserCards shows the write itself sets the marker
        // to '1'.
        Bytes record(72, 0x00);
        std::memcpy(record.data() + 1, userId, 7);
        ASSERT_EQ(WriteBasicInfo(handle, record.data()), 0) << Code();
    }
    // A configuration card issued on a blank type 2 card.
    void IssueConfigurationCard(const char* cardId = "C000042") {
        // A blank type 2 card is switched in and powered without the record checks, since it has
        // no records yet; 11 is the only kind the configuration calls act on, as
        // KindsOtherThanElevenDoNothing shows.
        cardsim_use_user_card(2);
        ASSERT_EQ(CardPowerOn_NoCheck(handle), 0);
        ASSERT_EQ(SetConfigureCardID(0, Id(cardId), 11), 0);
        ASSERT_EQ(ConfigureCardErase(handle), 0) << Code();
        ASSERT_EQ(ConfigureCardBasedFile(handle, 11), 0) << Code();
        for (int32_t fid : {kAdf1, kDf03}) ASSERT_EQ(ConfigureCardInstallKey(handle, fid), 0) << std::hex << fid;
        cardsim_clear_logs();
    }
    // All callers share one 7-byte buffer, so each call overwrites it and a returned pointer is
    // good only until the next Id; no terminator is copied.
    unsigned char* Id(const char* text) {
        std::memcpy(idBuffer, text, 7);
        return idBuffer;
    }

    platform::FakeClock clock;
    KestrelHandle handle = 0;
    unsigned char idBuffer[7] = {};
};

// ---- reader session ----

TEST_F(KestrelTest, OpenReaderOpensTheUsbReaderChecksThePsamAndActivatesTheCard) {
    unsigned char barback[3] = {'0', '0', '0'};
    handle = OpenReader(0, 1, barback, 1);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(cardsim_last_init_port(), 100);
    unsigned char slot = 0;
    GetPSAMSlot(handle, &slot);
    EXPECT_EQ(slot, 13);
    // The open sends exactly one APDU, SELECT DF01 to the PSAM in slot 13, and selects the card
    // with a single dc_attrib.
    const std::vector<Apdu> log = ApduLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].slot, 13);
    EXPECT_EQ(log[0].command, (Bytes{0x00, 0xA4, 0x00, 0x00, 0x02, 0xDF, 0x01}));
    EXPECT_EQ(cardsim_call_count("dc_attrib"), 1);
    // Any activate-card value other than 1 leaves the card alone.
    cardsim_clear_logs();
    // Activate value 2: the open still succeeds but no card request is made.
    ASSERT_GT(OpenReader(0, 1, barback, 2), 0);
    EXPECT_EQ(cardsim_call_count("dc_request_b"), 0);
    EXPECT_EQ(CloseReader(handle), 0);
}

// A failed open returns null with its code and leaves no reader open.
TEST_F(KestrelTest, FailedOpenClosesThePortAndKeepsItsCode) {
    // Each row is one point where OpenReader can fail: the PSAM checks leave 5129, the card
    // activation 5130, and every failure must call dc_exit once so no port stays open.
    struct Case {
        const char* what;
        int32_t readerEnabled;
        const char* failing;  // the dc_* call that fails, or null
        Bytes psamReply;      // a scripted answer to SELECT DF01, or none
        uint32_t code;
    };
    // A 19-byte answer, 9 header bytes and 10 more; the two variants below differ from it only as
    // their case names say.
    const Bytes fci = [] {
        Bytes b{0x6F, 0x11, 0x84, 0x0F, 0xD1, 0x56, 0x00, 0x00, 0x01};
        for (uint8_t c : {0xC7, 0xE0, 0xE1, 0xB0, 0xD4, 0xBA, 0xD6, 0xA7, 0xB8, 0xB6}) b.push_back(c);
        return b;
    }();
    Bytes otherLabel = fci;
    // Index 18 is the last of the 19 bytes, so only that byte's low bit changes; 90 00 is appended
    // so the content, not the status word, makes the answer wrong.
    otherLabel[18] ^= 0x01;
    otherLabel.insert(otherLabel.end(), {0x90, 0x00});
    // The first 6 bytes with a success status word: an answer too short to hold the whole FCI.
    Bytes tooShort(fci.begin(), fci.begin() + 6);
    tooShort.insert(tooShort.end(), {0x90, 0x00});
    const Case cases[] = {
        {"reader not enabled", 0, nullptr, {}, 5129},
        {"PSAM slot not selected", 1, "dc_setcpu", {}, 5129},
        {"PSAM without reset answer", 1, "dc_cpureset", {}, 5129},
        {"PSAM of another application", 1, nullptr, otherLabel, 5129},
        {"PSAM answer shorter than the FCI", 1, nullptr, tooShort, 5129},
        {"PSAM refuses DF01", 1, nullptr, {0x6A, 0x82}, 5129},
        {"no card answers the request", 1, "dc_request_b", {}, 5130},
        {"card not selected", 1, "dc_attrib", {}, 5130},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cardsim_reset_world();
        // Failures are injected into each case's fresh world, and a scripted PSAM answer takes the
        // place of the simulator's own reply to SELECT DF01.
        if (c.failing) cardsim_fail_next(c.failing, 3);
        if (!c.psamReply.empty()) Script(13, c.psamReply);
        platform::SetThreadLastError(0);
        unsigned char barback[3] = {'0', '0', '0'};
        // A failed open returns handle 0.
        EXPECT_EQ(OpenReader(0, c.readerEnabled, barback, 1), 0);
        EXPECT_EQ(Code(), c.code);
        EXPECT_EQ(cardsim_call_count("dc_exit"), 1);
    }
}

TEST_F(KestrelTest, PsamMissingFromItsSlotFailsTheOpen) {
    // With no card in slot 13 the open fails with the same 5129 as the other PSAM failures.
    cardsim_remove_card(13);
    unsigned char barback[3] = {'0', '0', '0'};
    EXPECT_EQ(OpenReader(0, 1, barback, 1), 0);
    EXPECT_EQ(Code(), 5129u);
}

TEST_F(KestrelTest, CloseReaderReportsAFailedClose) {
    Open();
    // dc_exit fails once and CloseReader reports 1; a second open and close show the reader can
    // still be closed normally afterwards.
    cardsim_fail_next("dc_exit", 1);
    EXPECT_EQ(CloseReader(handle), 1);
    Open();
    EXPECT_EQ(CloseReader(handle), 0);
}

TEST_F(KestrelTest, DevBeepNeedsNoOpenReaderAndSignExtends) {
    const KestrelHandle reader = iDOpenPort(100, 1);  // Kestrel's flag is still 0
    EXPECT_EQ(DevBeep(reader, 30), 0);
    EXPECT_EQ(cardsim_beep_duration(0), 30);
    // The beep call is made to return 0xFFFE, and DevBeep gives -2: the 16-bit value is
    // sign-extended, not returned as 65534.
    cardsim_fail_next("dc_beep", 0xFFFE);
    EXPECT_EQ(DevBeep(reader, 30), -2);
    // 65535 is the largest 16-bit duration and reaches the reader unchanged, as the last logged
    // beep shows.
    EXPECT_EQ(DevBeep(reader, 65535), 0);
    EXPECT_EQ(cardsim_beep_duration(cardsim_beep_count() - 1), 65535);
}

// dc_beep takes 16 bits: 70000 would beep for 4464, -1 for 65535.
TEST_F(KestrelTest, DevBeepRefusesDurationsTheReaderCannotTake) {
    const KestrelHandle reader = iDOpenPort(100, 1);
    cardsim_clear_logs();
    // Every value is outside 0 to 65535: 0x10000 is one past the largest, and the int32 extremes
    // check that no narrowing lets a value through; each is refused with 5132.
    for (int32_t duration : {70000, 0x10000, -1, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(duration);
        platform::SetThreadLastError(0);
        EXPECT_EQ(DevBeep(reader, duration), 1);
        EXPECT_EQ(Code(), 5132u);
    }
    // A null name counts every reader call, so none was made for any refused duration.
    EXPECT_EQ(cardsim_call_count(nullptr), 0);
}

TEST_F(KestrelTest, ReadCardTypeIsTesserasResultAsItComes) {
    Open();
    int32_t type = 0;
    // The card Open activates reads as type 1; after a type 2 card is powered it reads as 2; a
    // scripted 6A 81 makes ReadCardType return the status word 0x6A81 itself as the result.
    EXPECT_EQ(ReadCardType(handle, &type), 0);
    EXPECT_EQ(type, 1);
    cardsim_use_user_card(2);
    ASSERT_EQ(CardPowerOn_NoCheck(handle), 0);
    EXPECT_EQ(ReadCardType(handle, &type), 0);
    EXPECT_EQ(type, 2);
    Script(CARDSIM_FIELD, {0x6A, 0x81});
    EXPECT_EQ(ReadCardType(handle, &type), 0x6A81);
}

TEST_F(KestrelTest, RunApduChannelsAndStatusWords) {
    Open();
    struct Case {
        const char* what;
        int32_t channel;
        Bytes scripted;  // answers queued for that channel's slot
        int32_t result;
        uint32_t code;
        int32_t replyLength;
    };
    // Channel 1 is the card, 13 the PSAM, and 2 is refused with 5122 before any exchange, leaving
    // length at -1. A refusal gives its status word as the code: 6A 82 is 0x6A82 = 27266, with the
    // two status bytes as the reply. A reply of one byte has no status word and gives 13697. 90 01
    // is a failure too, code 0x9001. Length 10 is the 8 bytes Le 08 asks for plus the status word.
    const Case cases[] = {
        {"card challenge", 1, {}, 0, 0, 10},
        {"PSAM challenge", 13, {}, 0, 0, 10},
        {"channel 2", 2, {}, 1, 5122, -1},
        {"card refuses", 1, {0x6A, 0x82}, 1, 27266, 2},
        {"reply without a status word", 1, {0x90}, 1, 13697, 1},
        {"one byte from the PSAM", 13, {0x90}, 1, 13697, 1},
        {"90 01 is not 90 00", 1, {0x90, 0x01}, 1, 0x9001, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Channel 1 answers come from the card in the field and every other channel's from slot
        // 13; rows without scripted bytes let the simulator answer.
        if (!c.scripted.empty()) Script(c.channel == 1 ? CARDSIM_FIELD : 13, c.scripted);
        platform::SetThreadLastError(0);
        unsigned char command[5] = {0x00, 0x84, 0x00, 0x00, 0x08};
        unsigned char reply[300] = {};
        int32_t length = -1;
        EXPECT_EQ(RunAPDU(handle, c.channel, command, 5, reply, &length), c.result);
        EXPECT_EQ(Code(), c.code);
        EXPECT_EQ(length, c.replyLength);
    }
    // A failed contactless exchange gives the same 13697 as a reply without a status word.
    cardsim_fail_next("dc_pro_commandlink", 1);
    unsigned char command[5] = {0x00, 0x84, 0x00, 0x00, 0x08};
    unsigned char reply[300] = {};
    int32_t length = 0;
    EXPECT_EQ(RunAPDU(handle, 1, command, 5, reply, &length), 1);
    EXPECT_EQ(Code(), 13697u);
}

// The reader library takes the command length unsigned: -1 would reach it
// as 4294967295. A length outside one short APDU (1 to 261 bytes), or a
// missing command or response, is refused with 5132 and nothing is sent.
TEST_F(KestrelTest, RunApduRefusesLengthsTheReaderCannotCarry) {
    Open();
    struct Case {
        const char* what;
        int32_t channel;
        int32_t length;
        bool command, response;  // given
    };
    // The refused lengths cover below 1, above 261 on both channels and the int32 extremes; the
    // last two rows give a valid length with a null command or a null response buffer.
    const Case cases[] = {
        {"length -1", 1, -1, true, true},
        {"length -1 to the PSAM", 13, -1, true, true},
        {"the most negative length", 14, INT32_MIN, true, true},
        {"length 0", 1, 0, true, true},
        {"longer than a short APDU", 1, 262, true, true},
        {"longer than a short APDU to the PSAM", 13, 262, true, true},
        {"the largest length", 1, INT32_MAX, true, true},
        {"no command", 1, 5, false, true},
        {"no response buffer", 13, 5, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cardsim_clear_logs();
        platform::SetThreadLastError(0);
        unsigned char command[300] = {0x00, 0x84, 0x00, 0x00, 0x08};
        unsigned char reply[300] = {};
        // -7 is a sentinel: a refused call must leave the caller's length untouched.
        int32_t length = -7;
        EXPECT_EQ(RunAPDU(handle, c.channel, c.command ? command : nullptr, c.length, c.response ? reply : nullptr,
                          &length),
                  1);
        EXPECT_EQ(Code(), 5132u);
        EXPECT_EQ(length, -7);
        EXPECT_EQ(cardsim_call_count(nullptr), 0);
    }
    // A wrong channel is reported before the length.
    platform::SetThreadLastError(0);
    unsigned char command[300] = {0x00, 0x84, 0x00, 0x00, 0x08};
    unsigned char reply[300] = {};
    int32_t length = 0;
    // Channel 2 with length -1 gets the channel's 5122, not 5132, so the channel is checked before
    // the length.
    EXPECT_EQ(RunAPDU(handle, 2, command, -1, reply, &length), 1);
    EXPECT_EQ(Code(), 5122u);
    // A whole short APDU goes out: 00 D6 00 00 FF, 255 data bytes, Le.
    const unsigned char whole[5] = {0x00, 0xD6, 0x00, 0x00, 0xFF};
    std::memcpy(command, whole, sizeof whole);
    cardsim_clear_logs();
    // 261 = 5 header bytes + 255 data bytes + 1 Le, the longest length accepted; only that all 261
    // bytes went out in one APDU is checked, not the result.
    RunAPDU(handle, 1, command, 261, reply, &length);
    ASSERT_EQ(ApduLog().size(), 1u);
    EXPECT_EQ(ApduLog()[0].command.size(), 261u);
}

TEST_F(KestrelTest, RunApduRefusesWithoutAnEnabledReader) {
    const KestrelHandle reader = iDOpenPort(100, 1);
    unsigned char command[5] = {0x00, 0x84, 0x00, 0x00, 0x08};
    unsigned char reply[300] = {};
    int32_t length = 0;
    // A port opened without OpenReader: both a valid channel and the invalid channel 2 get 5121,
    // so the enable check comes before the channel check, and nothing is sent.
    EXPECT_EQ(RunAPDU(reader, 1, command, 5, reply, &length), 1);
    EXPECT_EQ(Code(), 5121u);
    EXPECT_EQ(RunAPDU(reader, 2, command, 5, reply, &length), 1);
    EXPECT_EQ(Code(), 5121u);
    EXPECT_EQ(cardsim_apdu_count(), 0);
}

TEST_F(KestrelTest, GetResponseFollowsSixtyOneOnce) {
    Open();
    // Chaining makes the card answer 61 xx first, as the SAM test's logged 61 05 shows, so the
    // command must be followed by a GET RESPONSE; the 10 bytes are 8 of data plus 90 00.
    cardsim_set_chaining(CARDSIM_FIELD, 4);
    unsigned char command[5] = {0x00, 0x84, 0x00, 0x00, 0x08};
    unsigned char reply[300] = {};
    int32_t length = 0;
    EXPECT_EQ(RunAPDU(handle, 1, command, 5, reply, &length), 0);
    EXPECT_EQ(length, 10);
    const std::vector<Apdu> log = ApduLog();
    ASSERT_EQ(log.size(), 2u);
    // The second and last logged command is the GET RESPONSE, with Le 08.
    EXPECT_EQ(log[1].command, (Bytes{0x00, 0xC0, 0x00, 0x00, 0x08}));
    // The card's 61 1C asks for 1C bytes; a GET RESPONSE answer without a
    // status word is a reader failure, and no second GET RESPONSE follows.
    cardsim_clear_logs();
    // Two scripted answers: 61 1C to the challenge, then a lone 61 byte to the GET RESPONSE. The
    // GET RESPONSE's Le 1C is taken from the 61 xx, and the count of two APDUs shows no second GET
    // RESPONSE after the broken answer.
    Script(CARDSIM_FIELD, {0x61, 0x1C});
    Script(CARDSIM_FIELD, {0x61});
    EXPECT_EQ(RunAPDU(handle, 1, command, 5, reply, &length), 1);
    EXPECT_EQ(Code(), 13697u);
    EXPECT_EQ(Sent({0x00, 0xC0, 0x00, 0x00, 0x1C}).size(), 1u);
    EXPECT_EQ(cardsim_apdu_count(), 2);
}

TEST_F(KestrelTest, SetAppNoTakesOneOrTwo) {
    // 1 selects kAdf1 and 2 kAdf2 in Kestrel's state; 3 is refused with 5123 and the earlier
    // application stays selected.
    EXPECT_EQ(SetAppNo(0, 2), 0);
    EXPECT_EQ(kestrel::TheState().application, kAdf2);
    EXPECT_EQ(SetAppNo(0, 3), 1);
    EXPECT_EQ(Code(), 5123u);
    EXPECT_EQ(kestrel::TheState().application, kAdf2);
    EXPECT_EQ(SetAppNo(0, 1), 0);
    EXPECT_EQ(kestrel::TheState().application, kAdf1);
}

TEST_F(KestrelTest, TheLastErrorIsPerThread) {
    // This thread's failure sets 5123; a new thread reads its own last error, still 0, and this
    // thread's 5123 is unchanged after the other thread runs.
    EXPECT_EQ(SetAppNo(0, 0), 1);
    uint32_t seen = 99;
    std::thread other([&] { seen = platform::ThreadLastError(); });
    other.join();
    EXPECT_EQ(seen, 0u);
    EXPECT_EQ(Code(), 5123u);
}

// ---- issuing ----

TEST_F(KestrelTest, IssuedUserCardAuthenticatesForItsSite) {
    // Site "234" is the first three bytes of the user ID "2345678", so recognition finds ADF1 this
    // site's and gives state 1.
    Open("234");
    IssueUserCard("2345678");
    WriteIdentity("2345678");
    ASSERT_EQ(SetAppNo(0, 1), 0);
    // 224 bytes is the owner record; bytes 1 to 7 carry the user ID and byte 0 is set by the
    // write.
    Bytes owner(224, 0x00);
    std::memcpy(owner.data() + 1, "2345678", 7);
    ASSERT_EQ(WriteOwnerInfo(handle, owner.data()), 0) << Code();
    unsigned char cardUser[7] = {}, appUser[7] = {}, state = 0;
    EXPECT_EQ(CardPowerOn(handle, cardUser, appUser, &state), 0) << Code();
    EXPECT_EQ(state, 1);
    EXPECT_EQ(Bytes(cardUser, cardUser + 7), Text("2345678"));
    EXPECT_EQ(Bytes(appUser, appUser + 7), Text("2345678"));
    // The file system is Tessera's: the card has both applications.
    EXPECT_NE(FieldFile({0x3F00, 0xDF03, 0xADF2, 0xEF18}), nullptr);
}

TEST_F(KestrelTest, IssuingNeedsTheUserCardMarker) {
    Open();
    // A configuration identity is set, so every user-card issuing call below must be refused with
    // 5128 and send nothing.
    ASSERT_EQ(SetConfigureCardID(0, Id("C000042"), 11), 0);
    SetAppNo(0, 1);
    const std::vector<NamedOp> ops = {
        {"EraseCard", EraseCard},
        {"BasedFile", BasedFile},
        {"InstallKey", [](KestrelHandle h) { return InstallKey(h, kAdf1); }},
        {"InitKey", [](KestrelHandle h) { return InitKey(h, kAdf1); }},
        {"WriteBasicInfo", [](KestrelHandle h) { unsigned char r[72] = {}; return WriteBasicInfo(h, r); }},
        {"WriteOwnerInfo", [](KestrelHandle h) { unsigned char r[224] = {}; return WriteOwnerInfo(h, r); }},
    };
    ExpectEachRefused(handle, ops, 5128);
    // InstallKey's switch to slot 14 would call dc_setcpu; no call shows the identity check comes
    // before any reader use.
    EXPECT_EQ(cardsim_call_count("dc_setcpu"), 0);
}

TEST_F(KestrelTest, InstallKeyUsesSlot14AndReturnsToTheCheckedPsam) {
    Open();
    ASSERT_EQ(SetUserID(0, Id("2345678")), 0);
    // BasedFile without EraseCard is enough on the fresh simulated card; logs are cleared so only
    // InstallKey's APDUs are seen.
    ASSERT_EQ(BasedFile(handle), 0);
    cardsim_clear_logs();
    // Only the low 16 bits of the FID count.
    EXPECT_EQ(InstallKey(handle, 0x1234ADF1), 0) << Code();
    // The slots of every APDU not sent to the card, in order: the first must be the key-loading
    // SAM in slot 14 and the last a SELECT DF01 on slot 13, the PSAM check run again on the way
    // back.
    std::vector<int> psamSlots;
    for (const Apdu& a : ApduLog()) {
        if (a.slot != CARDSIM_FIELD) psamSlots.push_back(a.slot);
    }
    ASSERT_FALSE(psamSlots.empty());
    EXPECT_EQ(psamSlots.front(), 14);  // the exports, at once
    EXPECT_EQ(psamSlots.back(), 13);
    EXPECT_EQ(ApduLog().back().command, (Bytes{0x00, 0xA4, 0x00, 0x00, 0x02, 0xDF, 0x01}));
    unsigned char slot = 0;
    GetPSAMSlot(handle, &slot);
    EXPECT_EQ(slot, 13);
    // Tessera's refusal of the FID is a failure without a code of Kestrel's.
    platform::SetThreadLastError(0);
    // 0xADF3 names none of the card's DFs; Tessera refuses it and Kestrel sets no code of its own,
    // so the last error stays 0.
    EXPECT_EQ(InstallKey(handle, 0xADF3), 1);
    EXPECT_EQ(Code(), 0u);
}

TEST_F(KestrelTest, InstallKeyWithoutTheKeyLoadingSam) {
    struct Case {
        const char* what;
        std::vector<const char*> failing;  // dc_* calls failing in turn
        bool readerEnabled;
        uint32_t code;
    };
    // A failure while switching to slot 14 gives 5129; when slot 13 also fails to reset on the way
    // back the code is 41994 instead; without an enabled reader it is 5121. In every row the PSAM
    // slot still reads 13 afterwards.
    const Case cases[] = {
        {"slot 14 not selected", {"dc_setcpu"}, true, 5129},
        {"slot 14 does not answer its reset", {"dc_cpureset"}, true, 5129},
        {"slot 13 fails on the way back too", {"dc_cpureset", "dc_cpureset"}, true, 41994},
        {"reader not enabled", {}, false, 5121},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart(c.readerEnabled);
        // Each name queues one failure, so two dc_cpureset entries fail the reset of slot 14 and
        // then that of slot 13.
        for (const char* call : c.failing) cardsim_fail_next(call, 1);
        platform::SetThreadLastError(0);
        EXPECT_EQ(InstallKey(handle, kAdf1), 1);
        EXPECT_EQ(Code(), c.code);
        unsigned char slot = 0;
        GetPSAMSlot(handle, &slot);
        EXPECT_EQ(slot, 13);
        // Nothing reached the card.
        for (const Apdu& a : ApduLog()) EXPECT_NE(a.slot, CARDSIM_FIELD);
    }
}

// InstallKey and InitKey in every order on each card kind. InitKey writes
// the initial keys under the installed DF master key: it cannot succeed on
// a fresh card, is refused while the card is being issued, and takes a used
// card back to its transport keys.
TEST_F(KestrelTest, KeyOrdersOnEachCardKind) {
    // Both user types use the user-card calls; the configuration card uses the ConfigureCard calls
    // and keys one DF fewer.
    enum class Kind { UserType1, UserType2, Configuration };
    enum class Do {
        Install,        // InstallKey / ConfigureCardInstallKey, every DF of the card
        Init,           // InitKey / ConfigureCardInitKey, every DF
        Records,        // the records issuing writes
        Works,          // the card is usable: CardPowerOn (user), a configuration write
        Erase,          // EraseCard / ConfigureCardErase
        BasedFile,      // the file system again
        OtherIdentity,  // SetUserID / SetConfigureCardID with another ID
    };
    // Every call a step makes must return the step's result and the step must leave its code as
    // the last error.
    struct Step {
        Do what;
        int32_t result;
        uint32_t code;
    };
    struct Order {
        const char* what;
        std::vector<Step> steps;
    };
    // A usable card with no error, the step most orders end with.
    const Step ok{Do::Works, 0, 0};
    // Rows with result 1 and code 0 are refusals by the card or by Tessera without a Kestrel code;
    // 5133 marks InitKey refused while the card is still being issued.
    const Order orders[] = {
        {"keys installed, no InitKey", {{Do::Install, 0, 0}, {Do::Records, 0, 0}, ok}},
        {"InitKey before InstallKey: refused by the card, nothing changes",
         {{Do::Init, 1, 0}, {Do::Install, 0, 0}, {Do::Records, 0, 0}, ok}},
        {"InitKey after InstallKey, before the records: refused, keys kept",
         {{Do::Install, 0, 0}, {Do::Init, 1, 5133}, {Do::Records, 0, 0}, ok}},
        {"a used card back to its transport keys, then keyed again",
         {{Do::Install, 0, 0}, {Do::Records, 0, 0}, {Do::Init, 0, 0}, {Do::Works, 1, 0}, {Do::Install, 0, 0}, ok}},
        {"a used card erased with its identity and issued again",
         {{Do::Install, 0, 0}, {Do::Records, 0, 0}, {Do::Erase, 0, 0}, {Do::BasedFile, 0, 0}, {Do::Install, 0, 0},
          {Do::Records, 0, 0}, ok}},
        {"a used card cannot be erased under another identity",
         {{Do::Install, 0, 0}, {Do::Records, 0, 0}, {Do::OtherIdentity, 0, 0}, {Do::Erase, 1, 0}}},
        {"after InitKey any identity erases and issues it",
         {{Do::Install, 0, 0}, {Do::Records, 0, 0}, {Do::Init, 0, 0}, {Do::OtherIdentity, 0, 0}, {Do::Erase, 0, 0},
          {Do::BasedFile, 0, 0}, {Do::Install, 0, 0}, {Do::Records, 0, 0}, ok}},
    };
    for (Kind kind : {Kind::UserType1, Kind::UserType2, Kind::Configuration}) {
        const bool user = kind != Kind::Configuration;
        const std::vector<int32_t> dfs =
            user ? std::vector<int32_t>{kAdf1, kAdf2, kDf03} : std::vector<int32_t>{kAdf1, kDf03};
        for (const Order& order : orders) {
            SCOPED_TRACE(std::string(user ? (kind == Kind::UserType1 ? "user card, type 1: " : "user card, type 2: ")
                                          : "configuration card: ") + order.what);
            // Each kind and order starts from new cards and state; type 2 and configuration cards
            // need the type 2 card switched in and powered before the erase.
            cardsim_reset_world();
            kestrel::ResetState();
            Open("234");
            if (kind != Kind::UserType1) {
                cardsim_use_user_card(2);
                ASSERT_EQ(CardPowerOn_NoCheck(handle), 0);
            }
            const char* id = "2345678";
            if (user) {
                ASSERT_EQ(SetUserID(0, Id(id)), 0);
                ASSERT_EQ(EraseCard(handle), 0);
                ASSERT_EQ(BasedFile(handle), 0);
            } else {
                ASSERT_EQ(SetConfigureCardID(0, Id(id), 11), 0);
                ASSERT_EQ(ConfigureCardErase(handle), 0);
                ASSERT_EQ(ConfigureCardBasedFile(handle, 11), 0);
            }
            for (size_t i = 0; i < order.steps.size(); ++i) {
                const Step& step = order.steps[i];
                SCOPED_TRACE("step " + std::to_string(i));
                // Logs and last error are cleared for each step, so the checks inside the switch
                // and the code check see only this step's calls.
                cardsim_clear_logs();
                platform::SetThreadLastError(0);
                std::vector<int32_t> results;
                switch (step.what) {
                case Do::Install:
                    for (int32_t fid : dfs) {
                        results.push_back(user ? InstallKey(handle, fid) : ConfigureCardInstallKey(handle, fid));
                    }
                    break;
                case Do::Init:
                    for (int32_t fid : dfs) {
                        results.push_back(user ? InitKey(handle, fid) : ConfigureCardInitKey(handle, fid));
                    }
                    // Only the refused-while-issuing rows check that no key write (84 D4) was
                    // sent.
                    if (step.code == 5133) {
                        EXPECT_TRUE(Sent({0x84, 0xD4}).empty());  // no key write reached the card
                    }
                    break;
                case Do::Records:
                    if (user) {
                        Bytes basic(72, 0x00), owner(224, 0x00);
                        std::memcpy(basic.data() + 1, id, 7);
                        std::memcpy(owner.data() + 1, "2345678", 7);  // the site's barback ID 234
                        results.push_back(WriteBasicInfo(handle, basic.data()));
                        // SetAppNo's result is pushed too, so it must give the step's result like
                        // the writes; the owner record goes to ADF1.
                        results.push_back(SetAppNo(0, 1));
                        results.push_back(WriteOwnerInfo(handle, owner.data()));
                    } else {
                        // The configuration records: the ID with kind 11, then mode 1 with a
                        // one-byte record, whose mode byte the call writes.
                        unsigned char mode[1] = {0};
                        results.push_back(WriteConfigureCardID(handle, Id(id), 11));
                        results.push_back(WriteConfigureInfo(handle, mode, 11, 1));
                    }
                    break;
                case Do::Works:
                    if (user) {
                        unsigned char cardUser[7], appUser[7], state = 0;
                        results.push_back(CardPowerOn(handle, cardUser, appUser, &state));
                        // The ID buffers are not initialised, so they are compared only when
                        // recognition reports ADF1 as this site's.
                        if (state == 1) {
                            EXPECT_EQ(Bytes(cardUser, cardUser + 7), Text(id));
                        }
                    } else {
                        unsigned char mode[1] = {0};
                        results.push_back(WriteConfigureInfo(handle, mode, 11, 0));
                    }
                    break;
                case Do::Erase:
                    results.push_back(user ? EraseCard(handle) : ConfigureCardErase(handle));
                    break;
                case Do::BasedFile:
                    results.push_back(user ? BasedFile(handle) : ConfigureCardBasedFile(handle, 11));
                    break;
                case Do::OtherIdentity:
                    // id is kept so later Records and Works steps write and check the new ID.
                    id = "3456789";
                    results.push_back(user ? SetUserID(0, Id(id)) : SetConfigureCardID(0, Id(id), 11));
                    break;
                }
                // Every call of a step gives the step's result. Where the order
                // names no code, an unusable card shows as CardPowerOn's 5130 or a
                // configuration write's 6300.
                for (int32_t result : results) EXPECT_EQ(result, step.result);
                uint32_t code = step.code;
                if (step.what == Do::Works && step.result != 0) code = user ? 5130 : 0x6300;
                EXPECT_EQ(Code(), code);
            }
        }
    }
}

// The documented order of a user card with InitKey after InstallKey: the
// card is asked without writing (its basic information, then the access
// step of a record write) and InitKey is refused; the card stays usable.
TEST_F(KestrelTest, InitKeyOnACardBeingIssuedIsRefusedBeforeAnyKeyWrite) {
    Open("234");
    IssueUserCard("2345678");
    struct Case {
        int32_t fid;
        Bytes derive;  // the key reference of the record file the DF's keys protect
    };
    // Both applications' owner records use key reference 28 04 and DF03's basic information 28 03,
    // the same derivations WritesAuthenticateWithTheFilesKeyReference expects.
    for (const Case& c : {Case{kAdf1, {0x80, 0x1A, 0x28, 0x04, 0x08}}, Case{kAdf2, {0x80, 0x1A, 0x28, 0x04, 0x08}},
                          Case{kDf03, {0x80, 0x1A, 0x28, 0x03, 0x08}}}) {
        SCOPED_TRACE(c.fid);
        cardsim_clear_logs();
        platform::SetThreadLastError(0);
        // The high half 0x0001 is ignored, so each call names one of the three DFs.
        EXPECT_EQ(InitKey(handle, 0x00010000 | c.fid), 1);
        EXPECT_EQ(Code(), 5133u);
        // Before refusing, InitKey reads one marker byte, asks one derivation and sends one
        // EXTERNAL AUTHENTICATE with card key 01.
        EXPECT_EQ(Sent({0x00, 0xB0, 0x00, 0x00, 0x01}).size(), 1u);  // the basic information's marker
        ExpectOneDerivation(c.derive);
        EXPECT_EQ(Sent({0x00, 0x82, 0x00, 0x01, 0x08}).size(), 1u);
        for (const Apdu& a : ApduLog()) {
            EXPECT_NE(a.command[1], 0xD4);  // no key write
            EXPECT_NE(a.command[1], 0xD6);  // no record write
        }
        EXPECT_TRUE(Sent({0x80, 0x1A, 0x28, 0x02}).empty());  // LoadInitKey's protection key is never asked for
        EXPECT_TRUE(Sent({0x80, 0x1A, 0x28, 0x10}).empty());
    }
    // The card still issues and works after the refused InitKey calls, so they changed no key.
    WriteIdentity("2345678");
    ASSERT_EQ(SetAppNo(0, 1), 0);
    Bytes owner(224, 0x00);
    std::memcpy(owner.data() + 1, "2345678", 7);
    EXPECT_EQ(WriteOwnerInfo(handle, owner.data()), 0) << Code();
    unsigned char cardUser[7], appUser[7], state = 0;
    EXPECT_EQ(CardPowerOn(handle, cardUser, appUser, &state), 0) << Code();
    EXPECT_EQ(state, 1);
}

// When the reader, not the card, fails while the card is asked, InitKey
// fails with the reader's code and writes no key.
TEST_F(KestrelTest, InitKeyWhenTheCardCannotBeAsked) {
    struct Case {
        const char* what;
        bool readerEnabled;
        const char* failing;  // a dc_* call that fails once, or null
        uint32_t code;
    };
    // A port without OpenReader gives 5121 and a failing contactless exchange 13697; neither sends
    // a key write or a derivation request.
    const Case cases[] = {
        {"reader not enabled", false, nullptr, 5121},
        {"the exchange fails", true, "dc_pro_commandlink", 13697},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart(c.readerEnabled);
        // The user identity is set so the refusal comes from asking the card, not from the
        // identity check.
        ASSERT_EQ(SetUserID(0, Id("2345678")), 0);
        if (c.failing) cardsim_fail_next(c.failing, 1);
        platform::SetThreadLastError(0);
        EXPECT_EQ(InitKey(handle, kAdf1), 1);
        EXPECT_EQ(Code(), c.code);
        EXPECT_TRUE(Sent({0x84, 0xD4}).empty());
        EXPECT_TRUE(Sent({0x80, 0x1A}).empty());
    }
}

TEST_F(KestrelTest, TestCardBasedFileWhateverTheIdentity) {
    Open();
    cardsim_use_user_card(2);
    ASSERT_EQ(CardPowerOn_NoCheck(handle), 0);
    ASSERT_EQ(SetConfigureCardID(0, Id("C000042"), 11), 0);
    // Builds the file system under a configuration identity, where BasedFile would be refused, and
    // leaves EF02 under DF03.
    EXPECT_EQ(TestCardBasedFile(handle), 0);
    EXPECT_NE(FieldFile({0x3F00, 0xDF03, 0xEF02}), nullptr);
    // A second build finds the files there: Tessera fails, no code of Kestrel's.
    platform::SetThreadLastError(0);
    EXPECT_EQ(TestCardBasedFile(handle), 1);
    EXPECT_EQ(Code(), 0u);
}

// ---- cardholder records ----

class RecordsTest : public KestrelTest {
protected:
    // Every records test starts with a user card issued for site 234, its identity written and
    // application 1 selected.
    void SetUp() override {
        KestrelTest::SetUp();
        Open("234");
        IssueUserCard("2345678");
        WriteIdentity("2345678");
        ASSERT_EQ(SetAppNo(0, 1), 0);
        cardsim_clear_logs();
    }
};

TEST_F(RecordsTest, RecordsRoundTrip) {
    // application is what SetAppNo is given before each write and read pair; the spare kinds are
    // spread over both applications.
    struct Record {
        const char* what;
        int size;
        int32_t (*write)(KestrelHandle, unsigned char*);
        int32_t (*read)(KestrelHandle, unsigned char*);
        int application;
    };
    const Record records[] = {
        {"basic information", 72, WriteBasicInfo, ReadBasicInfo, 1},
        {"owner information ADF1", 224, WriteOwnerInfo, ReadOwnerInfo, 1},
        {"owner information ADF2", 224, WriteOwnerInfo, ReadOwnerInfo, 2},
        {"spare 1", 64, [](KestrelHandle h, unsigned char* r) { return WriteSpareInfo(h, r, 1); },
         [](KestrelHandle h, unsigned char* r) { return ReadSpareInfo(h, r, 1); }, 1},
        {"spare 2", 64, [](KestrelHandle h, unsigned char* r) { return WriteSpareInfo(h, r, 2); },
         [](KestrelHandle h, unsigned char* r) { return ReadSpareInfo(h, r, 2); }, 2},
        {"spare 3", 64, [](KestrelHandle h, unsigned char* r) { return WriteSpareInfo(h, r, 3); },
         [](KestrelHandle h, unsigned char* r) { return ReadSpareInfo(h, r, 3); }, 1},
    };
    for (const Record& r : records) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(SetAppNo(0, r.application), 0);
        Bytes written(static_cast<size_t>(r.size));
        // A pattern of i*7+1, wrapping at 256, so any misplaced byte shows; bytes 0 to 7 are then
        // set to '1' and the user ID.
        for (int i = 0; i < r.size; ++i) written[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + 1);
        written[0] = '1';
        std::memcpy(written.data() + 1, "2345678", 7);  // keeps the card's identity
        ASSERT_EQ(r.write(handle, written.data()), 0) << Code();
        // Prefilled with 0xEE so a byte the read did not write cannot match.
        Bytes read(static_cast<size_t>(r.size), 0xEE);
        ASSERT_EQ(r.read(handle, read.data()), 0) << Code();
        EXPECT_EQ(read, written);
    }
    // The owner files are the application's own.
    EXPECT_EQ(Peek(kOwner2Path, 8, 1), Bytes{8 * 7 + 1});
}

TEST_F(RecordsTest, WritesAuthenticateWithTheFilesKeyReference) {
    // derive is the PSAM derivation header with the file's key reference in P1 P2, cardKey the P2
    // of EXTERNAL AUTHENTICATE, ef the FID selected last; the five writes use five different
    // reference and key pairs.
    struct Case {
        const char* what;
        int32_t (*write)(KestrelHandle);
        Bytes derive;        // 80 1A P1 P2 08
        uint8_t cardKey;     // P2 of EXTERNAL AUTHENTICATE
        uint16_t ef;
    };
    const Case cases[] = {
        {"basic information", [](KestrelHandle h) { unsigned char r[72] = {}; return WriteBasicInfo(h, r); },
         {0x80, 0x1A, 0x28, 0x03, 0x08}, 0x01, 0xEF15},
        {"owner information", [](KestrelHandle h) { unsigned char r[224] = {}; return WriteOwnerInfo(h, r); },
         {0x80, 0x1A, 0x28, 0x04, 0x08}, 0x01, 0xEF15},
        {"spare 1", [](KestrelHandle h) { unsigned char r[64] = {}; return WriteSpareInfo(h, r, 1); },
         {0x80, 0x1A, 0x28, 0x05, 0x08}, 0x02, 0xEF16},
        {"spare 2", [](KestrelHandle h) { unsigned char r[64] = {}; return WriteSpareInfo(h, r, 2); },
         {0x80, 0x1A, 0x28, 0x06, 0x08}, 0x03, 0xEF17},
        {"spare 3", [](KestrelHandle h) { unsigned char r[64] = {}; return WriteSpareInfo(h, r, 3); },
         {0x80, 0x1A, 0x28, 0x07, 0x08}, 0x04, 0xEF19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cardsim_clear_logs();
        ASSERT_EQ(c.write(handle), 0) << Code();
        const std::vector<Apdu> log = ApduLog();
        // SELECT 3F00 ... then SELECT EF (P1 02) last, the access step, the writes.
        EXPECT_EQ(log[0].command, (Bytes{0x00, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x00}));
        const std::vector<Apdu> ef = Sent({0x00, 0xA4, 0x02, 0x00, 0x02});
        ASSERT_EQ(ef.size(), 1u);
        // Bytes 5 and 6 are the selected EF's FID, high byte first.
        EXPECT_EQ(ef[0].command[5] << 8 | ef[0].command[6], c.ef);
        ExpectOneDerivation(c.derive);
        const std::vector<Apdu> authenticate = Sent({0x00, 0x82, 0x00});
        ASSERT_EQ(authenticate.size(), 1u);
        EXPECT_EQ(authenticate[0].command[3], c.cardKey);
        // No VERIFY: these writes use the derived key, not a PIN.
        EXPECT_TRUE(Sent({0x00, 0x20}).empty());
    }
}

TEST_F(RecordsTest, OperationsOfAnApplicationNeedSetAppNo) {
    // Setting kNoApplication directly undoes the fixture's SetAppNo; every operation of an
    // application, the balance and trade calls included, must be refused with 5123 and send
    // nothing.
    kestrel::TheState().application = kestrel::kNoApplication;
    const std::vector<NamedOp> ops = {
        {"ReadOwnerInfo", [](KestrelHandle h) { unsigned char r[224]; return ReadOwnerInfo(h, r); }},
        {"WriteOwnerInfo", [](KestrelHandle h) { unsigned char r[224] = {}; return WriteOwnerInfo(h, r); }},
        {"ReadUserID", [](KestrelHandle h) { unsigned char r[7]; return ReadUserID(h, r); }},
        {"ReadBarbackID", [](KestrelHandle h) { unsigned char r[3]; return ReadBarbackID(h, r); }},
        {"ReadSpareInfo", [](KestrelHandle h) { unsigned char r[64]; return ReadSpareInfo(h, r, 1); }},
        {"WriteSpareInfo", [](KestrelHandle h) { unsigned char r[64] = {}; return WriteSpareInfo(h, r, 2); }},
        {"ReadTradeInfo", [](KestrelHandle h) { unsigned char r[23]; return ReadTradeInfo(h, r, 1); }},
        {"ReadAccntBalance", [](KestrelHandle h) { int32_t b; return ReadAccntBalance(h, &b); }},
        {"ReadAccntBalance_ED", [](KestrelHandle h) { int32_t b; return ReadAccntBalance_ED(h, &b); }},
        {"UpdateAccntBalance", [](KestrelHandle h) { return UpdateAccntBalance(h, 5); }},
        {"UpdateAccntBalance_ED", [](KestrelHandle h) { return UpdateAccntBalance_ED(h, -5); }},
    };
    ExpectEachRefused(handle, ops, 5123);
}

TEST_F(RecordsTest, ReadsCheckTheMarker) {
    // A configuration card's basic record: refused, the buffer zeroed.
    Poke(kBasicInfoPath, 0, {0xA1});
    Bytes basic(72, 0xEE);
    EXPECT_EQ(ReadBasicInfo(handle, basic.data()), 1);
    EXPECT_EQ(Code(), 5128u);
    EXPECT_EQ(basic, Bytes(72, 0x00));
    // An unissued application reads as zeros.
    Bytes owner(224, 0xEE);
    EXPECT_EQ(ReadOwnerInfo(handle, owner.data()), 0);
    EXPECT_EQ(owner, Bytes(224, 0x00));
    // ReadUserID and ReadBarbackID leave the caller's buffer alone.
    Poke(kOwner1Path, 0, Text("X2345678"));
    unsigned char userId[7] = {9, 9, 9, 9, 9, 9, 9};
    platform::SetThreadLastError(0);
    EXPECT_EQ(ReadUserID(handle, userId), 1);
    EXPECT_EQ(Code(), 5128u);
    EXPECT_EQ(Bytes(userId, userId + 7), Bytes(7, 9));
    Poke(kOwner1Path, 0, Text("12345678"));
    EXPECT_EQ(ReadUserID(handle, userId), 0);
    EXPECT_EQ(Bytes(userId, userId + 7), Text("2345678"));
    unsigned char barback[3] = {};
    EXPECT_EQ(ReadBarbackID(handle, barback), 0);
    EXPECT_EQ(Bytes(barback, barback + 3), Text("234"));
    // The barback read fetches just four bytes, the marker and three ID bytes.
    EXPECT_EQ(Sent({0x00, 0xB0, 0x00, 0x00, 0x04}).size(), 1u);
}

// The marker check looks only at a record the card gave: a failed read
// keeps the cause of its failing step whatever the caller's buffer held
// (0x77 there must not become 5128), and leaves the buffer as it was.
TEST_F(RecordsTest, FailedReadsKeepTheirCauseWhateverTheBufferHeld) {
    // selections is how many SELECTs come before the first READ BINARY: 3F00, DF03 and EF15 for
    // the basic file, one more for the owner file's application.
    struct Read {
        const char* name;
        size_t size;
        int32_t (*read)(KestrelHandle, unsigned char*);
        int selections;  // SELECTs before the first READ BINARY
    };
    const Read reads[] = {
        {"ReadBasicInfo", 72, ReadBasicInfo, 3},
        {"ReadOwnerInfo", 224, ReadOwnerInfo, 4},
    };
    struct Cause {
        const char* what;
        void (*arrange)(const Read& read);
        uint32_t code;
        bool partWay;  // needs a record of more than one piece
    };
    // The second cause scripts successful SELECTs, a first 90-byte piece of 0xA1 bytes and then 6B
    // 00, so the failure follows a piece whose marker looks like another card class's; only the
    // 224-byte read has a second piece, so the 72-byte read skips it.
    const Cause causes[] = {
        {"the card refuses the first selection",
         [](const Read&) { cardsim_script_reply(CARDSIM_FIELD, Bytes{0x6A, 0x82}.data(), 2); }, 27266, false},
        {"a piece of another card class's record, then a failing piece",
         [](const Read& read) {
             for (int i = 0; i < read.selections; ++i) cardsim_script_reply(CARDSIM_FIELD, Bytes{0x90, 0x00}.data(), 2);
             Bytes piece(90, 0xA1);
             piece.insert(piece.end(), {0x90, 0x00});
             cardsim_script_reply(CARDSIM_FIELD, piece.data(), static_cast<int>(piece.size()));
             cardsim_script_reply(CARDSIM_FIELD, Bytes{0x6B, 0x00}.data(), 2);
         },
         0x6B00, true},
        {"the reader fails the exchange", [](const Read&) { cardsim_fail_next("dc_pro_commandlink", 1); }, 13697, false},
        {"no card in the field", [](const Read&) { cardsim_remove_card(CARDSIM_FIELD); }, 13697, false},
    };
    for (const Cause& cause : causes) {
        for (const Read& read : reads) {
            if (cause.partWay && read.size <= 90) continue;  // one piece only
            // Buffers starting with 0x77, zero, '1' and 0xA1: whatever the first byte, the read
            // must keep its failing step's code and leave the buffer as it was.
            for (uint8_t before : {0x77, 0x00, 0x31, 0xA1}) {
                SCOPED_TRACE(std::string(cause.what) + ", " + read.name + ", buffer of " + std::to_string(before));
                cause.arrange(read);
                Bytes buffer(read.size, before);
                platform::SetThreadLastError(0);
                EXPECT_EQ(read.read(handle, buffer.data()), 1);
                EXPECT_EQ(Code(), cause.code);
                EXPECT_EQ(buffer, Bytes(read.size, before));
                // The card is put back and powered for the next round, undoing a removal.
                cardsim_insert_card(CARDSIM_FIELD);
                ASSERT_EQ(CardPowerOn_NoCheck(handle), 0);
            }
        }
    }
}

TEST_F(RecordsTest, WritesMarkTheRecordAsAUserCards) {
    Bytes owner(224, 0x00);
    owner[0] = 'X';
    // The caller's 'X' is replaced in its own buffer by '1' and that marker reaches the card.
    ASSERT_EQ(WriteOwnerInfo(handle, owner.data()), 0);
    EXPECT_EQ(owner[0], '1');
    EXPECT_EQ(Peek(kOwner1Path, 0, 1), Bytes{'1'});
}

TEST_F(RecordsTest, SpareKindsOutsideOneToThree) {
    // 0 and 4 sit just outside 1 to 3 and -1 is negative; both calls refuse each with 5125 and no
    // APDU is sent.
    for (int32_t kind : {0, 4, -1}) {
        SCOPED_TRACE(kind);
        unsigned char record[64] = {};
        platform::SetThreadLastError(0);
        EXPECT_EQ(ReadSpareInfo(handle, record, kind), 1);
        EXPECT_EQ(Code(), 5125u);
        platform::SetThreadLastError(0);
        EXPECT_EQ(WriteSpareInfo(handle, record, kind), 1);
        EXPECT_EQ(Code(), 5125u);
    }
    EXPECT_EQ(cardsim_apdu_count(), 0);
}

TEST_F(RecordsTest, OwnerBasicInformationCardIdAndPhoto) {
    Bytes record(121, 0xEE);
    // The 121-byte record under 3F00 is read whole and must equal the file.
    ASSERT_EQ(ReadOwnerBasicInfo(handle, record.data()), 0);
    EXPECT_EQ(record, Peek({0x3F00, 0xEF06}, 0, 121));
    EXPECT_EQ(Bytes(record.begin() + 59, record.begin() + 63), (Bytes{0xD5, 0xC5, 0xC8, 0xFD}));
    cardsim_clear_logs();
    unsigned char cardId[18] = {};
    // ReadCardID reads 18 bytes from offset 2 of the same file in one READ BINARY: P1 P2 00 02, Le
    // 0x12 = 18.
    ASSERT_EQ(ReadCardID(handle, cardId), 0);
    EXPECT_EQ(Bytes(cardId, cardId + 18), Peek({0x3F00, 0xEF06}, 2, 18));
    const std::vector<Apdu> reads = Sent({0x00, 0xB0});
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].command, (Bytes{0x00, 0xB0, 0x00, 0x02, 0x12}));

    // The last of the 5120 photo bytes is set, so the final short piece carries data the
    // comparison checks.
    Poke({0x3F00, 0xEF08}, 5119, {0x5A});
    cardsim_clear_logs();
    Bytes photo(5120, 0xEE);
    ASSERT_EQ(ReadPhotoInfo(handle, photo.data()), 0);
    EXPECT_EQ(photo, Peek({0x3F00, 0xEF08}, 0, 5120));
    const std::vector<Apdu> pieces = Sent({0x00, 0xB0});
    // 5120 bytes in pieces of 90: 56 full pieces make 5040 bytes, then one of 80, 57 reads in all.
    ASSERT_EQ(pieces.size(), 57u);
    EXPECT_EQ(pieces[55].command, (Bytes{0x00, 0xB0, 0x13, 0x56, 0x5A}));  // 55 x 90 = 0x1356
    // The last piece starts at 56 x 90 = 5040 = 0x13B0 and asks for 5120 - 5040 = 80 = 0x50 bytes.
    EXPECT_EQ(pieces[56].command, (Bytes{0x00, 0xB0, 0x13, 0xB0, 0x50}));
}

// The photo's write rule is "never": selected, then refused before any write.
TEST_F(RecordsTest, WritePhotoInfoIsRefusedAfterTheSelection) {
    Bytes photo(5120, 0x11);
    EXPECT_EQ(WritePhotoInfo(handle, photo.data()), 1);
    EXPECT_EQ(Code(), 5126u);
    // Two SELECTs, then the refusal with 5126: no UPDATE BINARY and the photo's first byte still
    // 0.
    EXPECT_EQ(Sent({0x00, 0xA4}).size(), 2u);
    EXPECT_TRUE(Sent({0x00, 0xD6}).empty());
    EXPECT_EQ(Peek({0x3F00, 0xEF08}, 0, 1), Bytes{0x00});
}

TEST_F(RecordsTest, TradeRecordsAfterTheCardholderPin) {
    // A credit of 300 leaves a trade record to read.
    ASSERT_EQ(UpdateAccntBalance(handle, 300), 0);
    cardsim_clear_logs();
    unsigned char record[23] = {};
    ASSERT_EQ(ReadTradeInfo(handle, record, 1), 0) << Code();
    const std::vector<Apdu> log = ApduLog();
    // Six APDUs: the fifth is the VERIFY with the cardholder PIN bytes as sent, the sixth READ
    // RECORD number 1 with P2 04 and Le 0x17 = 23.
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[4].command, (Bytes{0x00, 0x20, 0x00, 0x00, 0x02, 0x78, 0x11}));
    EXPECT_EQ(log[5].command, (Bytes{0x00, 0xB2, 0x01, 0x04, 0x17}));
    // The 23 bytes must equal the first record of EF18 under ADF1.
    EXPECT_EQ(Bytes(record, record + 23), FieldFile({0x3F00, 0xDF03, 0xADF1, 0xEF18})->records[0]);
    EXPECT_TRUE(Sent({0x00, 0x82}).empty());
}

TEST_F(RecordsTest, TradeRecordNumbersOutsideOneByteAreRefusedUnsent) {
    unsigned char record[23] = {};
    // Record numbers must fit one byte: -1, 256 and beyond are refused with 5132 before anything
    // is sent, so no number wraps to a valid P1 (257 & 0xFF would be 1).
    for (const int32_t number : {-1, 256, 257, 0x10001, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(number);
        cardsim_clear_logs();
        EXPECT_EQ(ReadTradeInfo(handle, record, number), 1);
        EXPECT_EQ(Code(), 5132u);
        EXPECT_EQ(cardsim_apdu_count(), 0);
    }
    // The largest number a byte carries goes out as it is.
    cardsim_clear_logs();
    // 255 goes out as P1 FF; the result is not checked, only the APDU.
    ReadTradeInfo(handle, record, 255);
    ASSERT_EQ(Sent({0x00, 0xB2}).size(), 1u);
    EXPECT_EQ(Sent({0x00, 0xB2})[0].command, (Bytes{0x00, 0xB2, 0xFF, 0x04, 0x17}));
}

TEST_F(RecordsTest, PinSettings) {
    unsigned char record[23] = {};
    {
        // The issuer PIN opens the file too: the setting is what is sent.
        ScopedEnv pin("KESTREL_CARDHOLDER_PIN", "9168");
        ASSERT_EQ(ReadTradeInfo(handle, record, 1), 0) << Code();
        EXPECT_EQ(Sent({0x00, 0x20})[0].command, (Bytes{0x00, 0x20, 0x00, 0x00, 0x02, 0x91, 0x68}));
    }
    // An empty value, three digits, a non-digit, a hex prefix and 18 digits are each refused with
    // 5131 before any APDU.
    for (const char* malformed : {"", "781", "78G1", "0x7811", "112233445566778899"}) {
        SCOPED_TRACE(malformed);
        ScopedEnv pin("KESTREL_CARDHOLDER_PIN", malformed);
        cardsim_clear_logs();
        EXPECT_EQ(ReadTradeInfo(handle, record, 1), 1);
        EXPECT_EQ(Code(), 5131u);
        EXPECT_EQ(cardsim_apdu_count(), 0);
    }
    // A well-formed but wrong PIN reaches the card; its 63 Cx answer is the code, and the mask
    // drops the low nibble.
    ScopedEnv pin("KESTREL_CARDHOLDER_PIN", "1234");
    EXPECT_EQ(ReadTradeInfo(handle, record, 1), 1);
    EXPECT_EQ(Code() & 0xFFF0, 0x63C0u);
}

TEST_F(RecordsTest, CardRemovedMidOperation) {
    Bytes record(72, 0x00);
    std::memcpy(record.data() + 1, "7654321", 7);
    // The record is taken while the card is still present, to compare after the failed write.
    const Bytes before = Peek(kBasicInfoPath, 0, 72);
    cardsim_remove_card(CARDSIM_FIELD);
    EXPECT_EQ(WriteBasicInfo(handle, record.data()), 1);
    EXPECT_EQ(Code(), 13697u);
    EXPECT_EQ(Peek(kBasicInfoPath, 0, 72), before);
}

// ---- card file access ----

TEST_F(RecordsTest, ReadsAndWritesGoInPiecesOfNinety) {
    // The owner record of ADF2; the identity in Kestrel's state is passed to both file calls.
    kestrel::CardFileDesc file;
    ASSERT_EQ(kestrel::Describe(kestrel::CardFile::OwnerInfo, kAdf2, file), 0);
    const uint8_t* d = kestrel::TheState().cardIdentity;
    struct Case {
        int offset, length;
        std::vector<Bytes> pieces;  // P1 P2 Le of each READ BINARY
    };
    // Each row gives the P1 P2 Le of every READ BINARY: 91 bytes need a 90-byte piece and a 1-byte
    // piece at 0x5A; 184 bytes from 40 go as 90 at 0x28, 90 at 0x82 (130) and 4 at 0xDC (220).
    // Length 0 sends no read.
    const Case cases[] = {
        {0, 0, {}},
        {0, 90, {{0x00, 0x00, 0x5A}}},
        {0, 91, {{0x00, 0x00, 0x5A}, {0x00, 0x5A, 0x01}}},
        {40, 184, {{0x00, 0x28, 0x5A}, {0x00, 0x82, 0x5A}, {0x00, 0xDC, 0x04}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        Bytes data(static_cast<size_t>(c.length), 0x42);
        cardsim_clear_logs();
        ASSERT_EQ(kestrel::WriteCardFile(file, handle, data.data(), c.offset, c.length, d), 0) << Code();
        EXPECT_EQ(Sent({0x00, 0xD6}).size(), c.pieces.size());
        EXPECT_EQ(Sent({0x00, 0x82}).size(), 1u);  // the access step even for no data
        cardsim_clear_logs();
        // One byte more than asked, prefilled, shows the read writes exactly length bytes.
        Bytes read(static_cast<size_t>(c.length) + 1, 0xEE);
        ASSERT_EQ(kestrel::ReadCardFile(file, handle, read.data(), c.offset, c.length, d), 0) << Code();
        EXPECT_EQ(Bytes(read.begin(), read.end() - 1), data);
        EXPECT_EQ(read.back(), 0xEE);  // exactly the bytes asked for
        const std::vector<Apdu> reads = Sent({0x00, 0xB0});
        ASSERT_EQ(reads.size(), c.pieces.size());
        for (size_t i = 0; i < reads.size(); ++i) {
            EXPECT_EQ(Bytes(reads[i].command.begin() + 2, reads[i].command.end()), c.pieces[i]);
        }
    }
}

// P1 bit 7 would name a file by its short identifier: no piece may start
// beyond 0x7FFF, so such a range is refused before anything is sent.
TEST_F(RecordsTest, RangesPastTheOffsetLimitAreRefused) {
    kestrel::CardFileDesc file;
    ASSERT_EQ(kestrel::Describe(kestrel::CardFile::Photo, kestrel::kNoApplication, file), 0);
    const uint8_t* d = kestrel::TheState().cardIdentity;
    Bytes buffer(200);
    // 0x7FFF + 2 ends at 0x8000, 0x7F00 + 0x101 = 0x8001, 0x8000 starts past the limit, and -1 is
    // negative: reads and writes return 1 with no APDU.
    for (auto [offset, length] : {std::pair{0x7FFF, 2}, std::pair{0x7F00, 0x101}, std::pair{0x8000, 1},
                                  std::pair{-1, 1}}) {
        SCOPED_TRACE(offset);
        cardsim_clear_logs();
        EXPECT_EQ(kestrel::ReadCardFile(file, handle, buffer.data(), offset, length, d), 1);
        EXPECT_EQ(kestrel::WriteCardFile(file, handle, buffer.data(), offset, length, d), 1);
        EXPECT_EQ(cardsim_apdu_count(), 0);
    }
    // The last byte of the range may be 0x7FFF (the card answers for its own size).
    EXPECT_EQ(kestrel::ReadCardFile(file, handle, buffer.data(), 0x7FFF, 1, d), 1);
    EXPECT_EQ(Code(), 0x6B00u);
}

TEST_F(RecordsTest, ShortCardAnswersAreNeverReadPast) {
    // A READ BINARY answered 90 00 without its data, a challenge of 4 bytes.
    kestrel::CardFileDesc file;
    ASSERT_EQ(kestrel::Describe(kestrel::CardFile::BasicInfo, kestrel::kNoApplication, file), 0);
    const uint8_t* d = kestrel::TheState().cardIdentity;
    uint8_t out[8] = {};
    // Three SELECTs succeed, then a READ BINARY of 8 is answered with 2 bytes and 90 00: a short
    // answer counts as a reader failure, 13697.
    Script(CARDSIM_FIELD, {0x90, 0x00});  // SELECT 3F00
    Script(CARDSIM_FIELD, {0x90, 0x00});  // SELECT DF03
    Script(CARDSIM_FIELD, {0x90, 0x00});  // SELECT EF15
    Script(CARDSIM_FIELD, {0x01, 0x02, 0x90, 0x00});
    EXPECT_EQ(kestrel::ReadCardFile(file, handle, out, 0, 8, d), 1);
    EXPECT_EQ(Code(), 13697u);
    // For the write, the fourth answer is a 4-byte challenge; the write fails with 13697 before
    // any derivation is asked of the PSAM.
    for (int i = 0; i < 3; ++i) Script(CARDSIM_FIELD, {0x90, 0x00});
    Script(CARDSIM_FIELD, {0x01, 0x02, 0x03, 0x04, 0x90, 0x00});
    EXPECT_EQ(kestrel::WriteCardFile(file, handle, out, 0, 8, d), 1);
    EXPECT_EQ(Code(), 13697u);
    EXPECT_TRUE(Sent({0x80, 0x1A}).empty());
}

// ---- balances ----

TEST_F(RecordsTest, CreditDebitAndBalance) {
    // From 0: +10000 then -1234 gives 8766; the _ED calls keep a separate balance, +500 -200 =
    // 300. Balance reads ADF1's purse files directly, 2 for the plain balance and 1 for the _ED
    // one; ADF2's stays 0.
    int32_t balance = -1;
    EXPECT_EQ(ReadAccntBalance(handle, &balance), 0);
    EXPECT_EQ(balance, 0);
    EXPECT_EQ(UpdateAccntBalance(handle, 10000), 0);
    EXPECT_EQ(UpdateAccntBalance(handle, -1234), 0);
    EXPECT_EQ(ReadAccntBalance(handle, &balance), 0);
    EXPECT_EQ(balance, 8766);
    EXPECT_EQ(UpdateAccntBalance_ED(handle, 500), 0);
    EXPECT_EQ(UpdateAccntBalance_ED(handle, -200), 0);
    EXPECT_EQ(ReadAccntBalance_ED(handle, &balance), 0);
    EXPECT_EQ(balance, 300);
    EXPECT_EQ(Balance("3F00/DF03/ADF1", 2), 8766);
    EXPECT_EQ(Balance("3F00/DF03/ADF1", 1), 300);
    EXPECT_EQ(Balance("3F00/DF03/ADF2", 2), 0);
}

TEST_F(RecordsTest, TheSignChoosesTheTransaction) {
    struct Case {
        int32_t amount;
        Bytes initialize;  // 80 50 P1 P2 0B
        Bytes amountBytes;
    };
    // A negative amount goes with P1 01 and its magnitude, 150 = 0x96; zero and positive go with
    // P1 00. INT32_MAX fits as 7F FF FF FF. The amount sits at bytes 6 to 9, after the header and
    // one more byte.
    const Case cases[] = {
        {-150, {0x80, 0x50, 0x01, 0x02, 0x0B}, {0x00, 0x00, 0x00, 0x96}},
        {0, {0x80, 0x50, 0x00, 0x02, 0x0B}, {0x00, 0x00, 0x00, 0x00}},
        {INT32_MAX, {0x80, 0x50, 0x00, 0x02, 0x0B}, {0x7F, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        cardsim_clear_logs();
        UpdateAccntBalance(handle, c.amount);
        const std::vector<Apdu> initialize = Sent(c.initialize);
        ASSERT_EQ(initialize.size(), 1u);
        EXPECT_EQ(Bytes(initialize[0].command.begin() + 6, initialize[0].command.begin() + 10), c.amountBytes);
    }
}

TEST_F(RecordsTest, FailingTransactionsLeaveTheBalance) {
    ASSERT_EQ(UpdateAccntBalance(handle, 100), 0);
    // A debit over the balance: Tessera's failure, no code of Kestrel's.
    platform::SetThreadLastError(0);
    // Balance 100, debit 101: the card refuses, Kestrel sets no code and the balance stays.
    EXPECT_EQ(UpdateAccntBalance(handle, -101), 1);
    EXPECT_EQ(Code(), 0u);
    EXPECT_EQ(Balance("3F00/DF03/ADF1", 2), 100);
    // The most negative amount has no magnitude: nothing is sent.
    cardsim_clear_logs();
    // INT32_MIN has no positive counterpart in 32 bits, so both update calls refuse it with 5132
    // before any APDU.
    for (auto update : {UpdateAccntBalance, UpdateAccntBalance_ED}) {
        platform::SetThreadLastError(0);
        EXPECT_EQ(update(handle, INT32_MIN), 1);
        EXPECT_EQ(Code(), 5132u);
    }
    EXPECT_EQ(cardsim_apdu_count(), 0);
    EXPECT_EQ(Balance("3F00/DF03/ADF1", 2), 100);
}

TEST_F(RecordsTest, BalancesFollowTheApplicationNumber) {
    ASSERT_EQ(SetAppNo(0, 2), 0);
    int32_t balance = -1;
    EXPECT_EQ(UpdateAccntBalance(handle, 77), 0);
    EXPECT_EQ(ReadAccntBalance(handle, &balance), 0);
    EXPECT_EQ(balance, 77);
    EXPECT_EQ(Balance("3F00/DF03/ADF2", 2), 77);
    EXPECT_EQ(Balance("3F00/DF03/ADF1", 2), 0);
    // Every SELECT of an application DF names ADF2: byte 6 is the FID's low byte F2.
    for (const Apdu& a : Sent({0x00, 0xA4, 0x00, 0x00, 0x02, 0xAD})) EXPECT_EQ(a.command[6], 0xF2);
}

// ---- card recognition ----

TEST_F(RecordsTest, CardPowerOnStates) {
    // expected is the site ID given to OpenReader; owner1 and owner2 are the marker '1' and a
    // 7-byte user ID whose first three bytes name its site. A match on ADF1 gives state 1, on ADF2
    // state 2; 5 to 8 cover the blank and other-site mixes.
    struct Case {
        const char* what;
        const char* expected;  // the expected barback ID
        Bytes owner1, owner2;  // bytes 0-7 of each application's owner record
        int result;
        unsigned char state;
        uint32_t code;
    };
    const Bytes blank(8, 0x00);
    // For example ADF2's 15550001 is site 555, which matches the reader, so state 2 although
    // ADF1's record names 999.
    const Case cases[] = {
        {"ADF1 is this site's", "234", Text("12345678"), blank, 0, 1, 0},
        {"ADF2 is this site's", "555", Text("19995678"), Text("15550001"), 0, 2, 0},
        {"both blank", "555", blank, blank, 0, 5, 0},
        {"ADF1 blank, ADF2 another site's", "555", blank, Text("14440001"), 0, 6, 0},
        {"ADF1 another site's, ADF2 blank", "555", Text("14440001"), blank, 0, 7, 0},
        {"both other sites'", "555", Text("14440001"), Text("16660001"), 0, 8, 0},
        {"a blank ADF1 matches three zero bytes", "\0\0\0", blank, blank, 0, 1, 0},
        {"authentication fails for ADF2", "666", Text("14440001"), Text("16660001"), 1, 2, 5130},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unsigned char barback[3];
        std::memcpy(barback, c.expected, 3);
        CloseReader(handle);
        // The reader is reopened with each row's site ID, without activating the card.
        handle = OpenReader(0, 1, barback, 0);
        ASSERT_GT(handle, 0);
        cardsim_clear_logs();
        Poke(kOwner1Path, 0, c.owner1);
        Poke(kOwner2Path, 0, c.owner2);
        // Clearing ADF2's keys makes its authentication fail: state 2 is still reported, with
        // result 1 and 5130.
        if (c.code == 5130) FieldFile({0x3F00, 0xDF03, 0xADF2})->keys.clear();
        platform::SetThreadLastError(0);
        unsigned char cardUser[7] = {}, appUser[7] = {}, state = 0;
        EXPECT_EQ(CardPowerOn(handle, cardUser, appUser, &state), c.result);
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(Code(), c.code);
        EXPECT_EQ(Bytes(cardUser, cardUser + 7), Text("2345678"));
        // The application user ID is the last owner record read.
        const Bytes& last = c.state == 1 ? c.owner1 : c.owner2;
        EXPECT_EQ(Bytes(appUser, appUser + 7), Bytes(last.begin() + 1, last.end()));
        const bool authenticated = c.state == 1 || c.state == 2;
        // A credit initialisation (80 50 00 02) is sent only in states 1 and 2, where an
        // application was matched.
        EXPECT_EQ(Sent({0x80, 0x50, 0x00, 0x02}).empty(), !authenticated);
    }
    // Recognition changes neither the application number nor the identity.
    EXPECT_EQ(kestrel::TheState().application, kAdf1);
    EXPECT_EQ(Bytes(kestrel::TheState().cardIdentity, kestrel::TheState().cardIdentity + 8), Text("12345678"));
}

// ---- results that do not depend on the call before ----

// Kestrel's operations that use the PSAM (its own external authentication
// before a record write, Tessera's purse and card authentication through
// it) give the same result after any other operation, each pair on a fresh
// reader with the same issued card: after a refused debit or Tessera's SAM
// identity (the PSAM left in its MF or reset), a raw SELECT on the PSAM
// channel, key installation through slot 14, a multi-use card served from
// another contact slot.
class CallOrderTest : public KestrelTest {
protected:
    using Op = std::string (*)(KestrelHandle);

    // Results as text so a mismatch prints its code: "0" on success, otherwise the result and the
    // last error.
    static std::string Result(int32_t result) {
        return result == 0 ? "0" : std::to_string(result) + " code " + std::to_string(Code());
    }

    // The files of a card issued for "2345678" at site "234", with some value.
    const cardsim::File& IssuedCard() {
        // The issued card is built on first use and its file tree kept for the rest of the test,
        // so each run starts from the same card.
        if (!issued_) {
            Open("234");
            IssueUserCard("2345678");
            WriteIdentity("2345678");
            // ADF1's owner record is set directly to marker and user ID so recognition finds this
            // site's card; the credit of 1000 leaves room for the debits.
            Poke(kOwner1Path, 0, Text("12345678"));
            EXPECT_EQ(SetAppNo(0, 1), 0);
            EXPECT_EQ(UpdateAccntBalance(handle, 1000), 0) << Code();
            issued_ = cardsim::CopyTree(*cardsim::TheWorld().reader.Card(CARDSIM_FIELD)->Mf());
        }
        return *issued_;
    }

    // A fresh reader with the issued card, the multi-use card in slot 12,
    // Kestrel's state as a program leaves it for this card.
    void FreshReader() {
        const cardsim::File& issued = IssuedCard();
        cardsim_reset_world();
        // The field card gets a copy of the kept tree, so changes a run makes never reach the kept
        // card.
        cardsim::TheWorld().reader.Card(CARDSIM_FIELD)->SetMf(cardsim::CopyTree(issued));
        // A multi-use card in slot 12 for the GetMuCardInfo operation.
        ASSERT_EQ(cardsim_insert_multi_use_card(12), 0);
        kestrel::ResetState();
        Open("234");
        ASSERT_EQ(SetUserID(0, Id("2345678")), 0);
        ASSERT_EQ(SetAppNo(0, 1), 0);
        platform::SetThreadLastError(0);
    }

    std::string Run(Op before, Op checked) {
        FreshReader();
        // The earlier operation's result is ignored; only the state it leaves matters.
        if (before != nullptr) before(handle);
        platform::SetThreadLastError(0);
        return checked(handle);
    }

private:
    std::unique_ptr<cardsim::File> issued_;
};

TEST_F(CallOrderTest, PsamOperationsDoNotDependOnTheCallBefore) {
    struct Operation {
        const char* name;
        Op run;
        const char* first;  // null: only run before the others
    };
    const Operation operations[] = {
        {"WriteBasicInfo",
         [](KestrelHandle h) {
             // '1' and the user ID, the same first 8 bytes the issued card holds.
             Bytes record(72, 0x00);
             std::memcpy(record.data(), "12345678", 8);
             return Result(WriteBasicInfo(h, record.data()));
         },
         "0"},
        {"WriteOwnerInfo",
         [](KestrelHandle h) {
             Bytes record(224, 0x00);
             std::memcpy(record.data(), "12345678", 8);
             return Result(WriteOwnerInfo(h, record.data()));
         },
         "0"},
        {"WriteSpareInfo",
         [](KestrelHandle h) {
             Bytes record(64, 0x11);
             return Result(WriteSpareInfo(h, record.data(), 3));
         },
         "0"},
        {"CardPowerOn",
         [](KestrelHandle h) {
             unsigned char cardUser[7], appUser[7], state = 0;
             const std::string result = Result(CardPowerOn(h, cardUser, appUser, &state));
             return result + " state " + std::to_string(state);
         },
         "0 state 1"},
        {"UpdateAccntBalance credit", [](KestrelHandle h) { return Result(UpdateAccntBalance(h, 100)); }, "0"},
        {"UpdateAccntBalance debit", [](KestrelHandle h) { return Result(UpdateAccntBalance(h, -10)); }, "0"},
        {"InitKey then InstallKey",
         [](KestrelHandle h) {
             // InitKey takes the used card back to its transport keys and InstallKey keys it
             // again; both must succeed.
             const std::string init = Result(InitKey(h, kAdf1));
             return init + ", " + Result(InstallKey(h, kAdf1));
         },
         "0, 0"},

        {"UpdateAccntBalance over the balance (refused, the PSAM left in its MF)",
         [](KestrelHandle h) { return Result(UpdateAccntBalance(h, -100000)); }, nullptr},
        {"Tessera's GetSAMCardID (resets the PSAM)",
         [](KestrelHandle h) {
             char number[16], code[4];
             return Result(GetSAMCardID(h, number, code));
         },
         nullptr},
        {"RunAPDU selecting the PSAM's MF",
         [](KestrelHandle h) {
             unsigned char select[] = {0x00, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x00};
             unsigned char response[258];
             int32_t length = 0;
             return Result(RunAPDU(h, 13, select, sizeof select, response, &length));
         },
         nullptr},
        {"InstallKey refused by the issued card", [](KestrelHandle h) { return Result(InstallKey(h, kAdf1)); },
         nullptr},
        {"Tessera's GetMuCardInfo on a multi-use card in slot 12",
         [](KestrelHandle h) {
             // Slot 12 is the PSAM slot only for this call and is set back to 13, so the next
             // operation finds the usual slot.
             SetPSAMSlot(h, 12);
             char first[16], second[16];
             int32_t count = 0;
             const int32_t result = GetMuCardInfo(h, const_cast<char*>("12345678"), first, second, &count);
             SetPSAMSlot(h, 13);
             return Result(result);
         },
         nullptr},
        {"ReadTradeInfo",
         [](KestrelHandle h) {
             unsigned char record[23];
             return Result(ReadTradeInfo(h, record, 1));
         },
         nullptr},
    };
    for (const Operation& checked : operations) {
        // Operations without an expected result only serve as the earlier call.
        if (checked.first == nullptr) continue;
        SCOPED_TRACE(checked.name);
        // The result on a fresh reader with nothing before must equal the expected text and each
        // result after another operation, itself included.
        const std::string first = Run(nullptr, checked.run);
        EXPECT_EQ(first, checked.first);
        for (const Operation& before : operations) {
            EXPECT_EQ(Run(before.run, checked.run), first) << "after " << before.name;
        }
    }
}

// The PSAM's application is checked again before each derivation: a PSAM
// put into slot 13 after OpenReader with another application derives
// nothing.
TEST_F(RecordsTest, RecordWritesCheckThePsamApplicationAgain) {
    // The name of DF01 in the PSAM's tree is changed after OpenReader checked it; flipping the
    // last byte's low bit is enough for the write to fail with 5129 before any derivation or
    // write.
    cardsim::File* df01 = cardsim::FindPath(cardsim::TheWorld().reader.Card(13)->Mf(), {0x3F00, 0xDF01});
    ASSERT_NE(df01, nullptr);
    df01->name.back() ^= 0x01;
    Bytes record(72, 0x00);
    std::memcpy(record.data(), "12345678", 8);
    EXPECT_EQ(WriteBasicInfo(handle, record.data()), 1);
    EXPECT_EQ(Code(), 5129u);
    EXPECT_TRUE(Sent({0x80, 0x1A}).empty());
    EXPECT_TRUE(Sent({0x00, 0xD6}).empty());
}

TEST_F(KestrelTest, CardPowerOnBeforeTheCardIsIssued) {
    struct Case {
        const char* what;
        int userCardKind;        // what is in the field
        Bytes basic;             // first bytes of its basic information, if it has the file
        bool buildFileSystem;
        int result;
        unsigned char state;
        uint32_t code;
    };
    // A type 2 card without a file system gives state 3, result 0 and the card's 0x6985; a built
    // file system with a blank record gives state 4; marker 0 with a later nonzero byte, or the
    // 0xA1 marker, gives state 9 and 5128.
    const Case cases[] = {
        {"a card without the file system", 2, {}, false, 0, 3, 0x6985},
        {"issued file system, blank record", 1, {}, true, 0, 4, 0},
        {"marker 0 and a nonzero byte", 1, {0x00, 0x05}, true, 1, 9, 5128},
        {"a configuration card", 1, {0xA1, 0x43}, true, 1, 9, 5128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cardsim_reset_world();
        Open();
        cardsim_use_user_card(c.userCardKind);
        if (c.buildFileSystem) {
            ASSERT_EQ(CardPowerOn_NoCheck(handle), 0);
            ASSERT_EQ(BasedFile(handle), 0);
        }
        if (!c.basic.empty()) Poke(kBasicInfoPath, 0, c.basic);
        platform::SetThreadLastError(0);
        unsigned char cardUser[7] = {}, appUser[7] = {}, state = 0;
        EXPECT_EQ(CardPowerOn(handle, cardUser, appUser, &state), c.result);
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(Code(), c.code);
    }
}

TEST_F(KestrelTest, CardPowerOnFailingBeforeClassification) {
    unsigned char cardUser[7], appUser[7], state = 0;
    const KestrelHandle reader = iDOpenPort(100, 1);
    // A port without OpenReader gives state 9 and 5121 before any card call.
    EXPECT_EQ(CardPowerOn(reader, cardUser, appUser, &state), 1);
    EXPECT_EQ(state, 9);
    EXPECT_EQ(Code(), 5121u);
    Open();
    struct Case {
        const char* failing;
        uint32_t code;
    };
    // Each reader call on the way to the card has its own code and leaves state 9;
    // CardPowerOn_NoCheck then powers the card for the next row.
    for (const Case& c : {Case{"dc_reset", 41989}, Case{"dc_config_card", 41990}, Case{"dc_request_b", 41991},
                          Case{"dc_attrib", 41992}}) {
        SCOPED_TRACE(c.failing);
        cardsim_fail_next(c.failing, 1);
        state = 0;
        EXPECT_EQ(CardPowerOn(handle, cardUser, appUser, &state), 1);
        EXPECT_EQ(state, 9);
        EXPECT_EQ(Code(), c.code);
        EXPECT_EQ(CardPowerOn_NoCheck(handle), 0);
    }
    // A card that leaves the field neither reads nor answers a challenge.
    cardsim_remove_card(CARDSIM_FIELD);
    // With no card, the request fails, the same 41991 as a failing dc_request_b.
    EXPECT_EQ(CardPowerOn(handle, cardUser, appUser, &state), 1);
    EXPECT_EQ(state, 9);
    EXPECT_EQ(Code(), 41991u);
}

TEST_F(KestrelTest, BarbackIdStaysWhenOpenReaderGetsNone) {
    Open("234");
    IssueUserCard("2345678");
    WriteIdentity("2345678");
    Poke(kOwner1Path, 0, Text("12345678"));
    CloseReader(handle);
    // With a null site ID the earlier "234" is kept, so the card still reads as this site's.
    handle = OpenReader(0, 1, nullptr, 1);
    ASSERT_GT(handle, 0);
    unsigned char cardUser[7], appUser[7], state = 0;
    EXPECT_EQ(CardPowerOn(handle, cardUser, appUser, &state), 0);
    EXPECT_EQ(state, 1);
}

// ---- configuration cards ----

class ConfigurationTest : public KestrelTest {
protected:
    void SetUp() override {
        KestrelTest::SetUp();
        Open();
        IssueConfigurationCard("C000042");
    }
    // Bytes 0-10 of application 1's owner record, set without a command.
    void Header(const Bytes& bytes) { Poke(kOwner1Path, 0, bytes); }
};

TEST_F(ConfigurationTest, IssueWriteAndRead) {
    // The ID goes to the basic record and to ADF1's owner record, so their first 8 bytes match.
    ASSERT_EQ(WriteConfigureCardID(handle, Id("C000042"), 11), 0) << Code();
    unsigned char cardId[7] = {};
    int32_t kind = 0;
    ASSERT_EQ(ReadConfigureCardID(handle, cardId, &kind), 0);
    EXPECT_EQ(kind, 11);
    EXPECT_EQ(Bytes(cardId, cardId + 7), Text("C000042"));
    EXPECT_EQ(Peek(kOwner1Path, 0, 8), Peek(kBasicInfoPath, 0, 8));

    // A list of 384 entries: count bytes 01 80, 1546 bytes from offset 9.
    Bytes list(1546);
    // Bytes 0 and 1 are the entry count, high byte first: 0x0180 = 384 entries, written as 1546
    // bytes from offset 9.
    for (size_t i = 0; i < list.size(); ++i) list[i] = static_cast<uint8_t>(i * 13);
    list[0] = 0x01;
    list[1] = 0x80;
    Bytes record = list;
    ASSERT_EQ(WriteConfigureInfo(handle, record.data(), 11, 2), 0) << Code();
    EXPECT_EQ(record[0], '2');  // the mode byte went through the caller's buffer
    // One byte more than the list, prefilled, shows exactly 1546 bytes are copied.
    Bytes read(1546 + 1, 0xEE);
    int32_t mode = -1;
    kind = 0;
    ASSERT_EQ(ReadConfigureInfo(handle, read.data(), &kind, &mode), 0) << Code();
    EXPECT_EQ(kind, 11);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(Bytes(read.begin(), read.end() - 1), list);
    EXPECT_EQ(read.back(), 0xEE);

    // Modes 0 and 1 take a one-byte record, the mode byte written as '0' or '1'.
    for (int32_t m : {0, 1}) {
        SCOPED_TRACE(m);
        unsigned char modeRecord[1] = {0};
        ASSERT_EQ(WriteConfigureInfo(handle, modeRecord, 11, m), 0);
        EXPECT_EQ(modeRecord[0], '0' + m);
        ASSERT_EQ(ReadConfigureInfo(handle, read.data(), &kind, &mode), 0);
        EXPECT_EQ(mode, m);
    }
}

TEST_F(ConfigurationTest, ListLengths) {
    struct Case {
        int count;
        int bytes;  // from offset 9
    };
    // Counts 0, 50 and 1016 with the number of bytes each writes from offset 9; the buffer is 8
    // bytes longer than that.
    for (const Case& c : {Case{0, 3}, Case{50, 204}, Case{1016, 4087}}) {
        SCOPED_TRACE(c.count);
        Bytes record(static_cast<size_t>(c.bytes) + 8, 0x33);
        record[0] = static_cast<uint8_t>(c.count >> 8);
        record[1] = static_cast<uint8_t>(c.count);
        cardsim_clear_logs();
        ASSERT_EQ(WriteConfigureInfo(handle, record.data(), 11, 2), 0) << Code();
        const std::vector<Apdu> writes = Sent({0x00, 0xD6});
        ASSERT_FALSE(writes.empty());
        int total = 0;
        // Every UPDATE BINARY but the last carries list bytes, whose Lc values sum to the list
        // length; the first starts at offset 9 and the last writes the mode byte '2' at offset 8.
        for (size_t i = 0; i + 1 < writes.size(); ++i) total += writes[i].command[4];
        EXPECT_EQ(total, c.bytes);
        EXPECT_EQ(Bytes(writes[0].command.begin() + 2, writes[0].command.begin() + 4), (Bytes{0x00, 0x09}));
        EXPECT_EQ(writes.back().command, (Bytes{0x00, 0xD6, 0x00, 0x08, 0x01, '2'}));
    }
}

// Counts past what the 4096-byte file holds are refused.
TEST_F(ConfigurationTest, CountsOverTheFileAreRefused) {
    Bytes record(8, 0);
    record[0] = 0x03;
    record[1] = 0xF9;  // 1017
    platform::SetThreadLastError(0);
    // 1017 is one more than the largest count ListLengths writes; it is refused before any APDU
    // and offset 8 stays 0.
    EXPECT_EQ(WriteConfigureInfo(handle, record.data(), 11, 2), 1);
    EXPECT_EQ(cardsim_apdu_count(), 0);
    EXPECT_EQ(Peek(kOwner1Path, 8, 1), Bytes{0x00});

    // Marker 0xA1, the ID, mode '2' and count FF FF: only the 11-byte header is read, kind and
    // mode are reported, and the count makes the read fail without touching the list.
    Header({0xA1, 'C', '0', '0', '0', '0', '4', '2', '2', 0xFF, 0xFF});
    Bytes list(16, 0xEE);
    int32_t kind = 0, mode = -1;
    EXPECT_EQ(ReadConfigureInfo(handle, list.data(), &kind, &mode), 1);
    EXPECT_EQ(kind, 11);
    EXPECT_EQ(mode, 2);
    const std::vector<Apdu> reads = Sent({0x00, 0xB0});
    ASSERT_EQ(reads.size(), 1u);  // the 11-byte header alone
    EXPECT_EQ(reads[0].command, (Bytes{0x00, 0xB0, 0x00, 0x00, 0x0B}));
    EXPECT_EQ(list, Bytes(16, 0xEE));
}

TEST_F(ConfigurationTest, ReadConfigureInfoByHeader) {
    struct Case {
        const char* what;
        Bytes header;
        int result;
        int32_t kind;  // -1: unchanged
        int32_t mode;  // -1: unchanged
    };
    // All zeros read as kind 10 and marker '1' as kind 12; another marker fails and changes
    // nothing. With 0xA1, the mode byte at index 8 gives mode 0, 1 or 2, and an unknown mode fails
    // after kind 11 is set. No row sets a last error.
    const Case cases[] = {
        {"blank", Bytes(11, 0x00), 0, 10, -1},
        {"user card", {'1', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 12, -1},
        {"another marker", {0x55, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, -1, -1},
        {"mode 0", {0xA1, 0, 0, 0, 0, 0, 0, 0, '0', 0, 0}, 0, 11, 0},
        {"mode 1", {0xA1, 0, 0, 0, 0, 0, 0, 0, '1', 0, 0}, 0, 11, 1},
        {"mode 2 without entries", {0xA1, 0, 0, 0, 0, 0, 0, 0, '2', 0, 0}, 0, 11, 2},
        {"another mode", {0xA1, 0, 0, 0, 0, 0, 0, 0, '7', 0, 0}, 1, 11, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Header(c.header);
        platform::SetThreadLastError(0);
        unsigned char list[8] = {};
        int32_t kind = -1, mode = -1;
        EXPECT_EQ(ReadConfigureInfo(handle, list, &kind, &mode), c.result);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(Code(), 0u);
    }
}

TEST_F(ConfigurationTest, ReadConfigureCardIdByMarker) {
    struct Case {
        uint8_t marker;
        int32_t kind;  // -1: unchanged
    };
    // The same marker mapping for the ID: 0 gives 10, '1' gives 12, 0x55 leaves kind alone, and
    // each call returns 0.
    for (const Case& c : {Case{0x00, 10}, Case{'1', 12}, Case{0x55, -1}}) {
        SCOPED_TRACE(c.marker);
        Poke(kBasicInfoPath, 0, {c.marker});
        unsigned char cardId[7] = {};
        int32_t kind = -1;
        EXPECT_EQ(ReadConfigureCardID(handle, cardId, &kind), 0);
        EXPECT_EQ(kind, c.kind);
    }
}

TEST_F(ConfigurationTest, ReadsOfOtherCards) {
    // A card without the file system: the marker cannot be read.
    cardsim_use_user_card(2);
    ASSERT_EQ(CardPowerOn_NoCheck(handle), 0);
    unsigned char buffer[16] = {};
    int32_t kind = 0, mode = -1;
    // On a type 2 card without files both reads report the card type 2 as the kind.
    EXPECT_EQ(ReadConfigureCardID(handle, buffer, &kind), 0);
    EXPECT_EQ(kind, 2);
    kind = 0;
    EXPECT_EQ(ReadConfigureInfo(handle, buffer, &kind, &mode), 0);
    EXPECT_EQ(kind, 2);
    // A user card of type 1: nothing is read.
    cardsim_use_user_card(1);
    ASSERT_EQ(CardPowerOn_NoCheck(handle), 0);
    cardsim_clear_logs();
    // A type 1 card gives kind 1 from the card type alone and no READ BINARY is sent.
    EXPECT_EQ(ReadConfigureInfo(handle, buffer, &kind, &mode), 0);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(ReadConfigureCardID(handle, buffer, &kind), 0);
    EXPECT_EQ(kind, 1);
    EXPECT_TRUE(Sent({0x00, 0xB0}).empty());
    // GetCardType's failure comes back as Tessera gives it.
    Script(CARDSIM_FIELD, {0x6A, 0x81});
    // The 6A 81 status word comes back as the call's result.
    EXPECT_EQ(ReadConfigureCardID(handle, buffer, &kind), 0x6A81);
}

TEST_F(ConfigurationTest, KindsOtherThanElevenDoNothing) {
    unsigned char record[8] = {};
    // Kind 10 or 12, or mode 3, make these calls succeed without any APDU.
    EXPECT_EQ(ConfigureCardBasedFile(handle, 10), 0);
    EXPECT_EQ(WriteConfigureCardID(handle, Id("C000099"), 12), 0);
    EXPECT_EQ(WriteConfigureInfo(handle, record, 10, 1), 0);
    EXPECT_EQ(WriteConfigureInfo(handle, record, 11, 3), 0);
    EXPECT_EQ(cardsim_apdu_count(), 0);
    // SetConfigureCardID with another kind keeps the identity.
    EXPECT_EQ(SetConfigureCardID(0, Id("C000099"), 12), 0);
    EXPECT_EQ(Bytes(kestrel::TheState().cardIdentity + 1, kestrel::TheState().cardIdentity + 8), Text("C000042"));
}

TEST_F(ConfigurationTest, ConfigurationOperationsNeedTheirMarker) {
    // A user identity makes the configuration issuing calls refuse with 5128 and send nothing.
    ASSERT_EQ(SetUserID(0, Id("2345678")), 0);
    const std::vector<NamedOp> ops = {
        {"ConfigureCardErase", ConfigureCardErase},
        {"ConfigureCardBasedFile", [](KestrelHandle h) { return ConfigureCardBasedFile(h, 10); }},
        {"ConfigureCardInstallKey", [](KestrelHandle h) { return ConfigureCardInstallKey(h, kAdf1); }},
        {"ConfigureCardInitKey", [](KestrelHandle h) { return ConfigureCardInitKey(h, kAdf1); }},
    };
    ExpectEachRefused(handle, ops, 5128);
}

TEST_F(ConfigurationTest, TheIdInApplicationOneIsBehindTheConfigurationPin) {
    ASSERT_EQ(WriteConfigureCardID(handle, Id("C000042"), 11), 0) << Code();
    const std::vector<Apdu> verify = Sent({0x00, 0x20});
    ASSERT_EQ(verify.size(), 1u);
    // One VERIFY carrying the default configuration PIN's five bytes. With the setting changed the
    // next write fails with the card's 63 Cx after the basic record already took the new ID: ADF1
    // keeps C000042 while the basic file has C000043.
    EXPECT_EQ(verify[0].command, (Bytes{0x00, 0x20, 0x00, 0x00, 0x05, 0x58, 0x30, 0x92, 0x64, 0x17}));
    ScopedEnv pin("KESTREL_CONFIGURATION_PIN", "5830926418");
    EXPECT_EQ(WriteConfigureCardID(handle, Id("C000043"), 11), 1);
    EXPECT_EQ(Code() & 0xFFF0, 0x63C0u);
    EXPECT_EQ(Peek(kOwner1Path, 1, 7), Text("C000042"));
    EXPECT_EQ(Peek(kBasicInfoPath, 1, 7), Text("C000043"));
}

TEST_F(ConfigurationTest, AFailedBasicWriteLeavesApplicationOneAlone) {
    // Without DF03's keys the basic write fails with the card's 0x6A88 and ADF1 is never selected,
    // so the basic record is written first and its failure stops the rest.
    FieldFile({0x3F00, 0xDF03})->keys.clear();  // DF03's key 01 is gone
    EXPECT_EQ(WriteConfigureCardID(handle, Id("C000042"), 11), 1);
    EXPECT_EQ(Code(), 0x6A88u);
    EXPECT_EQ(Peek(kOwner1Path, 0, 8), Bytes(8, 0x00));
    EXPECT_TRUE(Sent({0x00, 0xA4, 0x00, 0x00, 0x02, 0xAD, 0xF1}).empty());
}

// The documented issuing order asks for ConfigureCardInitKey after
// ConfigureCardInstallKey: refused, and the ID and configuration that
// follow are written under the installed keys.
TEST_F(ConfigurationTest, InitKeyOfAConfigurationCard) {
    // 0x0005ADF1 carries high bits that are ignored; both DFs refuse with 5133 and no key write is
    // sent.
    for (int32_t fid : {0x0005ADF1, kDf03}) {
        SCOPED_TRACE(fid);
        platform::SetThreadLastError(0);
        EXPECT_EQ(ConfigureCardInitKey(handle, fid), 1);
        EXPECT_EQ(Code(), 5133u);
    }
    EXPECT_TRUE(Sent({0x84, 0xD4}).empty());
    ASSERT_EQ(WriteConfigureCardID(handle, Id("C000042"), 11), 0) << Code();
    unsigned char record[1] = {0};
    EXPECT_EQ(WriteConfigureInfo(handle, record, 11, 1), 0) << Code();
    // Once the card carries its ID it is a used card: InitKey takes it back
    // to its transport keys, and the derived write key is gone.
    ASSERT_EQ(ConfigureCardInitKey(handle, kAdf1), 0) << Code();
    // After InitKey ADF1 holds its transport keys, so the configuration write fails with 0x6300;
    // InstallKey makes it work again.
    EXPECT_EQ(WriteConfigureInfo(handle, record, 11, 0), 1);
    EXPECT_EQ(Code(), 0x6300u);
    ASSERT_EQ(ConfigureCardInstallKey(handle, kAdf1), 0);
    EXPECT_EQ(WriteConfigureInfo(handle, record, 11, 0), 0);
}

}  // namespace
