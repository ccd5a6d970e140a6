#include "platform/posix/sysfs.h"

#include <unistd.h>

namespace platform {

std::string LinkTargetBasename(const std::string& link) {
    char target[4096];
    const ssize_t n = readlink(link.c_str(), target, sizeof(target) - 1);
    if (n <= 0) return {};
    std::string text(target, static_cast<size_t>(n));
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    const size_t slash = text.rfind('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

}  // namespace platform
