// Module bookkeeping shared by the control, its property page and the
// entry points: the module handle, the live-object and lock counts that
// DllCanUnloadNow reads, and the type library inside the module.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>

namespace wardkey {

extern HINSTANCE g_module;
extern LONG g_liveObjects;
extern LONG g_serverLocks;

// Counts one live object of this module for its lifetime.
class ModuleObject {
public:
    ModuleObject() { InterlockedIncrement(&g_liveObjects); }
    ~ModuleObject() { InterlockedDecrement(&g_liveObjects); }
    ModuleObject(const ModuleObject&) = delete;
    ModuleObject& operator=(const ModuleObject&) = delete;
};

// The type information of `guid` in this module's type library (a new
// reference), or null when the library cannot be read.
ITypeInfo* TypeInfoOf(REFGUID guid);

// A string resource of this module, in the ANSI code page.
std::string ResourceString(UINT id);

}  // namespace wardkey
