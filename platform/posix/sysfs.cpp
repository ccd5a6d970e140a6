#include "platform/posix/sysfs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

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

namespace {
// Anything longer is cut, as a 256-byte buffer would cut it.
constexpr size_t kAttributeLimit = 255;

}  // namespace

std::optional<std::string> ReadAttribute(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char buffer[kAttributeLimit];
    size_t length = 0;
    while (length < sizeof(buffer)) {
        const ssize_t n = read(fd, buffer + length, sizeof(buffer) - length);
        if (n <= 0) break;
        length += static_cast<size_t>(n);
    }
    close(fd);
    std::string text(buffer, strnlen(buffer, length));
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    return text;
}

}  // namespace platform
