/*
 * Picks the serial port a recorder's cable sits on, and maps the names callers give to names the
 * system can open. On a system of COM numbers it scans the serial device list for a known cable
 * driver and reads the number after "COM". On a system of device paths it collects the ttys of the
 * known kernel driver, sorted by path. A port the user named wins over either search, and
 * PortToOpen lets a "\\.\COMn" name select the n-th such tty.
 */
#include "bridge/transport/port_discovery.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace bridge {

namespace {

// The port name is read into a 6-byte buffer: "COM99" and its NUL at most.
constexpr size_t kPortDataBuffer = 6;

// A substring match, so a driver name that only contains one of the known prefixes still counts.
bool IsRecorderCableDriver(const std::string& name) {
    for (const char* driver : kRecorderCableDrivers) {
        if (name.find(driver) != std::string::npos) return true;
    }
    return false;
}

bool IsRecorderTtyDriver(const std::string& driver) {
    for (const char* known : kRecorderTtyDrivers) {
        if (driver == known) return true;
    }
    return false;
}

// The number n of "\\.\COMn" (at most 6 digits); -1 when `name` is not of that form.
int ComNumber(const std::string& name) {
    static const std::string kPrefix = "\\\\.\\COM";
    // The name must be longer than the prefix, so "\\.\COM" alone gives -1 rather than an empty
    // digit string.
    if (name.size() <= kPrefix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0) return -1;
    const std::string digits = name.substr(kPrefix.size());
    // Capping at six digits keeps atoi within int range; for example, "\\.\COM12" gives 12.
    if (digits.size() > 6) return -1;
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return -1;
    return std::atoi(digits.c_str());
}

}  // namespace

int FindSerialPortIn(const std::optional<std::vector<platform::SerialDeviceEntry>>& entries) {
    if (!entries) return 0;
    for (const platform::SerialDeviceEntry& entry : *entries) {
        // A failed entry ends the scan with 0, even when a later entry would match.
        if (entry.failed) return 0;
        if (!IsRecorderCableDriver(entry.name)) continue;
        // "COM7" is 4 bytes, and with its NUL fits in 6; "COM100" needs 7, so it gives 0.
        if (entry.data.size() + 1 > kPortDataBuffer) return 0;  // beyond COM99
        // The digits after "COM".
        return entry.data.size() > 3 ? std::atoi(entry.data.c_str() + 3) : 0;
    }
    return 0;
}

std::vector<platform::PortInfo> RecorderTtysIn(const std::vector<platform::PortInfo>& ports) {
    std::vector<platform::PortInfo> found;
    for (const platform::PortInfo& port : ports) {
        if (IsRecorderTtyDriver(port.driver)) found.push_back(port);
    }
    // Sorting by name keeps "first" and "n-th adapter" the same across calls, whatever order the
    // system lists ports in.
    std::stable_sort(found.begin(), found.end(),
                     [](const platform::PortInfo& a, const platform::PortInfo& b) { return a.name < b.name; });
    return found;
}

RecorderPort FindRecorderPort(platform::SerialSystem& system) {
    const bool paths = system.Naming() == platform::PortNaming::DevicePaths;
    const std::string named = system.NamedPort();
    if (!named.empty()) {
        // On a system of paths, a named port counts as adapter 1; on COM systems, a name that is
        // not "\\.\COMn" gets number 0 but is still returned.
        if (paths) return {1, named};
        return {std::max(ComNumber(named), 0), named};
    }
    if (!paths) {
        const int number = FindSerialPortIn(system.ListSerialDevices());
        // Number 0 still gets a name, which then fails to open.
        return {number, system.ComPortName(number)};
    }
    const std::vector<platform::PortInfo> ttys = RecorderTtysIn(system.ListPorts());
    if (ttys.empty()) {
        std::string drivers;
        for (const char* driver : kRecorderTtyDrivers) drivers += (drivers.empty() ? "" : ", ") + std::string(driver);
        system.Diagnose("no recorder adapter found: no tty under /sys/class/tty is driven by " + drivers +
                        "; name the port with --port PATH or " + kPortSetting);
        return {0, ""};
    }
    return {1, ttys.front().name};
}

std::optional<std::string> PortToOpen(platform::SerialSystem& system, const std::string& name) {
    const int number = ComNumber(name);
    // Non-COM names, and any name on a COM-number system, pass through unchanged.
    if (number < 0 || system.Naming() != platform::PortNaming::DevicePaths) return name;
    // A Windows name: the n-th recorder adapter.
    std::string path;
    const std::string named = system.NamedPort();
    if (!named.empty()) {
        // With a named port, only COM1 maps to it; any other number leaves path empty.
        if (number == 1) path = named;
    } else {
        const std::vector<platform::PortInfo> ttys = RecorderTtysIn(system.ListPorts());
        // The number is 1-based: "\\.\COM2" picks ttys[1], while 0 or a number past the list
        // leaves path empty.
        if (number >= 1 && static_cast<size_t>(number) <= ttys.size()) path = ttys[static_cast<size_t>(number) - 1].name;
    }
    if (path.empty()) {
        system.Diagnose("cannot open " + name + ": there is no recorder adapter of that number");
        return std::nullopt;
    }
    return path;
}

}  // namespace bridge
