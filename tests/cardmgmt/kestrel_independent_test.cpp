// Kestrel's reader calls against the documented values, on the simulated
// reader: the port and baud rate OpenReader opens, the link parameters of
// its exchanges, the SAM channels with their GET RESPONSE.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cardcore/dcrf32.h"
#include "cardcore/tessera.h"
#include "cardmgmt/kestrel.h"
#include "cardmgmt/state.h"
#include "platform/last_error.h"
#include "sim/cardsim/cardsim_control.h"
#include "tests/support/card_apdu_log.h"
#include "tests/support/hex_bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Apdu = card_test::LoggedApdu;
using card_test::ApduLog;
using testing_support::HexBytes;

constexpr int kPsam = 13;
constexpr int kKeySam = 14;

class KestrelIndependentTest : public ::testing::Test {
protected:
    void SetUp() override {
        cardsim_reset_world();
        kestrel::ResetState();
        platform::SetThreadLastError(0);
        unsigned char barback[3] = {'0', '0', '0'};
        handle = OpenReader(0, 1, barback, 1);
        ASSERT_GT(handle, 0);
    }
    void TearDown() override { kestrel::ResetState(); }

    int32_t Run(int32_t channel, const Bytes& command, Bytes& reply) {
        Bytes copy = command;
        unsigned char response[300] = {};
        int32_t length = 0;
        const int32_t result =
            RunAPDU(handle, channel, copy.data(), static_cast<int32_t>(copy.size()), response, &length);
        reply.assign(response, response + (length > 0 ? length : 0));
        return result;
    }

    KestrelHandle handle = 0;
};

// OpenReader opens the USB reader at 115200 baud (Tessera's iDOpenPort with
// 100); Kestrel's contactless exchange passes 7 and 200, Tessera's 6 and 240.
TEST_F(KestrelIndependentTest, ReaderArguments) {
    EXPECT_EQ(cardsim_last_init_port(), 100);
    EXPECT_EQ(cardsim_last_init_baud(), 115200);
    Bytes reply;
    ASSERT_EQ(Run(1, HexBytes("0084000008"), reply), 0);
    int t = -1, f = -1;
    ASSERT_EQ(cardsim_last_link_parameters(&t, &f), 0);
    EXPECT_EQ(t, 7);
    EXPECT_EQ(f, 200);
    char text[64];
    uint32_t length = 0;
    ASSERT_EQ(ExecuteCmd(handle, 1, "0084000004", 10, text, &length), 0);
    ASSERT_EQ(cardsim_last_link_parameters(&t, &f), 0);
    EXPECT_EQ(t, 6);
    EXPECT_EQ(f, 240);
}

// Channels 13 and 14 go to the contact slot last powered through the
// contact exchange; a 61 xx there is followed by one GET RESPONSE on the
// same channel.
TEST_F(KestrelIndependentTest, SamChannels) {
    // The key-loading SAM powered in slot 14: its file 0015 is 02 56 78 90 2F.
    unsigned char atrLength = 0;
    unsigned char atr[64] = {};
    ASSERT_EQ(dc_setcpu(handle, kKeySam), 0);
    ASSERT_EQ(dc_cpureset(handle, &atrLength, atr), 0);
    cardsim_clear_logs();
    Bytes reply;
    ASSERT_EQ(Run(14, HexBytes("00A40200020015"), reply), 0);
    ASSERT_EQ(Run(14, HexBytes("00B0000005"), reply), 0);
    EXPECT_EQ(reply, HexBytes("025678902F 9000"));
    cardsim_set_chaining(kKeySam, 2);
    for (int32_t channel : {14, 13}) {
        SCOPED_TRACE(channel);
        cardsim_clear_logs();
        ASSERT_EQ(Run(channel, HexBytes("00B0000005"), reply), 0);
        EXPECT_EQ(reply, HexBytes("025678902F 9000"));
        const std::vector<Apdu> log = ApduLog();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0].slot, kKeySam);
        EXPECT_EQ(log[0].reply, HexBytes("6105"));
        EXPECT_EQ(log[1].slot, kKeySam);
        EXPECT_EQ(log[1].command, HexBytes("00C0000005"));
        EXPECT_EQ(cardsim_call_count("dc_cpuapdu"), 2);
        EXPECT_EQ(cardsim_call_count("dc_pro_commandlink"), 0);
    }
    // The PSAM in slot 13 once it is powered again.
    ASSERT_EQ(dc_setcpu(handle, kPsam), 0);
    ASSERT_EQ(dc_cpureset(handle, &atrLength, atr), 0);
    cardsim_clear_logs();
    ASSERT_EQ(Run(14, HexBytes("00A40000023F00"), reply), 0);
    ASSERT_EQ(Run(14, HexBytes("00A40200020015"), reply), 0);
    ASSERT_EQ(Run(14, HexBytes("00B0000005"), reply), 0);
    EXPECT_EQ(reply, HexBytes("015678901F 9000"));
    for (const Apdu& a : ApduLog()) EXPECT_EQ(a.slot, kPsam);
}

}  // namespace
