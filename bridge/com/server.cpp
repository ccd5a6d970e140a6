// Tourgate.dll's entry points: the class factory, unloading, and the
// registration of the class, its ProgIDs and the type library.
#include <windows.h>
#include <oleauto.h>

#include <string>
#include <vector>

#include "bridge/com/tgate_com.h"
#include "platform/win32/com_server.h"
#include "tourgate_h.h"

using bridge_com::g_liveObjects;
using bridge_com::g_module;
using bridge_com::g_serverLocks;

namespace {

com_server::ClassFactory g_factory(bridge_com::CreateTgate, g_serverLocks);

// Identity values, as registry texts (macros so that keys can be spelled by
// joining literals).
#define TGATE_CLSID "{975A13B7-BE4C-4D7E-AE75-F9ED341D8774}"
#define TOURGATE_LIBID "{329588C6-3DD6-49BF-89AB-21C0885570F5}"
#define CLASS_KEY "CLSID\\" TGATE_CLSID

// The installer package writes the same keys from its own rows
// (cmake/msi/ykt.wxs); tests/wine/run_msi.sh fails until the two agree.
std::vector<com_server::RegistryValue> Registration(const std::string& modulePath) {
    return {
        {"Tourgate.Tgate.1", "", "Tgate Class", false},
        {"Tourgate.Tgate.1\\CLSID", "", TGATE_CLSID, false},
        {"Tourgate.Tgate", "", "Tgate Class", false},
        {"Tourgate.Tgate\\CLSID", "", TGATE_CLSID, false},
        {"Tourgate.Tgate\\CurVer", "", "Tourgate.Tgate.1", false},
        {CLASS_KEY, "", "Tgate Class", false},
        {CLASS_KEY "\\ProgID", "", "Tourgate.Tgate.1", false},
        {CLASS_KEY "\\VersionIndependentProgID", "", "Tourgate.Tgate", false},
        {CLASS_KEY "\\Programmable", "", "", true},
        {CLASS_KEY "\\InprocServer32", "", modulePath, false},
        {CLASS_KEY "\\InprocServer32", "ThreadingModel", "Apartment", false},
        {CLASS_KEY "\\TypeLib", "", TOURGATE_LIBID, false},
    };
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
    return com_server::GetClassObject({{CLSID_Tgate, g_factory}}, clsid, riid, object);
}

extern "C" HRESULT WINAPI DllCanUnloadNow() {
    return g_liveObjects == 0 && g_serverLocks == 0 ? S_OK : S_FALSE;
}

extern "C" HRESULT WINAPI DllRegisterServer() {
    const HRESULT hr = com_server::WriteRegistryValues(Registration(com_server::ModulePath(g_module)));
    if (FAILED(hr)) return hr;
    return com_server::RegisterTypeLibrary(g_module);
}

// The keys removed, each with everything below it, and the type library.
extern "C" HRESULT WINAPI DllUnregisterServer() {
    return com_server::Unregister({"Tourgate.Tgate.1", "Tourgate.Tgate", CLASS_KEY}, LIBID_TOURGATELib);
}
