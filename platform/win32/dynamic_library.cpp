#include <windows.h>

#include "platform/win32/win32_platform.h"

namespace platform {
namespace {

class Win32DynamicLibrary : public DynamicLibrary {
public:
    explicit Win32DynamicLibrary(HMODULE module) : module_(module) {}
    ~Win32DynamicLibrary() override { FreeLibrary(module_); }

    Win32DynamicLibrary(const Win32DynamicLibrary&) = delete;
    Win32DynamicLibrary& operator=(const Win32DynamicLibrary&) = delete;

    void* Symbol(const char* name) override {
        if (name == nullptr) return nullptr;
        // FARPROC is a function pointer; callers cast it back to the real signature.
        return reinterpret_cast<void*>(GetProcAddress(module_, name));
    }

private:
    HMODULE module_;
};

}  // namespace

std::unique_ptr<DynamicLibrary> Win32LibraryLoader::Load(const std::string& fileName) {
    HMODULE module = LoadLibraryA(fileName.c_str());
    if (module == nullptr) return nullptr;
    return std::make_unique<Win32DynamicLibrary>(module);
}

}  // namespace platform
