/*
 * Keeps small files in a per-user private directory and reads files next to the running
 * executable. PrivateDirectory picks the directory on every call. WritePrivate creates it, and
 * both WritePrivate and ReadPrivate go ahead only when OwnDirectory accepts it. ReadAll closes the
 * descriptor it is given.
 */
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/posix/posix_platform.h"

namespace platform {

namespace {

// A directory of ours: a real directory (not a link), owned by this user,
// that nobody else may enter.
bool OwnDirectory(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return false;
    // lstat does not follow links, so a symlink fails S_ISDIR; any group or other permission bit
    // fails the 077 mask.
    return S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & 077) == 0;
}

std::optional<std::string> ReadAll(int fd) {
    // A failed open passes -1 here, giving nullopt rather than an empty string.
    if (fd < 0) return std::nullopt;
    std::string contents;
    char buffer[4096];
    // A read error (-1) ends the loop just as end of file does, keeping the bytes read so far.
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) contents.append(buffer, static_cast<size_t>(n));
    close(fd);
    return contents;
}

}  // namespace

PosixFiles::PosixFiles(std::string privateDirectory) : privateDirectory_(std::move(privateDirectory)) {}

std::string PosixFiles::PrivateDirectory() {
    // A directory given to the constructor is returned without checks; the callers check it.
    if (!privateDirectory_.empty()) return privateDirectory_;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // The ykt subdirectory itself is checked only later, by the callers.
    if (runtime != nullptr && runtime[0] == '/' && OwnDirectory(runtime)) return std::string(runtime) + "/ykt";
    // For uid 1000 this is /tmp/ykt-1000.
    return "/tmp/ykt-" + std::to_string(getuid());
}

bool PosixFiles::WritePrivate(const std::string& name, const std::string& contents) {
    const std::string directory = PrivateDirectory();
    mkdir(directory.c_str(), 0700);  // may exist already; checked next
    if (!OwnDirectory(directory)) return false;
    const std::string path = directory + "/" + name;
    // O_TRUNC drops older contents; the 0600 mode applies only when the file is created.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        unlink(path.c_str());  // nothing stale may be read back
        return false;
    }
    size_t written = 0;
    while (written < contents.size()) {
        const ssize_t n = write(fd, contents.data() + written, contents.size() - written);
        // A write error or zero progress stops here; the size check below then removes the partial
        // file.
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    close(fd);
    if (written != contents.size()) {
        unlink(path.c_str());
        return false;
    }
    return true;
}

std::optional<std::string> PosixFiles::ReadPrivate(const std::string& name) {
    const std::string directory = PrivateDirectory();
    if (!OwnDirectory(directory)) return std::nullopt;
    return ReadAll(open((directory + "/" + name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
}

std::optional<std::string> PosixFiles::ReadBesideProgram(const std::string& name) {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return std::nullopt;
    std::string directory(path, static_cast<size_t>(n));
    // With no '/', rfind gives npos and npos + 1 wraps to 0, so the name is opened relative to the
    // working directory.
    directory = directory.substr(0, directory.rfind('/') + 1);
    return ReadAll(open((directory + name).c_str(), O_RDONLY | O_CLOEXEC));
}

}  // namespace platform
