// KestrelT and Kestrel in one program, each over its own reader library:
// Kestrel issues a card through dcrf32, KestrelT (its C++ functions; the
// exports' names clash with Kestrel's) reads it through trf32. Both
// libraries export dc_init, dc_reset and the rest; each library's calls must
// reach its own, and both must see the one simulated reader.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "cardcore/reader_session.h"
#include "cardcore/tessera.h"
#include "cardmgmt/kestrel.h"
#include "cardmgmt/state.h"
#include "cardmgmt_t/operations.h"
#include "platform/fake_clock.h"
#include "sim/cardsim/cardsim_control.h"

namespace {

using Bytes = std::vector<uint8_t>;

class BothLibrariesTest : public ::testing::Test {
protected:
    void SetUp() override {
        cardsim_reset_world();
        kestrel::ResetState();
        kestrel_t::ResetState();
        tessera::SetClock(&clock);
    }
    void TearDown() override {
        tessera::SetClock(nullptr);
        kestrel::ResetState();
        kestrel_t::ResetState();
    }

    platform::FakeClock clock;
};

TEST_F(BothLibrariesTest, KestrelIssuesAndKestrelTReads) {
    unsigned char barback[3] = {'0', '0', '0'};
    const KestrelHandle kestrelReader = OpenReader(0, 1, barback, 1);
    ASSERT_GT(kestrelReader, 0);
    unsigned char userId[7] = {'0', '0', '0', '0', '0', '0', '1'};
    ASSERT_EQ(SetUserID(0, userId), 0);
    ASSERT_EQ(EraseCard(kestrelReader), 0);
    ASSERT_EQ(BasedFile(kestrelReader), 0);
    for (int32_t fid : {0xADF1, 0xADF2, 0xDF03}) ASSERT_EQ(InstallKey(kestrelReader, fid), 0);
    ASSERT_EQ(SetAppNo(0, 2), 0);
    unsigned char owner[224] = {};
    std::memcpy(owner + 1, "0000077", 7);
    ASSERT_EQ(WriteOwnerInfo(kestrelReader, owner), 0);

    // A second handle of the same reader.
    const kestrel_t::Handle reader = kestrel_t::OpenReader();
    ASSERT_GT(reader, 0);
    EXPECT_NE(reader, kestrelReader);
    int32_t type = 0;
    EXPECT_EQ(kestrel_t::ReadCardType(reader, &type), 0);
    EXPECT_EQ(type, 1);
    ASSERT_EQ(kestrel_t::SetAppNo(2), 0);
    uint8_t read[kestrel_t::kUserIdBytes] = {};
    ASSERT_EQ(kestrel_t::ReadUserId(reader, read), 0);
    EXPECT_EQ(Bytes(read, read + 7), Bytes(owner + 1, owner + 8));
    EXPECT_EQ(read[7], 0x90);
    EXPECT_EQ(read[8], 0x00);
    EXPECT_EQ(kestrel_t::CloseReader(reader), 0);

    // Kestrel's calls still reach dcrf32, on its own handle.
    unsigned char back[7] = {};
    EXPECT_EQ(ReadUserID(kestrelReader, back), 0);
    EXPECT_EQ(std::memcmp(back, "0000077", 7), 0);
    EXPECT_EQ(CloseReader(kestrelReader), 0);
    // A handle trf32 closed is closed for dcrf32 too: one reader. Each
    // library reports it in its own way, so each call reached its own.
    EXPECT_EQ(DevBeep(reader, 10), 3);
    EXPECT_EQ(kestrel_t::DevBeep(reader, 10), -3);
    EXPECT_EQ(DevBeep(kestrelReader, 10), 3);
    EXPECT_EQ(kestrel_t::CloseReader(kestrelReader), -3);
}

}  // namespace
