// The devices the system reports present, with the names a device manager
// shows for them. Used to tell USB recorders apart.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// Windows fills the fields from the device's properties; POSIX lists USB
// devices only and fills them as noted.
struct PresentDevice {
    std::string friendlyName;  // POSIX: the product string
    std::string description;   // POSIX: the manufacturer string
    std::string className;     // POSIX: the driver bound to the device's first bound interface
    std::string classId;       // "{xxxxxxxx-...}"; POSIX: "vvvv:pppp", the vendor and product ids
};

class DeviceList {
public:
    virtual ~DeviceList() = default;
    // nullopt when the system cannot list its devices.
    virtual std::optional<std::vector<PresentDevice>> PresentDevices() = 0;
};

// A device list fixed at construction (tests, simulated machines);
// nullopt plays a system that cannot list its devices.
class FixedDeviceList : public DeviceList {
public:
    explicit FixedDeviceList(std::optional<std::vector<PresentDevice>> devices) : devices_(std::move(devices)) {}
    std::optional<std::vector<PresentDevice>> PresentDevices() override { return devices_; }

private:
    std::optional<std::vector<PresentDevice>> devices_;
};

// The first non-empty of friendly name, description, class name and class
// id, or "<Unknown Device>".
std::string DisplayName(const PresentDevice& device);

}  // namespace platform
