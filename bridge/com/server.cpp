// Tourgate.dll's entry points: the class factory, unloading, and the
// registration of the class, its ProgIDs and the type library.
#include <windows.h>
#include <oleauto.h>

#include <string>

#include "bridge/com/tgate_com.h"
#include "tourgate_h.h"

using bridge_com::g_liveObjects;
using bridge_com::g_module;
using bridge_com::g_serverLocks;

namespace {

class ClassFactory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The factory is a static object: counting it would keep nothing alive.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        return bridge_com::CreateTgate(outer, riid, object);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        if (lock) {
            InterlockedIncrement(&g_serverLocks);
        } else {
            InterlockedDecrement(&g_serverLocks);
        }
        return S_OK;
    }
};

ClassFactory g_factory;

// Identity values, as registry texts (macros so that keys can be spelled by
// joining literals).
#define TGATE_CLSID "{975A13B7-BE4C-4D7E-AE75-F9ED341D8774}"
#define TOURGATE_LIBID "{329588C6-3DD6-49BF-89AB-21C0885570F5}"
#define CLASS_KEY "CLSID\\" TGATE_CLSID

constexpr const char* kClassKey = CLASS_KEY;
constexpr const char* kModulePath = nullptr;  // marks the value that is this module's path

struct RegistryValue {
    const char* key;    // under HKEY_CLASSES_ROOT
    const char* name;   // nullptr: the key's default value
    const char* data;   // kModulePath: this module's path
    bool keyOnly;       // create the key, set no value
};

const RegistryValue kRegistration[] = {
    {"Tourgate.Tgate.1", nullptr, "Tgate Class", false},
    {"Tourgate.Tgate.1\\CLSID", nullptr, TGATE_CLSID, false},
    {"Tourgate.Tgate", nullptr, "Tgate Class", false},
    {"Tourgate.Tgate\\CLSID", nullptr, TGATE_CLSID, false},
    {"Tourgate.Tgate\\CurVer", nullptr, "Tourgate.Tgate.1", false},
    {kClassKey, nullptr, "Tgate Class", false},
    {CLASS_KEY "\\ProgID", nullptr, "Tourgate.Tgate.1", false},
    {CLASS_KEY "\\VersionIndependentProgID", nullptr, "Tourgate.Tgate", false},
    {CLASS_KEY "\\Programmable", nullptr, "", true},
    {CLASS_KEY "\\InprocServer32", nullptr, kModulePath, false},
    {CLASS_KEY "\\InprocServer32", "ThreadingModel", "Apartment", false},
    {CLASS_KEY "\\TypeLib", nullptr, TOURGATE_LIBID, false},
};

// The keys DllUnregisterServer removes, each with everything below it.
const char* const kRegisteredTrees[] = {"Tourgate.Tgate.1", "Tourgate.Tgate", kClassKey};

std::string ModulePath() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(g_module, path, MAX_PATH);
    return std::string(path, length);
}

HRESULT WriteValue(const RegistryValue& value, const std::string& modulePath) {
    HKEY key = nullptr;
    LONG status = RegCreateKeyExA(HKEY_CLASSES_ROOT, value.key, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
    if (!value.keyOnly) {
        const std::string data = value.data == kModulePath ? modulePath : std::string(value.data);
        status = RegSetValueExA(key, value.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                static_cast<DWORD>(data.size() + 1));
    }
    RegCloseKey(key);
    return HRESULT_FROM_WIN32(status);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (clsid != CLSID_Tgate) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(riid, object);
}

extern "C" HRESULT WINAPI DllCanUnloadNow() {
    return g_liveObjects == 0 && g_serverLocks == 0 ? S_OK : S_FALSE;
}

extern "C" HRESULT WINAPI DllRegisterServer() {
    const std::string modulePath = ModulePath();
    for (const RegistryValue& value : kRegistration) {
        const HRESULT hr = WriteValue(value, modulePath);
        if (FAILED(hr)) return hr;
    }
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(g_module, path, MAX_PATH);
    ITypeLib* library = nullptr;
    const HRESULT hr = LoadTypeLibEx(path, REGKIND_REGISTER, &library);
    if (library) library->Release();
    return hr;
}

extern "C" HRESULT WINAPI DllUnregisterServer() {
    for (const char* tree : kRegisteredTrees) RegDeleteTreeA(HKEY_CLASSES_ROOT, tree);
    // RegDeleteTree leaves the key itself when it has no subkeys on some systems.
    for (const char* tree : kRegisteredTrees) RegDeleteKeyA(HKEY_CLASSES_ROOT, tree);
    // Unregistering what is not registered is harmless.
    UnRegisterTypeLib(LIBID_TOURGATELib, 1, 0, LANG_NEUTRAL, SYS_WIN32);
    return S_OK;
}
