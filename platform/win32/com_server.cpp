#include "platform/win32/com_server.h"

#include <oleauto.h>

namespace com_server {

HRESULT ClassFactory::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
        *object = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** object) {
    return create_(outer, riid, object);
}

HRESULT ClassFactory::LockServer(BOOL lock) {
    if (lock) {
        InterlockedIncrement(&serverLocks_);
    } else {
        InterlockedDecrement(&serverLocks_);
    }
    return S_OK;
}

HRESULT GetClassObject(std::initializer_list<ServedClass> classes, REFCLSID clsid, REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    for (const ServedClass& served : classes) {
        if (clsid == served.clsid) return served.factory.QueryInterface(riid, object);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

std::string ModulePath(HINSTANCE module) {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    return std::string(path, length);
}

namespace {

HRESULT WriteValue(const RegistryValue& value) {
    HKEY key = nullptr;
    LONG status = RegCreateKeyExA(HKEY_CLASSES_ROOT, value.key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
    if (!value.keyOnly) {
        status = RegSetValueExA(key, value.name.empty() ? nullptr : value.name.c_str(), 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(value.data.c_str()),
                                static_cast<DWORD>(value.data.size() + 1));
    }
    RegCloseKey(key);
    return HRESULT_FROM_WIN32(status);
}

}  // namespace

HRESULT WriteRegistryValues(const std::vector<RegistryValue>& values) {
    for (const RegistryValue& value : values) {
        const HRESULT written = WriteValue(value);
        if (FAILED(written)) return written;
    }
    return S_OK;
}

HRESULT RegisterTypeLibrary(HINSTANCE module) {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(module, path, MAX_PATH);
    ITypeLib* library = nullptr;
    const HRESULT hr = LoadTypeLibEx(path, REGKIND_REGISTER, &library);
    if (library) library->Release();
    return hr;
}

HRESULT Unregister(std::initializer_list<const char*> trees, REFGUID library) {
    for (const char* tree : trees) RegDeleteTreeA(HKEY_CLASSES_ROOT, tree);
    // RegDeleteTree leaves the key itself when it has no subkeys on some systems.
    for (const char* tree : trees) RegDeleteKeyA(HKEY_CLASSES_ROOT, tree);
    UnRegisterTypeLib(library, 1, 0, LANG_NEUTRAL, SYS_WIN32);
    return S_OK;
}

}  // namespace com_server
