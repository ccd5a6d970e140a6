#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/posix/posix_platform.h"
#include "platform/posix/sysfs.h"

namespace platform {
namespace {

// Kernel driver of the USB-serial bridge chips inside the recorders.
const char* const kRecorderDrivers[] = {"cp210x"};

bool IsRecorderDriver(const std::string& driver) {
    for (const char* known : kRecorderDrivers) {
        if (driver == known) return true;
    }
    return false;
}


// The number n of "\\.\COMn"; -1 when `name` is not of that form.
int ComNumber(const std::string& name) {
    static const std::string kPrefix = "\\\\.\\COM";
    if (name.size() <= kPrefix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0) return -1;
    const std::string digits = name.substr(kPrefix.size());
    if (digits.size() > 6) return -1;
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return -1;
    return std::atoi(digits.c_str());
}

}  // namespace

std::vector<TtyDevice> ScanRecorderTtys(const std::string& sysClassTty, const std::string& devRoot) {
    std::vector<TtyDevice> found;
    DIR* dir = opendir(sysClassTty.c_str());
    if (dir == nullptr) return found;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.') continue;
        const std::string driver = LinkTargetBasename(sysClassTty + "/" + name + "/device/driver");
        if (IsRecorderDriver(driver)) found.push_back({devRoot + "/" + name, driver});
    }
    closedir(dir);
    std::sort(found.begin(), found.end(),
              [](const TtyDevice& a, const TtyDevice& b) { return a.path < b.path; });
    return found;
}

PosixSerialSystem::PosixSerialSystem(std::string explicitPort, std::string sysClassTty,
                                     std::string devRoot)
    : explicitPort_(std::move(explicitPort)),
      sysClassTty_(std::move(sysClassTty)),
      devRoot_(std::move(devRoot)) {}

PosixSerialSystem PosixSerialSystem::FromEnvironment() {
    const char* port = std::getenv(kPortEnvironmentVariable);
    return PosixSerialSystem(port != nullptr ? port : "");
}

std::optional<std::vector<SerialDeviceEntry>> PosixSerialSystem::ListSerialDevices() {
    std::vector<SerialDeviceEntry> entries;
    pathByNumber_.clear();
    if (!explicitPort_.empty()) {
        entries.push_back({"\\Device\\Silabser0", "COM1", false});
        pathByNumber_[1] = explicitPort_;
        return entries;
    }
    const std::vector<TtyDevice> ttys = ScanRecorderTtys(sysClassTty_, devRoot_);
    for (size_t k = 0; k < ttys.size(); ++k) {
        const int number = static_cast<int>(k) + 1;
        entries.push_back({"\\Device\\Silabser" + std::to_string(k), "COM" + std::to_string(number), false});
        pathByNumber_[number] = ttys[k].path;
    }
    return entries;
}

std::unique_ptr<SerialPort> PosixSerialSystem::Open(const std::string& name) {
    const int number = ComNumber(name);
    if (number < 0) return OpenPosixSerialPort(name);
    if (pathByNumber_.empty()) ListSerialDevices();
    const auto it = pathByNumber_.find(number);
    if (it == pathByNumber_.end()) return nullptr;
    return OpenPosixSerialPort(it->second);
}

}  // namespace platform
