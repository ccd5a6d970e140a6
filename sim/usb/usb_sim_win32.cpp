// Loading and unloading of a stand-in DLL on Windows: the state is made on
// process attach and dropped on process detach.
#include <windows.h>

#include "sim/usb/usb_sim.h"

namespace usbsim {

// Asked of the process, not of the C runtime's copy, so that a variable a
// host program set with SetEnvironmentVariable before loading us is seen.
std::optional<std::string> EnvironmentValue(const char* name) {
    const DWORD needed = GetEnvironmentVariableA(name, nullptr, 0);
    if (needed == 0) return std::nullopt;
    std::string value(needed, '\0');
    const DWORD length = GetEnvironmentVariableA(name, &value[0], needed);
    if (length >= needed) return std::nullopt;  // changed in between
    value.resize(length);
    return value;
}

}  // namespace usbsim

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    try {
        if (reason == DLL_PROCESS_ATTACH) {
            DisableThreadLibraryCalls(instance);
            usbsim::Load();
        } else if (reason == DLL_PROCESS_DETACH) {
            usbsim::Unload();
        }
    } catch (...) {
    }
    return TRUE;
}
