// Loading and unloading of a stand-in library on POSIX systems: the state is
// made when the shared object is loaded and dropped when it is unloaded.
#include <cstdlib>

#include "sim/usb/usb_sim.h"

namespace usbsim {

std::optional<std::string> EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

}  // namespace usbsim

namespace {

__attribute__((constructor)) void LibraryLoaded() {
    try {
        usbsim::Load();
    } catch (...) {
    }
}

__attribute__((destructor)) void LibraryUnloaded() { usbsim::Unload(); }

}  // namespace
