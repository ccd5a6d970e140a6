// Wardkey.dll's entry points: the class factories of the control and the
// property page, unloading, and the module's type library.
#include "patrolctl/com/module.h"

#include "patrolctl/com/control.h"
#include "patrolctl/com/identity.h"
#include "patrolctl/com/property_page.h"
#include "wardkey_h.h"

namespace wardkey {

HINSTANCE g_module = nullptr;
LONG g_liveObjects = 0;
LONG g_serverLocks = 0;

namespace {

using Creator = HRESULT (*)(IUnknown* outer, REFIID riid, void** object);

class ClassFactory final : public IClassFactory {
public:
    explicit ClassFactory(Creator create) : create_(create) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The factories are static objects: counting them would keep nothing alive.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        return create_(outer, riid, object);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        if (lock) {
            InterlockedIncrement(&g_serverLocks);
        } else {
            InterlockedDecrement(&g_serverLocks);
        }
        return S_OK;
    }

private:
    Creator create_;
};

ClassFactory g_controlFactory(CreateControl);
ClassFactory g_pageFactory(CreatePropertyPage);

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
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (clsid == CLSID_Wardkey) return g_controlFactory.QueryInterface(riid, object);
    if (clsid == kPropPageClsid) return g_pageFactory.QueryInterface(riid, object);
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" HRESULT WINAPI DllCanUnloadNow() {
    return g_liveObjects == 0 && g_serverLocks == 0 ? S_OK : S_FALSE;
}
