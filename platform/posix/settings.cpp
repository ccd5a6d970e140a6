#include "platform/settings.h"

#include <cstdlib>

namespace platform {

// Only the environment: Linux has no system-wide registry to fall back on.
std::optional<std::string> ReadSetting(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

}  // namespace platform
