// The PX library stand-in on Windows: environment, the host program's
// directory, and the state made on process attach and dropped on process
// detach.
#include <windows.h>

#include "sim/pacer/pacer_sim.h"

namespace pacersim {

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

// The program's file, not this DLL's: Watch.log goes beside the host.
std::string HostProgramDirectory() {
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD length = GetModuleFileNameA(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);  // cut short: try a larger buffer
    }
    const size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

}  // namespace pacersim

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    try {
        if (reason == DLL_PROCESS_ATTACH) {
            DisableThreadLibraryCalls(instance);
            pacersim::Load();
        } else if (reason == DLL_PROCESS_DETACH) {
            pacersim::Unload();
        }
    } catch (...) {
    }
    return TRUE;
}
