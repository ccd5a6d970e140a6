/*
 * Supplies the POSIX clock behind SystemClock. Ticks come from the monotonic clock cut to 32 bits,
 * wall seconds from time(), and calendar fields from the local time zone. Sleeps resume after a
 * signal. One function-local instance serves every caller.
 */
#include <cerrno>
#include <ctime>

#include "platform/clock.h"

namespace platform {
namespace {

class PosixClock : public Clock {
public:
    uint32_t TickCount() override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        // Monotonic time does not jump when the system time is set. Keeping only the low 32 bits
        // makes the count wrap after 2^32 ms, about 49.7 days.
        const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u +
                            static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
        return static_cast<uint32_t>(ms);  // wraps like a 32-bit tick count
    }

    int64_t WallSeconds() override { return static_cast<int64_t>(std::time(nullptr)); }

    LocalTime Now() override {
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        // localtime_r fills the caller's tm and applies the process's time zone, with no shared
        // static buffer.
        localtime_r(&now, &tm);
        LocalTime t;
        t.year = tm.tm_year + 1900;
        t.month = tm.tm_mon + 1;
        t.day = tm.tm_mday;
        t.hour = tm.tm_hour;
        t.minute = tm.tm_min;
        t.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;  // a leap second reads as :59
        t.weekday = tm.tm_wday;
        return t;
    }

    void Sleep(uint32_t milliseconds) override {
        timespec left{};
        left.tv_sec = static_cast<time_t>(milliseconds / 1000);
        left.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
        // A signal cuts nanosleep short; carry on with the time still owed.
        while (nanosleep(&left, &left) != 0 && errno == EINTR) {
        }
    }
};

}  // namespace

Clock& SystemClock() {
    static PosixClock clock;
    return clock;
}

}  // namespace platform
