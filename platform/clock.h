// Time as the components see it: a millisecond tick counter, wall-clock
// seconds, local calendar time and sleep. Core code never asks the OS for
// time directly, so tests can replace the clock with FakeClock.
#pragma once

#include <cstdint>

namespace platform {

struct LocalTime {
    int year = 0;     // e.g. 2026
    int month = 0;    // 1..12
    int day = 0;      // 1..31
    int hour = 0;     // 0..23
    int minute = 0;   // 0..59
    int second = 0;   // 0..59
    int weekday = 0;  // 0 = Sunday .. 6
};

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start; wraps like a 32-bit tick count.
    virtual uint32_t TickCount() = 0;
    // Seconds since 1970-01-01 UTC.
    virtual int64_t WallSeconds() = 0;
    virtual LocalTime Now() = 0;
    virtual void Sleep(uint32_t milliseconds) = 0;
};

// The machine's own clock (monotonic ticks, system calendar).
Clock& SystemClock();

}  // namespace platform
