// What both in-process COM servers (Tourgate.dll, Wardkey.dll) need around
// their classes: a class factory per class, DllGetClassObject's choice among
// them, and the registration of a table of registry values under
// HKEY_CLASSES_ROOT with its removal. Each server keeps its own module
// handle and counts and passes them in; its entry points stay its own.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace com_server {

// Makes an object of one class; with `outer`, an aggregated one.
using Creator = HRESULT (*)(IUnknown* outer, REFIID riid, void** object);

// The factory of one class, a static object of its module: counting its
// references would keep nothing alive; LockServer counts in the module's
// lock count, which DllCanUnloadNow reads.
class ClassFactory final : public IClassFactory {
public:
    ClassFactory(Creator create, LONG& serverLocks) : create_(create), serverLocks_(serverLocks) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

private:
    Creator create_;
    LONG& serverLocks_;
};

// A class the module serves, and its factory.
struct ServedClass {
    const CLSID& clsid;
    ClassFactory& factory;
};

// DllGetClassObject over the module's classes: the factory of `clsid`, or
// CLASS_E_CLASSNOTAVAILABLE.
HRESULT GetClassObject(std::initializer_list<ServedClass> classes, REFCLSID clsid, REFIID riid, void** object);

// One value the registration writes under HKEY_CLASSES_ROOT.
struct RegistryValue {
    std::string key;
    std::string name;  // empty: the key's default value
    std::string data;  // REG_SZ
    bool keyOnly;      // create the key, set no value
};

// The module's path in the ANSI code page, as InprocServer32 holds it.
std::string ModulePath(HINSTANCE module);
// Writes the values in order; the first failure ends the writing and is
// returned.
HRESULT WriteRegistryValues(const std::vector<RegistryValue>& values);
// Registers the type library inside the module.
HRESULT RegisterTypeLibrary(HINSTANCE module);
// DllUnregisterServer: removes each key with everything below it, and the
// registration of the type library `library` (version 1.0). Removing what
// is not registered is harmless: always S_OK.
HRESULT Unregister(std::initializer_list<const char*> trees, REFGUID library);

}  // namespace com_server
