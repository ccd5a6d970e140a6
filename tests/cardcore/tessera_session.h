// Tessera on a fresh simulated reader, set up as a management program sets
// it up: the reader open, the PSAM in slot 13, the card in the field and the
// PSAM powered, the PSAM's purse application (DF01) selected; the wall clock
// at 2013-03-22 05:58:55.
#pragma once

#include <gtest/gtest.h>

#include "cardcore/reader_session.h"
#include "cardcore/tessera.h"
#include "platform/fake_clock.h"
#include "sim/cardsim/cardsim_control.h"

namespace card_test {

constexpr int kPsam = 13;

// Powers the card in the field and the PSAM and selects the PSAM's purse
// application: what a program does at start and after a card was presented.
inline void PowerUpCardAndPsam(TesseraHandle handle) {
    ASSERT_EQ(tessera::PowerOnSlot(handle, CARDSIM_FIELD, nullptr, nullptr), 0);
    ASSERT_EQ(tessera::PowerOnSlot(handle, kPsam, nullptr, nullptr), 0);
    ASSERT_EQ(tessera::SelectFile(handle, kPsam, 0xDF01), 0);
}

class TesseraSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        cardsim_reset_world();
        clock.SetWallSeconds(1363931935);  // 2013-03-22 05:58:55
        tessera::SetClock(&clock);
        handle = iDOpenPort(100, 1);
        ASSERT_GT(handle, 0);
        SetPSAMSlot(handle, kPsam);
        PowerUp();
    }
    void TearDown() override {
        iDOpenPort(100, 1);
        SetPSAMSlot(handle, 0);
        tessera::SetClock(nullptr);
    }
    // The card in the field (again, after a card was swapped) and the PSAM;
    // the logs start empty.
    void PowerUp() {
        PowerUpCardAndPsam(handle);
        cardsim_clear_logs();
    }

    platform::FakeClock clock;
    TesseraHandle handle = 0;
};

}  // namespace card_test
