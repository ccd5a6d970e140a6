#include <dlfcn.h>

#include "platform/posix/posix_platform.h"

namespace platform {
namespace {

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

std::unique_ptr<DynamicLibrary> PosixLibraryLoader::Load(const std::string& fileName) {
    // Resolve everything now so a missing dependency fails here, not at the
    // first call; keep the library's symbols out of the global namespace.
    void* handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    return std::make_unique<PosixDynamicLibrary>(handle);
}

}  // namespace platform
