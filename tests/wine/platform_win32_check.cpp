// Checks the Win32 platform backend against the system it runs on (Windows,
// or Wine on the build machine).
//
//   platform_win32_check [LANGID|-] [COMn... [echo]]
//
// LANGID: the system default language id expected, in hex (e.g. 0404); "-"
//   or nothing skips that check.
// COMn: ports that must appear as data in the serial device list. With
//   "echo" last, the first of them is opened and must echo what is written
//   (a loopback plug, or a pty with an echoing peer under Wine).
// Exit code 0 when every check passed, 1 otherwise.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include "platform/clock.h"
#include "platform/win32/win32_platform.h"
#include "tests/wine/check.h"

namespace {

using namespace platform;

void CheckClock() {
    Clock& clock = SystemClock();
    // Sleep is measured with the performance counter; the tick counter moves
    // in steps of about 16 ms, so it may trail that by a step or two.
    LARGE_INTEGER frequency{}, start{}, end{};
    QueryPerformanceFrequency(&frequency);
    const uint32_t before = clock.TickCount();
    QueryPerformanceCounter(&start);
    for (int i = 0; i < 3; ++i) clock.Sleep(20);
    QueryPerformanceCounter(&end);
    const uint32_t ticks = clock.TickCount() - before;  // unsigned difference survives a wrap
    const int64_t sleptMs = (end.QuadPart - start.QuadPart) * 1000 / frequency.QuadPart;
    std::printf("clock: 3 x Sleep(20) took %d ms, TickCount moved %u ms\n", static_cast<int>(sleptMs),
                static_cast<unsigned>(ticks));
    CHECK(sleptMs >= 60);
    CHECK(sleptMs < 600);
    CHECK(static_cast<int64_t>(ticks) >= sleptMs - 40);
    CHECK(static_cast<int64_t>(ticks) <= sleptMs + 40);

    const LocalTime now = clock.Now();
    std::printf("clock: now %04d-%02d-%02d %02d:%02d:%02d weekday %d\n", now.year, now.month, now.day,
                now.hour, now.minute, now.second, now.weekday);
    CHECK(now.year >= 2024 && now.year < 2200);
    CHECK(now.month >= 1 && now.month <= 12);
    CHECK(now.day >= 1 && now.day <= 31);
    CHECK(now.weekday >= 0 && now.weekday <= 6);
    CHECK(clock.WallSeconds() > int64_t{1700000000});
}

void CheckLibraryLoader() {
    Win32LibraryLoader loader;
    auto kernel = loader.Load("kernel32.dll");
    CHECK(kernel != nullptr);
    if (kernel != nullptr) {
        using TickFn = DWORD(WINAPI*)();
        auto tick = reinterpret_cast<TickFn>(kernel->Symbol("GetTickCount"));
        CHECK(tick != nullptr);
        if (tick != nullptr) CHECK(tick() != 0);
        CHECK(kernel->Symbol("NoSuchExportAnywhere") == nullptr);
        CHECK(kernel->Symbol(nullptr) == nullptr);
    }
    CHECK(loader.Load("no_such_library_here.dll") == nullptr);
}

// A library beside the module that holds the loader loads by its bare name
// even when the standard search does not look there: the case of our DLL in
// a host program installed elsewhere. Here the loader is in this program, so
// the standard search is narrowed to the system directory first; that holds
// for the rest of the process, so this runs last.
void CheckLibraryBesideLoader() {
    Win32LibraryLoader loader;
    auto kernel = loader.Load("kernel32.dll");
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
    auto setDefaultDirectories = reinterpret_cast<SetDefaultDllDirectoriesFn>(
        kernel != nullptr ? kernel->Symbol("SetDefaultDllDirectories") : nullptr);
    if (setDefaultDirectories == nullptr || !setDefaultDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        std::printf("libraries: the standard search cannot be narrowed here; beside-the-loader check skipped\n");
        return;
    }
    HMODULE standard = LoadLibraryA("ykt_loader_probe.dll");
    CHECK(standard == nullptr);  // otherwise the check below proves nothing
    if (standard != nullptr) FreeLibrary(standard);

    auto probe = loader.Load("ykt_loader_probe.dll");
    CHECK(probe != nullptr);
    if (probe == nullptr) return;
    using AnswerFn = int (*)();
    auto answer = reinterpret_cast<AnswerFn>(probe->Symbol("ykt_loader_probe_answer"));
    CHECK(answer != nullptr);
    if (answer != nullptr) CHECK(answer() == 4711);
}

void CheckLocale(const char* expectedHex) {
    const uint16_t id = Win32Locale().SystemDefaultLanguageId();
    std::printf("locale: system default language 0x%04X\n", static_cast<unsigned>(id));
    if (expectedHex != nullptr && std::strcmp(expectedHex, "-") != 0) {
        CHECK(id == static_cast<uint16_t>(std::strtoul(expectedHex, nullptr, 16)));
    }
}

void CheckCodePages() {
    Win32TextCodePages codePages;
    // A Traditional word in Big5, read into UTF-16 and written out as GBK.
    const std::string big5 = "\xB8\xEA\xAE\xC6";
    const std::u16string utf16 = codePages.ToUtf16(kCodePageBig5, big5);
    CHECK(utf16 == u"\u8CC7\u6599");
    const std::string gbk = codePages.FromUtf16(kCodePageGbk, utf16, '?');
    CHECK(gbk == "\xD9\x59\xC1\xCF");
    CHECK(codePages.ToUtf16(kCodePageGbk, gbk) == utf16);

    // Hangul is in neither GBK nor Big5.
    CHECK(codePages.FromUtf16(kCodePageGbk, u"A\uAC00B", '?') == "A?B");
    CHECK(codePages.FromUtf16(kCodePageBig5, u"\u4E2D\uAC00", '*') == "\xA4\xA4*");
    CHECK(codePages.ToUtf16(kCodePageGbk, "").empty());
    CHECK(codePages.FromUtf16(kCodePageGbk, u"", '?').empty());

    // The mapping keeps the byte length whatever the system's tables do.
    const std::string mapped = codePages.MapToSimplified(gbk);
    CHECK(mapped.size() == gbk.size());
    std::printf("codepages: MapToSimplified %s\n", mapped == gbk ? "left the text unchanged" : "changed the text");
}

void CheckSerial(const std::vector<std::string>& expectedPorts, bool echo) {
    Win32SerialSystem serial;
    const auto list = serial.ListSerialDevices();
    CHECK(list.has_value());
    if (list.has_value()) {
        std::printf("serial: %u entries\n", static_cast<unsigned>(list->size()));
        for (const SerialDeviceEntry& e : *list) {
            std::printf("serial:   %s -> %s%s\n", e.name.c_str(), e.data.c_str(), e.failed ? " (failed)" : "");
        }
        for (const std::string& port : expectedPorts) {
            bool found = false;
            for (const SerialDeviceEntry& e : *list) found = found || (!e.failed && e.data == port);
            if (!found) std::printf("serial: %s is not listed\n", port.c_str());
            CHECK(found);
        }
    }
    CHECK(serial.Open("\\\\.\\COM99") == nullptr);

    if (!echo || expectedPorts.empty()) return;
    const std::string path = "\\\\.\\" + expectedPorts.front();
    auto port = serial.Open(path);
    CHECK(port != nullptr);
    if (port == nullptr) return;
    CHECK(port->SetLine({57600, 8, Parity::None, StopBits::One}));
    CHECK(port->SetQueueSizes(4096, 4096));
    CHECK(port->SetTimeouts({50, 0, 1000, 0, 1000}));
    CHECK(port->Purge());
    const uint8_t frame[] = {0xD5, 0xD5, 0x01, 0x00, 0x0A, 0x0A, 0x00, 0x0D, 0x0A};
    CHECK(port->Write(frame, sizeof(frame)) == static_cast<int>(sizeof(frame)));
    uint8_t reply[32] = {};
    const int n = port->Read(reply, sizeof(reply));
    std::printf("serial: echo of %u bytes on %s gave %d bytes\n", static_cast<unsigned>(sizeof(frame)),
                path.c_str(), n);
    CHECK(n == static_cast<int>(sizeof(frame)));
    CHECK(n > 0 && std::memcmp(reply, frame, static_cast<size_t>(n)) == 0);
    // Nothing more is coming: the total timeout ends an empty read.
    CHECK(port->SetTimeouts({0, 0, 50, 0, 1000}));
    CHECK(port->Read(reply, sizeof(reply)) == 0);
}

void CheckDeviceList() {
    const auto devices = Win32DeviceList().PresentDevices();
    if (!devices.has_value()) {
        std::printf("devices: the system gave no device list\n");
        return;
    }
    std::printf("devices: %u present\n", static_cast<unsigned>(devices->size()));
    for (size_t i = 0; i < devices->size() && i < 5; ++i) {
        const PresentDevice& d = (*devices)[i];
        std::printf("devices:   %s [%s] %s\n", DisplayName(d).c_str(), d.className.c_str(), d.classId.c_str());
        CHECK(d.classId.empty() || d.classId.front() == '{');
    }
}

// The drive list and the look-up of a terminal's files, on the system drive
// (a Wine prefix has no removable drive to offer).
void CheckDrives() {
    Win32Drives drives;
    const std::vector<DriveRoot> roots = drives.LogicalDrives();
    CHECK(!roots.empty());
    bool systemDrive = false;
    for (const DriveRoot& drive : roots) {
        std::printf("drives:   %s%s\n", drive.root.c_str(), drive.removable ? " (removable)" : "");
        CHECK(drive.root.size() == 3 && drive.root[1] == ':' && drive.root[2] == '\\');
        if (drive.root == "C:\\") {
            systemDrive = true;
            CHECK(!drive.removable);
        }
    }
    CHECK(systemDrive);
    const auto kernel = drives.FindFile("C:\\", "WINDOWS\\system32\\KERNEL32.DLL");
    CHECK(kernel == std::optional<std::string>("C:\\WINDOWS\\system32\\KERNEL32.DLL"));
    CHECK(drives.FindFile("C:\\", "windows").has_value());
    CHECK(!drives.FindFile("C:\\", "windows\\no_such_file.s3db").has_value());
}

}  // namespace

int main(int argc, char** argv) {
    const char* expectedLanguage = argc > 1 ? argv[1] : nullptr;
    std::vector<std::string> expectedPorts;
    bool echo = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "echo") == 0 && i == argc - 1) {
            echo = true;
        } else {
            expectedPorts.push_back(argv[i]);
        }
    }

    CheckClock();
    CheckLibraryLoader();
    CheckLocale(expectedLanguage);
    CheckCodePages();
    CheckSerial(expectedPorts, echo);
    CheckDeviceList();
    CheckDrives();
    CheckLibraryBesideLoader();

    std::printf("%s: %d failed check(s)\n", wine_check::failures == 0 ? "PASS" : "FAIL", wine_check::failures);
    return wine_check::failures == 0 ? 0 : 1;
}
