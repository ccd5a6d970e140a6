#include <dlfcn.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>

#include "platform/posix/posix_platform.h"

namespace platform {
namespace {

// Outside libraries whose shared objects are not simply "lib" + stem + ".so".
// Keys are lower case.
struct LibraryName {
    const char* windowsName;
    const char* sharedObject;
};
const LibraryName kKnownLibraries[] = {
    {"easyusb.dll", "libEasyUSB.so"},
    {"ch375dll.dll", "libCH375DLL.so"},
    {"sqlite3.dll", "libsqlite3.so.0"},  // the runtime package ships no unversioned name
};

std::string ToLower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Directory of the running program, without a trailing '/'; empty when unknown.
std::string ExecutableDirectory() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path));
    if (n <= 0 || static_cast<size_t>(n) >= sizeof(path)) return {};  // failed or cut off
    const std::string exe(path, static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return {};
    return exe.substr(0, slash);
}

void* Open(const std::string& path) {
    // Resolve everything now so a missing dependency fails here, not at the
    // first call; keep the library's symbols out of the global namespace.
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

class PosixDynamicLibrary : public DynamicLibrary {
public:
    explicit PosixDynamicLibrary(void* handle) : handle_(handle) {}
    ~PosixDynamicLibrary() override { dlclose(handle_); }

    PosixDynamicLibrary(const PosixDynamicLibrary&) = delete;
    PosixDynamicLibrary& operator=(const PosixDynamicLibrary&) = delete;

    void* Symbol(const char* name) override {
        if (name == nullptr) return nullptr;
        return dlsym(handle_, name);
    }

private:
    void* handle_;
};

}  // namespace

std::string PosixLibraryFileName(const std::string& windowsName) {
    static const std::string kSuffix = ".dll";
    if (windowsName.find('/') != std::string::npos) return windowsName;
    if (windowsName.size() <= kSuffix.size()) return windowsName;
    const std::string lower = ToLower(windowsName);
    if (lower.compare(lower.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) return windowsName;
    for (const LibraryName& known : kKnownLibraries) {
        if (lower == known.windowsName) return known.sharedObject;
    }
    return "lib" + windowsName.substr(0, windowsName.size() - kSuffix.size()) + ".so";
}

std::unique_ptr<DynamicLibrary> PosixLibraryLoader::Load(const std::string& fileName) {
    // dlopen("") would hand back the program itself.
    if (fileName.empty()) return nullptr;
    const std::string name = PosixLibraryFileName(fileName);
    void* handle = nullptr;
    if (name.find('/') == std::string::npos) {
        const std::string dir = ExecutableDirectory();
        if (!dir.empty()) handle = Open(dir + "/" + name);
    }
    if (handle == nullptr) handle = Open(name);
    if (handle == nullptr) return nullptr;
    return std::make_unique<PosixDynamicLibrary>(handle);
}

}  // namespace platform
