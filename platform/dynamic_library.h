// Run-time loading of outside libraries by file name, with symbol lookup by name.
//
// Names are Windows file names ("EasyUSB.DLL", "CH375DLL.DLL", "sqlite3.dll"),
// as the core knows its outside libraries. Each backend finds them like this:
//
// Windows: a bare file name (no '\', '/' or ':') is loaded first from the
//   directory of the module that holds the loader: the DLL it is linked into
//   (Tourgate.dll inside a script host or a browser), or the program. The
//   library's own dependencies are then also looked for beside it. If that
//   fails, and for any name with a path, the standard search of LoadLibrary
//   applies.
//
// POSIX: the name is first mapped to a shared-object name:
//   - a name containing '/' is a path and stays as it is;
//   - a name ending in ".dll" (any case) is looked up, ignoring case, in a
//     table of known libraries:
//         easyusb.dll  -> libEasyUSB.so
//         ch375dll.dll -> libCH375DLL.so
//         sqlite3.dll  -> libsqlite3.so.0
//     and otherwise becomes "lib" + its stem + ".so" ("Foo.dll" -> "libFoo.so");
//   - any other name ("libc.so.6") stays as it is.
//   A mapped name without '/' is then tried in the directory of the running
//   executable first (as Windows looks beside the application) and then by
//   the system's own search (LD_LIBRARY_PATH, the cache, the default paths).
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
    // nullptr when the library cannot be loaded (or the name is empty).
    virtual std::unique_ptr<DynamicLibrary> Load(const std::string& fileName) = 0;
};

}  // namespace platform
