// Run-time loading of outside libraries by file name, with symbol lookup by name.
#pragma once

#include <memory>
#include <string>

namespace platform {

class DynamicLibrary {
public:
    virtual ~DynamicLibrary() = default;  // unloads the library
    // nullptr when the name does not resolve.
    virtual void* Symbol(const char* name) = 0;
};

class LibraryLoader {
public:
    virtual ~LibraryLoader() = default;
    // nullptr when the library cannot be loaded.
    virtual std::unique_ptr<DynamicLibrary> Load(const std::string& fileName) = 0;
};

}  // namespace platform
