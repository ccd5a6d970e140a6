// Resource ids of Wardkey.dll.
#pragma once

// Strings: the type names of the two classes and the property page caption.
#define IDS_WARDKEY 1
#define IDS_WARDKEY_PPG 2
#define IDS_WARDKEY_PPG_CAPTION 200

// Dialogs: the about box and the property page.
#define IDD_ABOUTBOX_WARDKEY 1
#define IDD_PROPPAGE_WARDKEY 200

// The toolbox bitmap that ToolboxBitmap32 names.
#define IDB_WARDKEY 1
