// The COM class Tgate: ITgate (dual, IDispatch served from the type library),
// IObjectSafety and IObjectWithSite (the site lock, site_lock_com.h) over
// the portable bridge object. Plain or aggregated.
#pragma once

#include <windows.h>
#include <objbase.h>

namespace bridge_com {

// Creates an instance; with `outer` only IID_IUnknown may be asked for.
HRESULT CreateTgate(IUnknown* outer, REFIID riid, void** object);

// Module bookkeeping for DllCanUnloadNow.
extern HINSTANCE g_module;
extern LONG g_liveObjects;
extern LONG g_serverLocks;

}  // namespace bridge_com
