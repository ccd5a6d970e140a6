// The devices the system reports present, with the names a device manager
// shows for them. Used to tell USB recorders apart.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

struct PresentDevice {
    std::string friendlyName;
    std::string description;
    std::string className;
    std::string classId;  // "{xxxxxxxx-...}"
};

class DeviceList {
public:
    virtual ~DeviceList() = default;
    // nullopt when the system cannot list its devices.
    virtual std::optional<std::vector<PresentDevice>> PresentDevices() = 0;
};

// The first non-empty of friendly name, description, class name and class
// id, or "<Unknown Device>".
std::string DisplayName(const PresentDevice& device);

}  // namespace platform
