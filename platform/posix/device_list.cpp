#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <utility>

#include "platform/posix/posix_platform.h"
#include "platform/posix/sysfs.h"

namespace platform {
namespace {



// Names of the entries of `dir` that do not start with '.'; nullopt when it
// cannot be opened.
std::optional<std::vector<std::string>> EntryNames(const std::string& dir) {
    DIR* stream = opendir(dir.c_str());
    if (stream == nullptr) return std::nullopt;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(stream)) {
        if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    }
    closedir(stream);
    return names;
}

// Interface entries are named "<bus>-<port path>:<configuration>.<interface>"
// ("1-1:1.0", "1-0:1.0" under the root hub "usb1"). Ordered by the two
// numbers so that "1.10" comes after "1.2"; the name breaks ties.
std::tuple<int, int, std::string> InterfaceOrder(const std::string& name) {
    int configuration = 0;
    int number = 0;
    std::sscanf(name.c_str() + name.find(':') + 1, "%d.%d", &configuration, &number);
    return {configuration, number, name};
}

// The driver bound to the first interface of device directory `device`
// that has one; empty when none has.
std::string InterfaceDriver(const std::string& device) {
    std::vector<std::string> interfaces;
    for (const std::string& name : EntryNames(device).value_or(std::vector<std::string>{})) {
        if (name.find(':') != std::string::npos) interfaces.push_back(name);
    }
    std::sort(interfaces.begin(), interfaces.end(), [](const std::string& a, const std::string& b) {
        return InterfaceOrder(a) < InterfaceOrder(b);
    });
    for (const std::string& name : interfaces) {
        std::string driver = LinkTargetBasename(device + "/" + name + "/driver");
        if (!driver.empty()) return driver;
    }
    return {};
}

}  // namespace

PosixDeviceList::PosixDeviceList(std::string root) : root_(std::move(root)) {}

std::optional<std::vector<PresentDevice>> PosixDeviceList::PresentDevices() {
    std::optional<std::vector<std::string>> names = EntryNames(root_);
    if (!names) return std::nullopt;
    std::sort(names->begin(), names->end());

    std::vector<PresentDevice> found;
    for (const std::string& name : *names) {
        const std::string device = root_ + "/" + name;
        const std::optional<std::string> vendor = ReadAttribute(device + "/idVendor");
        const std::optional<std::string> product = ReadAttribute(device + "/idProduct");
        if (!vendor || !product) continue;  // an interface, or not a device at all
        PresentDevice entry;
        entry.friendlyName = ReadAttribute(device + "/product").value_or("");
        entry.description = ReadAttribute(device + "/manufacturer").value_or("");
        entry.className = InterfaceDriver(device);
        entry.classId = *vendor + ":" + *product;
        found.push_back(std::move(entry));
    }
    return found;
}

}  // namespace platform
