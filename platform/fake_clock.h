// A virtual clock for tests and in-process simulators. Time moves only when
// code sleeps, polls the tick counter, or a simulated device spends time
// (Advance), so a 2 s wake-up burst or a 40 s timeout costs no real time.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/clock.h"

namespace platform {

class FakeClock : public Clock {
public:
    // `pollStepMicros` is what each TickCount() call costs; it makes polling
    // loops finish even when nothing else moves time.
    explicit FakeClock(uint32_t pollStepMicros = 10, int64_t startWallSeconds = 1781222400);

    uint32_t TickCount() override;
    int64_t WallSeconds() override;
    LocalTime Now() override;  // UTC calendar of WallSeconds()
    void Sleep(uint32_t milliseconds) override;

    // Moves time forward without recording a sleep.
    void Advance(uint64_t micros) { micros_ += micros; }
    uint64_t Micros() const { return micros_; }
    uint32_t Millis() const { return static_cast<uint32_t>(micros_ / 1000); }
    // Every Sleep() argument, in call order.
    const std::vector<uint32_t>& Sleeps() const { return sleeps_; }
    void ClearSleeps() { sleeps_.clear(); }
    void SetWallSeconds(int64_t seconds);

private:
    uint64_t micros_ = 0;
    uint32_t pollStepMicros_;
    int64_t wallBase_;  // wall seconds at micros_ == 0
    std::vector<uint32_t> sleeps_;
};

// Calendar fields of a UTC time stamp (no OS time zone involved).
LocalTime CalendarFromUnixSeconds(int64_t seconds);

}  // namespace platform
