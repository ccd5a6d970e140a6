#include <windows.h>

#include <ctime>

#include "platform/clock.h"

namespace platform {
namespace {

class Win32Clock : public Clock {
public:
    uint32_t TickCount() override { return static_cast<uint32_t>(GetTickCount()); }

    int64_t WallSeconds() override { return static_cast<int64_t>(std::time(nullptr)); }

    LocalTime Now() override {
        SYSTEMTIME st{};
        GetLocalTime(&st);
        LocalTime t;
        t.year = st.wYear;
        t.month = st.wMonth;
        t.day = st.wDay;
        t.hour = st.wHour;
        t.minute = st.wMinute;
        t.second = st.wSecond;
        t.weekday = st.wDayOfWeek;  // 0 = Sunday, as LocalTime counts
        return t;
    }

    void Sleep(uint32_t milliseconds) override { ::Sleep(milliseconds); }
};

}  // namespace

Clock& SystemClock() {
    static Win32Clock clock;
    return clock;
}

}  // namespace platform
