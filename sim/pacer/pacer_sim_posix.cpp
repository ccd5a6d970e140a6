// The PX library stand-in on POSIX systems: environment, the host program's
// directory, and the state made when the shared object is loaded and dropped
// when it is unloaded.
#include <unistd.h>

#include <cstdlib>

#include "sim/pacer/pacer_sim.h"

namespace pacersim {

std::optional<std::string> EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::string HostProgramDirectory() {
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", &path[0], path.size());
    if (length <= 0 || static_cast<size_t>(length) >= path.size()) return {};
    path.resize(static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace pacersim

namespace {

__attribute__((constructor)) void LibraryLoaded() {
    try {
        pacersim::Load();
    } catch (...) {
    }
}

__attribute__((destructor)) void LibraryUnloaded() { pacersim::Unload(); }

}  // namespace
