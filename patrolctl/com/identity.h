// Wardkey's identity outside the type library: the property page class, the
// ProgIDs, the registry texts and the framework values a container reads.
// The type library (wardkey.idl) holds the control class, the dispatch and
// event interfaces and the library id.
#pragma once

#include <windows.h>

namespace wardkey {

// {319FF9E0-C7E0-4122-BC36-ADF54901E8E4}
constexpr CLSID kPropPageClsid = {0x319ff9e0, 0xc7e0, 0x4122, {0xbc, 0x36, 0xad, 0xf5, 0x49, 0x01, 0xe8, 0xe4}};

// Registry texts (macros so that keys can be spelled by joining literals).
#define WARDKEY_CLSID_TEXT "{B9A36D67-269D-4B5E-86F5-6BA7E96823F1}"
#define WARDKEY_PPG_CLSID_TEXT "{319FF9E0-C7E0-4122-BC36-ADF54901E8E4}"
#define WARDKEY_LIBID_TEXT "{892F9BA2-1E5C-4709-83BD-31BE8CE7239E}"
#define WARDKEY_PROGID "WARDKEY.WardkeyCtrl.1"
#define WARDKEY_PPG_PROGID "WARDKEY.WardkeyPropPage.1"

// OLEMISC_SETCLIENTSITEFIRST | OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_INSIDEOUT
// | OLEMISC_CANTLINKINSIDE | OLEMISC_RECOMPOSEONRESIZE: the container gives
// the site before loading and activates the control in place when shown.
constexpr DWORD kMiscStatus = 0x20191;

// The framework's version stamp, major 1 minor 0, as it is persisted:
// the minor version in the low word.
constexpr DWORD kVersionStamp = MAKELONG(0, 1);
constexpr const char* kVersionText = "1.0";

// The bridge the control drives.
constexpr const wchar_t* kBridgeProgId = L"Tourgate.Tgate";

}  // namespace wardkey
