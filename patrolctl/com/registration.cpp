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
#include "platform/win32/com_server.h"
#include "wardkey_h.h"

using namespace wardkey;

namespace {

#define CONTROL_KEY "CLSID\\" WARDKEY_CLSID_TEXT
#define PPG_KEY "CLSID\\" WARDKEY_PPG_CLSID_TEXT

std::string Text(DWORD value) { return std::to_string(value); }

// The installer package writes the same keys from its own rows
// (cmake/msi/ykt.wxs); tests/wine/run_msi.sh fails until the two agree.
std::vector<com_server::RegistryValue> Registration(const std::string& modulePath) {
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

}  // namespace

extern "C" HRESULT WINAPI DllRegisterServer() {
    const HRESULT hr = com_server::RegisterTypeLibrary(g_module);
    if (FAILED(hr)) return hr;
    return com_server::WriteRegistryValues(Registration(com_server::ModulePath(g_module)));
}

// The keys removed, each with everything below it, and the type library.
extern "C" HRESULT WINAPI DllUnregisterServer() {
    return com_server::Unregister({WARDKEY_PROGID, CONTROL_KEY, WARDKEY_PPG_PROGID, PPG_KEY}, LIBID_WARDKEYLib);
}
