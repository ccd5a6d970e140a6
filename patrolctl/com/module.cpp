// Wardkey.dll's entry points: the class factories of the control and the
// property page, unloading, and the module's type library.
#include "patrolctl/com/module.h"

#include "patrolctl/com/control.h"
#include "patrolctl/com/identity.h"
#include "patrolctl/com/property_page.h"
#include "platform/win32/com_server.h"
#include "wardkey_h.h"

namespace wardkey {

HINSTANCE g_module = nullptr;
LONG g_liveObjects = 0;
LONG g_serverLocks = 0;

namespace {

com_server::ClassFactory g_controlFactory(CreateControl, g_serverLocks);
com_server::ClassFactory g_pageFactory(CreatePropertyPage, g_serverLocks);

ITypeLib* ModuleTypeLibrary() {
    static ITypeLib* library = [] {
        wchar_t path[MAX_PATH];
        ITypeLib* loaded = nullptr;
        if (GetModuleFileNameW(g_module, path, MAX_PATH) == 0) return loaded;
        if (FAILED(LoadTypeLibEx(path, REGKIND_NONE, &loaded))) loaded = nullptr;
        return loaded;
    }();
    return library;
}

}  // namespace

ITypeInfo* TypeInfoOf(REFGUID guid) {
    ITypeLib* library = ModuleTypeLibrary();
    ITypeInfo* info = nullptr;
    if (library == nullptr || FAILED(library->GetTypeInfoOfGuid(guid, &info))) return nullptr;
    return info;
}

std::string ResourceString(UINT id) {
    char text[256];
    const int length = LoadStringA(g_module, id, text, sizeof text);
    return std::string(text, static_cast<size_t>(length > 0 ? length : 0));
}

}  // namespace wardkey

using namespace wardkey;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        UnregisterControlWindowClass();
    }
    return TRUE;
}

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    return com_server::GetClassObject({{CLSID_Wardkey, g_controlFactory}, {kPropPageClsid, g_pageFactory}}, clsid,
                                      riid, object);
}

extern "C" HRESULT WINAPI DllCanUnloadNow() {
    return g_liveObjects == 0 && g_serverLocks == 0 ? S_OK : S_FALSE;
}
