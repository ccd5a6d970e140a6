#include <dirent.h>
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <utility>

#include "platform/posix/posix_platform.h"
#include "platform/posix/sysfs.h"

namespace platform {

PosixSerialSystem::PosixSerialSystem(std::string namedPort, std::string sysClassTty, std::string devRoot)
    : namedPort_(std::move(namedPort)), sysClassTty_(std::move(sysClassTty)), devRoot_(std::move(devRoot)) {}

std::unique_ptr<SerialPort> PosixSerialSystem::Open(const std::string& name) {
    if (name.empty()) return nullptr;  // nothing was found to open; the search said so
    std::string error;
    auto port = OpenPosixSerialPort(name, &error);
    if (!port) Diagnose("cannot open " + name + ": " + error);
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
    if (!namedPort_.empty() &&
        std::none_of(ports.begin(), ports.end(), [&](const PortInfo& p) { return p.name == namedPort_; })) {
        ports.insert(ports.begin(), {namedPort_, "", ""});
    }
    return ports;
}

}  // namespace platform
