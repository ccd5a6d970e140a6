/*
 * Holds a fake clock's whole time in one microsecond counter: tick polls, sleeps and Advance all
 * add to it. Wall seconds are that counter plus a base, and the calendar is the UTC reading of
 * those seconds, which CalendarFromUnixSeconds computes without the OS.
 */
#include "platform/fake_clock.h"

namespace platform {

FakeClock::FakeClock(uint32_t pollStepMicros, int64_t startWallSeconds)
    : pollStepMicros_(pollStepMicros), wallBase_(startWallSeconds) {}

uint32_t FakeClock::TickCount() {
    // Each poll moves time before it is read. With the default step of 10 µs, a loop waiting out
    // 40 000 ms ends after about four million polls.
    micros_ += pollStepMicros_;
    return static_cast<uint32_t>(micros_ / 1000);
}

int64_t FakeClock::WallSeconds() { return wallBase_ + static_cast<int64_t>(micros_ / 1000000); }

LocalTime FakeClock::Now() { return CalendarFromUnixSeconds(WallSeconds()); }

void FakeClock::Sleep(uint32_t milliseconds) {
    sleeps_.push_back(milliseconds);
    micros_ += static_cast<uint64_t>(milliseconds) * 1000;
}

void FakeClock::SetWallSeconds(int64_t seconds) {
    // Rebases rather than storing the value, so time that passes later still moves the wall clock:
    // at micros_ 5 000 000, setting 100 makes wallBase_ 95, and WallSeconds reads 100.
    wallBase_ = seconds - static_cast<int64_t>(micros_ / 1000000);
}

LocalTime CalendarFromUnixSeconds(int64_t seconds) {
    // Days-from-civil inverse (proleptic Gregorian), valid for any int64 day.
    int64_t days = seconds / 86400;
    // C++ division truncates toward zero, so -1 s gives days 0 and rest -1; the adjustment below
    // turns that into day -1 at 23:59:59.
    int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    LocalTime t;
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest / 60 % 60);
    t.second = static_cast<int>(rest % 60);
    // Day 0 gives (0 + 11) % 7 = 4, a Thursday. The +11 keeps a negative remainder in range: day
    // -1 gives (-1 + 11) % 7 = 3, a Wednesday.
    t.weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    // Shifts the day count so that day 0 is 0000-03-01; each shifted year then ends with February,
    // so its leap day falls last.
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2 ? 1 : 0));
    return t;
}

}  // namespace platform
