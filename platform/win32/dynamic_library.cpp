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

// Directory, with its trailing separator, of the module this code is linked
// into: the DLL inside whatever host loaded it, or the program. Empty when
// it cannot be told (or the path is too long for LoadLibrary anyway).
std::string LoaderModuleDirectory() {
    HMODULE self = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&LoaderModuleDirectory), &self)) {
        return {};
    }
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(self, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return {};  // failed or cut off
    const std::string file(path, n);
    const size_t separator = file.find_last_of("\\/");
    if (separator == std::string::npos) return {};
    return file.substr(0, separator + 1);
}

}  // namespace

std::unique_ptr<DynamicLibrary> Win32LibraryLoader::Load(const std::string& fileName) {
    if (fileName.empty()) return nullptr;
    HMODULE module = nullptr;
    // The standard search starts in the host program's directory, which for
    // an in-process server is some script host's or browser's; the libraries
    // that ship with us lie beside our own DLL.
    if (fileName.find_first_of("\\/:") == std::string::npos) {
        const std::string dir = LoaderModuleDirectory();
        if (!dir.empty()) {
            // Loaded by full path, the library's own dependencies are looked
            // for in its directory as well.
            module = LoadLibraryExA((dir + fileName).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        }
    }
    if (module == nullptr) module = LoadLibraryA(fileName.c_str());
    if (module == nullptr) return nullptr;
    return std::make_unique<Win32DynamicLibrary>(module);
}

}  // namespace platform
