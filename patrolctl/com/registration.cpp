// DllRegisterServer and DllUnregisterServer: the type library, the control
// class with the keys an ActiveX container looks for, and the property page
// class. The type names come from the string resources.
#include <windows.h>
#include <oleauto.h>

#include <string>
#include <vector>

#include "patrolctl/com/identity.h"
#include "patrolctl/com/module.h"
#include "patrolctl/com/resource.h"
#include "wardkey_h.h"

using namespace wardkey;

namespace {

#define CONTROL_KEY "CLSID\\" WARDKEY_CLSID_TEXT
#define PPG_KEY "CLSID\\" WARDKEY_PPG_CLSID_TEXT

struct RegistryValue {
    std::string key;   // under HKEY_CLASSES_ROOT
    std::string name;  // empty: the key's default value
    std::string data;
    bool keyOnly;      // create the key, set no value
};

std::string Text(DWORD value) { return std::to_string(value); }

std::vector<RegistryValue> Registration(const std::string& modulePath) {
    const std::string controlName = ResourceString(IDS_WARDKEY);
    const std::string pageName = ResourceString(IDS_WARDKEY_PPG);
    return {
        {WARDKEY_PROGID, "", controlName, false},
        {WARDKEY_PROGID "\\CLSID", "", WARDKEY_CLSID_TEXT, false},
        {CONTROL_KEY, "", controlName, false},
        {CONTROL_KEY "\\Control", "", "", true},
        {CONTROL_KEY "\\InprocServer32", "", modulePath, false},
        {CONTROL_KEY "\\InprocServer32", "ThreadingModel", "Apartment", false},
        {CONTROL_KEY "\\ProgID", "", WARDKEY_PROGID, false},
        {CONTROL_KEY "\\ToolboxBitmap32", "", modulePath + ", " + Text(IDB_WARDKEY), false},
        // Containers read the status of an aspect from its subkey ("1" is
        // DVASPECT_CONTENT) and fall back to the default value.
        {CONTROL_KEY "\\MiscStatus", "", "0", false},
        {CONTROL_KEY "\\MiscStatus\\1", "", Text(kMiscStatus), false},
        {CONTROL_KEY "\\TypeLib", "", WARDKEY_LIBID_TEXT, false},
        {CONTROL_KEY "\\Version", "", kVersionText, false},
        {WARDKEY_PPG_PROGID, "", pageName, false},
        {WARDKEY_PPG_PROGID "\\CLSID", "", WARDKEY_PPG_CLSID_TEXT, false},
        {PPG_KEY, "", pageName, false},
        {PPG_KEY "\\InprocServer32", "", modulePath, false},
        {PPG_KEY "\\InprocServer32", "ThreadingModel", "Apartment", false},
        {PPG_KEY "\\ProgID", "", WARDKEY_PPG_PROGID, false},
    };
}

// The keys DllUnregisterServer removes, each with everything below it.
const char* const kRegisteredTrees[] = {WARDKEY_PROGID, CONTROL_KEY, WARDKEY_PPG_PROGID, PPG_KEY};

std::string ModulePath() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(g_module, path, MAX_PATH);
    return std::string(path, length);
}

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

HRESULT RegisterTypeLibrary() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(g_module, path, MAX_PATH);
    ITypeLib* library = nullptr;
    const HRESULT hr = LoadTypeLibEx(path, REGKIND_REGISTER, &library);
    if (library) library->Release();
    return hr;
}

}  // namespace

extern "C" HRESULT WINAPI DllRegisterServer() {
    const HRESULT hr = RegisterTypeLibrary();
    if (FAILED(hr)) return hr;
    for (const RegistryValue& value : Registration(ModulePath())) {
        const HRESULT written = WriteValue(value);
        if (FAILED(written)) return written;
    }
    return S_OK;
}

extern "C" HRESULT WINAPI DllUnregisterServer() {
    for (const char* tree : kRegisteredTrees) RegDeleteTreeA(HKEY_CLASSES_ROOT, tree);
    // RegDeleteTree leaves the key itself when it has no subkeys on some systems.
    for (const char* tree : kRegisteredTrees) RegDeleteKeyA(HKEY_CLASSES_ROOT, tree);
    // Unregistering what is not registered is harmless.
    UnRegisterTypeLib(LIBID_WARDKEYLib, 1, 0, LANG_NEUTRAL, SYS_WIN32);
    return S_OK;
}
