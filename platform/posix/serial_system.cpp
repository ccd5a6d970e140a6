#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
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

void PosixSerialSystem::Diagnose(const std::string& text) {
    if (diagnostics_.find(text) != std::string::npos) return;  // said already
    if (!diagnostics_.empty()) diagnostics_ += "\n";
    diagnostics_ += text;
}

std::string PosixSerialSystem::TakeDiagnostics() {
    std::string taken;
    taken.swap(diagnostics_);
    return taken;
}

RecorderPort PosixSerialSystem::FindRecorderPort() {
    if (!explicitPort_.empty()) return {1, explicitPort_};
    const std::vector<TtyDevice> ttys = ScanRecorderTtys(sysClassTty_, devRoot_);
    if (ttys.empty()) {
        std::string drivers;
        for (const char* driver : kRecorderDrivers) drivers += (drivers.empty() ? "" : ", ") + std::string(driver);
        Diagnose("no recorder adapter found: no tty under " + sysClassTty_ + " is driven by " + drivers +
                 "; name the port with --port PATH or " + kPortEnvironmentVariable);
        return {0, ""};
    }
    return {1, ttys.front().path};
}

std::unique_ptr<SerialPort> PosixSerialSystem::Open(const std::string& name) {
    std::string path = name;
    const int number = ComNumber(name);
    if (number >= 0) {
        // A Windows name: the n-th recorder adapter.
        const std::vector<TtyDevice> ttys = ScanRecorderTtys(sysClassTty_, devRoot_);
        path.clear();
        if (!explicitPort_.empty()) {
            if (number == 1) path = explicitPort_;
        } else if (number >= 1 && static_cast<size_t>(number) <= ttys.size()) {
            path = ttys[static_cast<size_t>(number) - 1].path;
        }
        if (path.empty()) {
            Diagnose("cannot open " + name + ": there is no recorder adapter of that number");
            return nullptr;
        }
    }
    if (path.empty()) return nullptr;  // nothing was found to open; FindRecorderPort said so
    std::string error;
    auto port = OpenPosixSerialPort(path, &error);
    if (!port) Diagnose("cannot open " + path + ": " + error);
    return port;
}

namespace {

// "VID:PID" of the USB device a sysfs device path sits under, or "".
std::string UsbIdAbove(const std::string& devicePath) {
    char resolved[PATH_MAX];
    if (realpath(devicePath.c_str(), resolved) == nullptr) return {};
    std::string dir = resolved;
    for (int level = 0; level < 6 && dir.size() > 1; ++level) {
        const std::string vendor = ReadAttribute(dir + "/idVendor").value_or("");
        const std::string product = ReadAttribute(dir + "/idProduct").value_or("");
        if (!vendor.empty() && !product.empty()) return vendor + ":" + product;
        dir = dir.substr(0, dir.rfind('/'));
    }
    return {};
}

}  // namespace

std::vector<PortInfo> PosixSerialSystem::ListPorts() {
    std::vector<PortInfo> ports;
    if (DIR* dir = opendir(sysClassTty_.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.empty() || name[0] == '.') continue;
            const std::string device = sysClassTty_ + "/" + name + "/device";
            const std::string driver = LinkTargetBasename(device + "/driver");
            if (driver.empty()) continue;  // a virtual terminal, not a port
            ports.push_back({devRoot_ + "/" + name, driver, UsbIdAbove(device)});
        }
        closedir(dir);
    }
    std::sort(ports.begin(), ports.end(), [](const PortInfo& a, const PortInfo& b) { return a.name < b.name; });
    if (!explicitPort_.empty() &&
        std::none_of(ports.begin(), ports.end(), [&](const PortInfo& p) { return p.name == explicitPort_; })) {
        ports.insert(ports.begin(), {explicitPort_, "", ""});
    }
    return ports;
}

}  // namespace platform
