// The control's property page class: the "General" page, dialog 200, which
// holds only a placeholder text (the control has no properties to set).
#pragma once

#include <windows.h>
#include <objbase.h>

namespace wardkey {

// Creates a page; aggregation is refused.
HRESULT CreatePropertyPage(IUnknown* outer, REFIID riid, void** object);

}  // namespace wardkey
