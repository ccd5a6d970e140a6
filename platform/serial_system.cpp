#include <cstdio>
#include <cstdlib>

#include "platform/serial_port.h"

namespace platform {

std::string SerialSystem::ComPortName(int number) const {
    char name[32];
    std::snprintf(name, sizeof name, "\\\\.\\COM%d", number);
    return name;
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

std::string SerialSystem::TakeDiagnostics() {
    std::string taken;
    taken.swap(diagnostics_);
    return taken;
}

void SerialSystem::Diagnose(const std::string& text) {
    if (diagnostics_.find(text) != std::string::npos) return;  // said already
    if (!diagnostics_.empty()) diagnostics_ += "\n";
    diagnostics_ += text;
}

}  // namespace platform
