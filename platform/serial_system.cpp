#include <cstdio>
#include <cstdlib>

#include "platform/serial_port.h"

namespace platform {

namespace {

// Driver device names of the recorders' USB-serial cables, checked in this
// order (case-sensitive substring match).
constexpr const char* kRecognisedDrivers[] = {"\\Device\\cyg_ser", "\\Device\\slabser", "\\Device\\Silabse"};

// The port name is read into a 6-byte buffer: "COM99" and its NUL at most.
constexpr size_t kPortDataBuffer = 6;

bool IsRecognisedDriver(const std::string& name) {
    for (const char* driver : kRecognisedDrivers) {
        if (name.find(driver) != std::string::npos) return true;
    }
    return false;
}

std::string ComPortName(int number) {
    char name[32];
    std::snprintf(name, sizeof name, "\\\\.\\COM%d", number);
    return name;
}

}  // namespace

int RecorderPortNumberIn(const std::optional<std::vector<SerialDeviceEntry>>& entries) {
    if (!entries) return 0;
    for (const SerialDeviceEntry& entry : *entries) {
        if (entry.failed) return 0;
        if (!IsRecognisedDriver(entry.name)) continue;
        if (entry.data.size() + 1 > kPortDataBuffer) return 0;  // beyond COM99
        // The digits after "COM".
        return entry.data.size() > 3 ? std::atoi(entry.data.c_str() + 3) : 0;
    }
    return 0;
}

RecorderPort SerialSystem::FindRecorderPort() {
    RecorderPort port;
    port.number = RecorderPortNumberIn(ListSerialDevices());
    port.name = ComPortName(port.number);
    return port;
}

std::vector<PortInfo> SerialSystem::ListPorts() {
    std::vector<PortInfo> ports;
    const auto entries = ListSerialDevices();
    if (!entries) return ports;
    for (const SerialDeviceEntry& entry : *entries) {
        if (entry.failed || entry.data.size() <= 3) continue;
        ports.push_back({ComPortName(std::atoi(entry.data.c_str() + 3)), entry.name, ""});
    }
    return ports;
}

}  // namespace platform
