#include <windows.h>
#include <setupapi.h>

#include <cstring>

#include "platform/win32/win32_platform.h"

namespace platform {
namespace {

// One text property of a device; empty when the device does not have it
// (or it does not fit the buffer).
std::string DeviceProperty(HDEVINFO devices, SP_DEVINFO_DATA* device, DWORD property) {
    BYTE buffer[256] = {};
    if (!SetupDiGetDeviceRegistryPropertyA(devices, device, property, nullptr, buffer, sizeof(buffer), nullptr)) {
        return {};
    }
    const char* text = reinterpret_cast<const char*>(buffer);
    return std::string(text, strnlen(text, sizeof(buffer)));
}

}  // namespace

std::optional<std::vector<PresentDevice>> Win32DeviceList::PresentDevices() {
    HDEVINFO devices = SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE) return std::nullopt;

    std::vector<PresentDevice> found;
    for (DWORD index = 0;; ++index) {
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof(device);
        if (!SetupDiEnumDeviceInfo(devices, index, &device)) break;  // ERROR_NO_MORE_ITEMS or a failure
        PresentDevice entry;
        entry.friendlyName = DeviceProperty(devices, &device, SPDRP_FRIENDLYNAME);
        entry.description = DeviceProperty(devices, &device, SPDRP_DEVICEDESC);
        entry.className = DeviceProperty(devices, &device, SPDRP_CLASS);
        entry.classId = DeviceProperty(devices, &device, SPDRP_CLASSGUID);
        found.push_back(entry);
    }
    SetupDiDestroyDeviceInfoList(devices);
    return found;
}

}  // namespace platform
