// KestrelT through its exports against the simulated reader's trf32 face:
// the reader calls and their results, the card type of each card, the three
// reads with their commands, status words and buffer limits, and the trf32
// face's own conventions. The simulator's C++ interface adds the files
// personalisation would write.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cardmgmt_t/kestrel_t.h"
#include "cardmgmt_t/operations.h"
#include "cardmgmt_t/trf32_binding.h"
#include "sim/cardsim/cardsim_control.h"
#include "sim/cardsim/world.h"
#include "tests/support/card_apdu_log.h"

namespace {

using Bytes = std::vector<uint8_t>;
using card_test::ApduLog;

constexpr uint8_t kUntouched = 0xEE;
constexpr size_t kGuard = 8;

const Bytes kSelectEf06{0x00, 0xA4, 0x02, 0x00, 0x02, 0xEF, 0x06};
const Bytes kReadCardId{0x00, 0xB0, 0x00, 0x02, 0x12};
const Bytes kReadName{0x00, 0xB0, 0x00, 0x3B, 0x1E};
const Bytes kSelectDf03{0x00, 0xA4, 0x00, 0x00, 0x02, 0xDF, 0x03};
const Bytes kSelectAdf1{0x00, 0xA4, 0x00, 0x00, 0x02, 0xAD, 0xF1};
const Bytes kSelectAdf2{0x00, 0xA4, 0x00, 0x00, 0x02, 0xAD, 0xF2};
const Bytes kSelectEf15{0x00, 0xA4, 0x02, 0x00, 0x02, 0xEF, 0x15};
const Bytes kReadUserId{0x00, 0xB0, 0x00, 0x01, 0x07};

Bytes Text(const char* text) { return Bytes(text, text + std::strlen(text)); }

Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Bytes kOk{0x90, 0x00};

// A user card of `kind` in the field (0: none), the logs empty.
void PresentCard(int kind) {
    if (kind == 0) {
        cardsim_remove_card(CARDSIM_FIELD);
    } else {
        cardsim_use_user_card(kind);
    }
    cardsim_clear_logs();
}

std::vector<Bytes> Commands() {
    std::vector<Bytes> commands;
    for (const card_test::LoggedApdu& a : ApduLog()) commands.push_back(a.command);
    return commands;
}

// The reader calls since the logs were cleared, names only.
std::vector<std::string> Calls() {
    std::vector<char> text(static_cast<size_t>(cardsim_call_log(nullptr, 0)) + 1);
    cardsim_call_log(text.data(), static_cast<int>(text.size()));
    std::vector<std::string> names;
    std::string line;
    for (char c : std::string(text.data())) {
        if (c != '\n') {
            line += c;
            continue;
        }
        names.push_back(line.substr(0, line.find(' ')));
        line.clear();
    }
    return names;
}

void Script(const Bytes& reply) {
    ASSERT_EQ(cardsim_script_reply(CARDSIM_FIELD, reply.data(), static_cast<int>(reply.size())), 0);
}

// The standard card of the field as delivered, with what issuing writes for
// ReadUserID: ADF1 and ADF2 under DF03, each with its EF15 (the owner
// record, user ID at 1).
void AddApplications(const char* userId1, const char* userId2) {
    cardsim::CpuCard* card = cardsim::TheWorld().reader.Card(CARDSIM_FIELD);
    ASSERT_NE(card, nullptr);
    cardsim::File* df03 = cardsim::FindPath(card->Mf(), {0x3F00, 0xDF03});
    ASSERT_NE(df03, nullptr);
    const std::pair<uint16_t, const char*> applications[] = {{0xADF1, userId1}, {0xADF2, userId2}};
    for (const auto& [fid, userId] : applications) {
        cardsim::File* adf = df03->Add(cardsim::MakeDf(fid));
        Bytes owner(224, 0x00);
        owner[0] = '1';
        std::memcpy(owner.data() + 1, userId, 7);
        adf->Add(cardsim::MakeBinary(0xEF15, owner.size(), cardsim::AccessRule::Free(),
                                     cardsim::AccessRule::Free(), owner));
    }
}

// A read's buffer of `size` bytes and a guard behind it, all kUntouched.
struct Buffer {
    explicit Buffer(size_t n) : size(n), bytes(n + kGuard, kUntouched) {}
    unsigned char* data() { return bytes.data(); }
    Bytes Contents() const { return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size)); }
    bool Untouched() const {
        for (uint8_t b : bytes) {
            if (b != kUntouched) return false;
        }
        return true;
    }
    bool GuardIntact() const {
        for (size_t i = size; i < bytes.size(); ++i) {
            if (bytes[i] != kUntouched) return false;
        }
        return true;
    }
    size_t size;
    Bytes bytes;
};

using ReadFunction = int32_t(KESTRELT_API*)(KestrelTHandle, unsigned char*);

struct ReadExport {
    const char* name;
    ReadFunction read;
    size_t size;
};
const ReadExport kReads[] = {
    {"ReadCardID", ReadCardID, KESTRELT_CARD_ID_BYTES},
    {"ReadPersonName", ReadPersonName, KESTRELT_PERSON_NAME_BYTES},
    {"ReadUserID", ReadUserID, KESTRELT_USER_ID_BYTES},
};

class KestrelTTest : public ::testing::Test {
protected:
    void SetUp() override {
        cardsim_reset_world();
        kestrel_t::ResetState();
        handle = OpenReader(0, 0);
        ASSERT_GT(handle, 0);
        cardsim_clear_logs();
    }
    void TearDown() override { kestrel_t::ResetState(); }

    KestrelTHandle handle = 0;
};

// ---- the reader ----

TEST_F(KestrelTTest, OpenReaderIgnoresItsArgumentsAndOpensUsbAtBaudZero) {
    for (int32_t a : {0, 5, -1}) {
        for (int32_t b : {0, 9, 115200}) {
            SCOPED_TRACE(std::to_string(a) + ", " + std::to_string(b));
            const KestrelTHandle other = OpenReader(a, b);
            EXPECT_GT(other, 0);
            EXPECT_EQ(cardsim_last_init_port(), 100);
            EXPECT_EQ(cardsim_last_init_baud(), 0);
            EXPECT_EQ(CloseReader(other), 0);
        }
    }
}

// What trf32 returns, KestrelT returns: handles and failures, unchanged.
TEST_F(KestrelTTest, ReaderResultsComeBackUnchanged) {
    cardsim_fail_next("dc_init", -7);
    EXPECT_EQ(OpenReader(0, 0), -7);
    cardsim_fail_next("dc_init", 4242);
    EXPECT_EQ(OpenReader(0, 0), 4242);

    EXPECT_EQ(DevBeep(handle, 30), 0);
    EXPECT_EQ(cardsim_beep_duration(0), 30);
    for (int forced : {-2, 5, 0x7FFF}) {
        cardsim_fail_next("dc_beep", forced);
        EXPECT_EQ(DevBeep(handle, 30), forced);
        cardsim_fail_next("dc_exit", forced);
        EXPECT_EQ(CloseReader(handle), forced);
    }
    // trf32 fails with negative numbers; KestrelT passes them on.
    EXPECT_EQ(CloseReader(handle), 0);
    EXPECT_EQ(CloseReader(handle), -3);
    EXPECT_EQ(DevBeep(handle, 30), -3);
}

// dc_beep takes 16 bits: 70000 would beep for 4464, -1 for 65535. Such a
// duration is refused with 1 and the reader library is not called.
TEST_F(KestrelTTest, DevBeepRefusesDurationsTheReaderCannotTake) {
    EXPECT_EQ(DevBeep(handle, 65535), 0);
    EXPECT_EQ(cardsim_beep_duration(cardsim_beep_count() - 1), 65535);
    cardsim_clear_logs();
    for (int32_t duration : {70000, 0x10000, -1, INT32_MIN, INT32_MAX}) EXPECT_EQ(DevBeep(handle, duration), 1) << duration;
    EXPECT_EQ(cardsim_call_count(nullptr), 0);
}

TEST_F(KestrelTTest, SetAppNoTakesOneOrTwoAndKeepsTheChoiceOtherwise) {
    AddApplications("1111111", "2222222");
    struct Case {
        int32_t application;
        int32_t result;
        const Bytes& selected;  // the second command of ReadUserID afterwards
    };
    const Case cases[] = {
        {2, 0, kSelectAdf2}, {0, 1, kSelectAdf2}, {1, 0, kSelectAdf1}, {3, 1, kSelectAdf1},
        {-1, 1, kSelectAdf1}, {0x10001, 1, kSelectAdf1}, {2, 0, kSelectAdf2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.application);
        EXPECT_EQ(SetAppNo(0, c.application), c.result);
        cardsim_clear_logs();
        Buffer id(KESTRELT_USER_ID_BYTES);
        EXPECT_EQ(ReadUserID(handle, id.data()), 0);
        const std::vector<Bytes> commands = Commands();
        ASSERT_GE(commands.size(), 2u);
        EXPECT_EQ(commands[1], c.selected);
    }
}

// ---- card type ----

TEST_F(KestrelTTest, ReadCardTypeOfEachCard) {
    struct Case {
        const char* what;
        int kind;  // cardsim_use_user_card, 0: the card taken out
        int32_t result;
        int32_t type;
    };
    const Case cases[] = {
        {"type 1 as delivered", 1, 0, 1},
        {"blank type 2", 2, 0, 2},
        {"type 2 with an MF, no EF06", 3, 0, 2},
        {"second type 1", 4, 0, 1},
        {"no card", 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PresentCard(c.kind);
        int32_t type = 7;
        EXPECT_EQ(ReadCardType(handle, &type), c.result);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(Calls(), (std::vector<std::string>{"dc_reset", "dc_config_card", "dc_card_prohex",
                                                     "dc_pro_commandlink"}));
        EXPECT_EQ(Commands(), c.kind == 0 ? std::vector<Bytes>{} : std::vector<Bytes>{kSelectEf06});
        int t = 0, f = 0;
        cardsim_last_link_parameters(&t, &f);
        EXPECT_EQ(t, 7);
        EXPECT_EQ(f, 56);
    }
}

TEST_F(KestrelTTest, ReadCardTypeFailuresAndStatusWords) {
    struct Case {
        const char* what;
        const char* failing;  // forced reader call, or null
        int forced;
        std::optional<Bytes> answer;  // scripted answer to SELECT EF06
        int32_t result;
        int32_t type;
    };
    const Case cases[] = {
        {"dc_reset fails", "dc_reset", -1, {}, 1, 0},
        {"a positive dc_reset fails too", "dc_reset", 2, {}, 1, 0},
        {"dc_config_card fails", "dc_config_card", -4, {}, 1, 0},
        // Its result is not looked at; the card, not activated, cannot answer.
        {"dc_card_prohex fails", "dc_card_prohex", -1, {}, 1, 0},
        {"exchange fails", "dc_pro_commandlink", -6, {}, 1, 0},
        {"exchange returns a positive value", "dc_pro_commandlink", 1, {}, 1, 0},
        {"answer without a status word", nullptr, 0, Bytes{0x90}, 1, 0},
        {"empty answer", nullptr, 0, Bytes{}, 1, 0},
        {"file not found", nullptr, 0, Bytes{0x6A, 0x82}, 0, 2},
        {"more data waiting is not 90 00", nullptr, 0, Bytes{0x61, 0x10}, 0, 2},
        {"data and 90 00", nullptr, 0, Bytes{0x6F, 0x00, 0x90, 0x00}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cardsim_clear_logs();
        if (c.failing != nullptr) cardsim_fail_next(c.failing, c.forced);
        if (c.answer) Script(*c.answer);
        int32_t type = 7;
        EXPECT_EQ(ReadCardType(handle, &type), c.result);
        EXPECT_EQ(type, c.type);
        // A failed dc_reset or dc_config_card ends the activation and the call.
        const bool activationFailed = c.failing != nullptr && std::string(c.failing) != "dc_card_prohex" &&
                                      std::string(c.failing) != "dc_pro_commandlink";
        EXPECT_EQ(cardsim_call_count("dc_pro_commandlink"), activationFailed ? 0 : 1);
    }
    EXPECT_EQ(ReadCardType(handle, nullptr), 1);
}

// ---- the reads ----

TEST_F(KestrelTTest, ReadsOfAPersonalisedCard) {
    AddApplications("0000042", "0000043");
    ASSERT_EQ(SetAppNo(0, 1), 0);
    const Bytes ef06 = [] {
        Bytes b = Text("0000123456");
        b.insert(b.end(), {0x01, 0x20, 0x13, 0x03, 0x22, 0x20, 0x33, 0x03, 0x22, 0x00, 0x12, 0x34, 0x56});
        return b;
    }();
    Bytes name{0xD5, 0xC5, 0xC8, 0xFD};
    name.resize(30, 0x00);
    struct Case {
        const ReadExport& read;
        std::vector<Bytes> commands;
        Bytes contents;
    };
    const Case cases[] = {
        {kReads[0], {kSelectEf06, kReadCardId}, Cat(Bytes(ef06.begin() + 2, ef06.begin() + 20), kOk)},
        {kReads[1], {kSelectEf06, kReadName}, Cat(name, kOk)},
        {kReads[2], {kSelectDf03, kSelectAdf1, kSelectEf15, kReadUserId}, Cat(Text("0000042"), kOk)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read.name);
        cardsim_clear_logs();
        Buffer out(c.read.size);
        EXPECT_EQ(c.read.read(handle, out.data()), 0);
        EXPECT_EQ(out.Contents(), c.contents);
        EXPECT_TRUE(out.GuardIntact());
        EXPECT_EQ(Commands(), c.commands);
        int t = 0, f = 0;
        EXPECT_EQ(cardsim_last_link_parameters(&t, &f), 0);
        EXPECT_EQ(t, 7);   // time-out
        EXPECT_EQ(f, 56);  // frame size
        const std::vector<std::string> activation{"dc_reset", "dc_config_card", "dc_card_prohex"};
        const std::vector<std::string> calls = Calls();
        EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 3), activation);
    }
    ASSERT_EQ(SetAppNo(0, 2), 0);
    Buffer id(KESTRELT_USER_ID_BYTES);
    EXPECT_EQ(ReadUserID(handle, id.data()), 0);
    EXPECT_EQ(id.Contents(), Cat(Text("0000043"), kOk));
}

// The issued card of the samples, as a demonstration loads it.
TEST_F(KestrelTTest, ReadsTheSampleIssuedCard) {
    ASSERT_EQ(cardsim_load_state(YKT_SOURCE_DIR "/sim/cardsim/samples/issued_user_card.state"), 0);
    int32_t type = 0;
    EXPECT_EQ(ReadCardType(handle, &type), 0);
    EXPECT_EQ(type, 1);
    Buffer id(KESTRELT_CARD_ID_BYTES);
    EXPECT_EQ(ReadCardID(handle, id.data()), 0);
    EXPECT_EQ(id.Contents(), Cat(Cat(Text("00654321"), {0x01, 0x20, 0x24, 0x01, 0x01, 0x20, 0x44, 0x01, 0x01, 0x00}),
                                 kOk));
    Buffer name(KESTRELT_PERSON_NAME_BYTES);
    EXPECT_EQ(ReadPersonName(handle, name.data()), 0);
    Bytes gbk{0xC0, 0xEE, 0xCB, 0xC4};
    gbk.resize(30, 0x00);
    EXPECT_EQ(name.Contents(), Cat(gbk, kOk));
    const std::pair<int32_t, const char*> users[] = {{1, "0000042"}, {2, "0000043"}};
    for (const auto& [application, user] : users) {
        ASSERT_EQ(SetAppNo(0, application), 0);
        Buffer userId(KESTRELT_USER_ID_BYTES);
        EXPECT_EQ(ReadUserID(handle, userId.data()), 0);
        EXPECT_EQ(userId.Contents(), Cat(Text(user), kOk));
    }
}

// Before SetAppNo there is no application to select: nothing is sent.
TEST_F(KestrelTTest, ReadUserIdBeforeSetAppNoSendsNothing) {
    AddApplications("0000042", "0000043");
    ASSERT_EQ(SetAppNo(0, 5), 1);
    Buffer id(KESTRELT_USER_ID_BYTES);
    EXPECT_EQ(ReadUserID(handle, id.data()), 1);
    EXPECT_TRUE(id.Untouched());
    EXPECT_EQ(cardsim_call_count(nullptr), 0);
}

// A missing file or application fails the read where it shows, and the
// caller's buffer keeps what it held.
TEST_F(KestrelTTest, ReadsFailOnMissingFilesAndWithoutACard) {
    struct Case {
        const char* what;
        int kind;  // cardsim_use_user_card, 0: the card taken out
        const ReadExport& read;
        size_t commands;  // reaching the card, up to the one that failed
    };
    const Case cases[] = {
        {"blank type 2, card ID", 2, kReads[0], 1},
        {"blank type 2, name", 2, kReads[1], 1},
        {"blank type 2, user ID", 2, kReads[2], 1},
        {"no EF06, card ID", 3, kReads[0], 1},
        {"no EF06, name", 3, kReads[1], 1},
        {"no application, user ID", 3, kReads[2], 2},
        {"delivered type 1, no application", 1, kReads[2], 2},
        {"no card, card ID", 0, kReads[0], 0},
        {"no card, name", 0, kReads[1], 0},
        {"no card, user ID", 0, kReads[2], 0},
    };
    ASSERT_EQ(SetAppNo(0, 1), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PresentCard(c.kind);
        Buffer out(c.read.size);
        EXPECT_EQ(c.read.read(handle, out.data()), 1);
        EXPECT_TRUE(out.Untouched());
        EXPECT_EQ(Commands().size(), c.commands);
    }
}

// Any status word but 90 00, on any command, ends the read with 1 and the
// buffer as it was; no command follows the failed one.
TEST_F(KestrelTTest, EveryStatusWordIsExamined) {
    AddApplications("0000042", "0000043");
    ASSERT_EQ(SetAppNo(0, 2), 0);
    const Bytes answers[] = {
        {0x6A, 0x82}, {0x62, 0x81}, {0x61, 0x12}, {0x90, 0x01}, {0x69, 0x82}, {0x90}, {}, Cat(Text("00"), {0x6A, 0x82}),
    };
    for (const ReadExport& read : kReads) {
        const size_t steps = read.read == ReadUserID ? 4 : 2;
        for (size_t step = 0; step < steps; ++step) {
            for (const Bytes& answer : answers) {
                SCOPED_TRACE(std::string(read.name) + " step " + std::to_string(step) + " answered " +
                             std::to_string(answer.size()) + " bytes");
                // The commands before `step` reach the card; `step` gets the answer.
                cardsim_clear_logs();
                for (size_t i = 0; i < step; ++i) Script(kOk);
                Script(answer);
                Buffer out(read.size);
                EXPECT_EQ(read.read(handle, out.data()), 1);
                EXPECT_TRUE(out.Untouched());
                EXPECT_EQ(Commands().size(), step + 1);
            }
        }
    }
}

// Only a negative exchange result is a reader failure; a positive one
// leaves no reply, which has no status word. Either ends the read.
TEST_F(KestrelTTest, ReaderFailuresEndTheRead) {
    AddApplications("0000042", "0000043");
    ASSERT_EQ(SetAppNo(0, 1), 0);
    for (const ReadExport& read : kReads) {
        for (int forced : {-5, -1, 3}) {
            SCOPED_TRACE(std::string(read.name) + " " + std::to_string(forced));
            cardsim_clear_logs();
            cardsim_fail_next("dc_pro_commandlink", forced);
            Buffer out(read.size);
            EXPECT_EQ(read.read(handle, out.data()), 1);
            EXPECT_TRUE(out.Untouched());
            EXPECT_EQ(cardsim_call_count("dc_pro_commandlink"), 1);
        }
        EXPECT_EQ(read.read(handle, nullptr), 1);
    }
}

// The reads go on after a failed activation; ReadCardType stops. A card
// still active from before (dc_reset failed, so the field stayed on)
// answers the reads; after a failed dc_config_card or dc_card_prohex the
// field was reset, the card does not answer, and the reader fails the first
// command.
TEST_F(KestrelTTest, ReadsGoOnAfterAFailedActivation) {
    AddApplications("0000042", "0000043");
    ASSERT_EQ(SetAppNo(0, 1), 0);
    struct Case {
        const char* failing;
        int32_t readResult;
        int typeCommands;  // dc_pro_commandlink calls of ReadCardType
    };
    const Case cases[] = {
        {"dc_reset", 0, 0},
        {"dc_config_card", 1, 0},
        {"dc_card_prohex", 1, 1},  // its result is not examined
    };
    for (const ReadExport& read : kReads) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(read.name) + " after " + c.failing);
            int32_t type = 0;
            ASSERT_EQ(ReadCardType(handle, &type), 0);  // the card is active now
            cardsim_clear_logs();
            cardsim_fail_next(c.failing, -1);
            Buffer out(read.size);
            EXPECT_EQ(read.read(handle, out.data()), c.readResult);
            EXPECT_EQ(out.Untouched(), c.readResult != 0);
            EXPECT_GE(cardsim_call_count("dc_pro_commandlink"), 1);

            ASSERT_EQ(ReadCardType(handle, &type), 0);
            cardsim_clear_logs();
            cardsim_fail_next(c.failing, -1);
            EXPECT_EQ(ReadCardType(handle, &type), 1);
            EXPECT_EQ(type, 0);
            EXPECT_EQ(cardsim_call_count("dc_pro_commandlink"), c.typeCommands);
        }
    }
    // Without a card the activation fails, the first command is still sent,
    // and the reader fails it.
    cardsim_remove_card(CARDSIM_FIELD);
    for (const ReadExport& read : kReads) {
        cardsim_clear_logs();
        Buffer out(read.size);
        EXPECT_EQ(read.read(handle, out.data()), 1);
        EXPECT_EQ(Calls(), (std::vector<std::string>{"dc_reset", "dc_config_card", "dc_card_prohex",
                                                     "dc_pro_commandlink"}));
    }
}

// Replies longer or shorter than asked for: at most the buffer's size is
// copied, and a short reply only as far as it goes.
TEST_F(KestrelTTest, RepliesOfAnyLengthStayInTheBuffer) {
    AddApplications("0000042", "0000043");
    ASSERT_EQ(SetAppNo(0, 1), 0);
    Bytes longest(253);
    for (size_t i = 0; i < longest.size(); ++i) longest[i] = static_cast<uint8_t>(i);
    for (const ReadExport& read : kReads) {
        const int selects = read.read == ReadUserID ? 3 : 1;
        struct Case {
            const char* what;
            Bytes reply;
            Bytes expected;  // of the buffer
        };
        Bytes shortExpected = Cat({0x41, 0x42, 0x43}, kOk);
        shortExpected.resize(read.size, kUntouched);
        const Case cases[] = {
            {"255 bytes", Cat(longest, kOk), Bytes(longest.begin(), longest.begin() + static_cast<long>(read.size))},
            {"three bytes of data", Cat({0x41, 0x42, 0x43}, kOk), shortExpected},
            {"only the status word", kOk, Cat(kOk, Bytes(read.size - 2, kUntouched))},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(read.name) + ", " + c.what);
            for (int i = 0; i < selects; ++i) Script(kOk);
            Script(c.reply);
            Buffer out(read.size);
            EXPECT_EQ(read.read(handle, out.data()), 0);
            EXPECT_EQ(out.Contents(), c.expected);
            EXPECT_TRUE(out.GuardIntact());
        }
    }
}

// ---- the trf32 face ----

// The second library's conventions on the shared reader, through the
// functions KestrelT binds.
TEST_F(KestrelTTest, Trf32FailsWithNegativeNumbers) {
    const kestrel_t::Trf32Functions* trf32 = kestrel_t::Trf32();
    ASSERT_NE(trf32, nullptr);
    unsigned char length = 0;
    unsigned char answer[2048] = {};
    unsigned char command[] = {0x00, 0x84, 0x00, 0x00, 0x08};
    unsigned char reply[256] = {};
    EXPECT_EQ(trf32->init(100, 9), -1);  // not a baud
    EXPECT_EQ(trf32->init(19, 0), -1);   // not a port
    EXPECT_GT(trf32->init(3, 115200), 0);
    EXPECT_EQ(trf32->exit(999), -3);
    EXPECT_EQ(trf32->reset(999), -3);
    EXPECT_EQ(trf32->configCard(handle, 'C'), -4);
    // Before dc_config_card 'B' no type B card answers.
    EXPECT_EQ(trf32->cardProHex(handle, &length, answer), -1);
    EXPECT_EQ(trf32->commandLink(handle, 5, command, &length, reply, 7, 56), -2);  // not activated
    ASSERT_EQ(trf32->configCard(handle, 'B'), 0);
    ASSERT_EQ(trf32->cardProHex(handle, &length, answer), 0);
    // The answer to request in hex: 50, then the card's PUPI.
    EXPECT_EQ(length, 28);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(answer)).size(), 28u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(answer), 2), "50");
    EXPECT_EQ(trf32->commandLink(handle, 5, command, &length, reply, 7, 56), 0);
    EXPECT_EQ(length, 10);
    EXPECT_EQ(trf32->commandLink(handle, 3, command, &length, reply, 7, 56), -4);  // too short a command
    cardsim_remove_card(CARDSIM_FIELD);
    EXPECT_EQ(trf32->commandLink(handle, 5, command, &length, reply, 7, 56), -1);
    EXPECT_EQ(trf32->beep(handle, 12), 0);
    EXPECT_EQ(cardsim_beep_duration(0), 12);
}

}  // namespace
