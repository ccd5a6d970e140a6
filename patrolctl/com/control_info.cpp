// What the control tells its container about itself: IOleControl (no
// mnemonics, ambient properties ignored), IProvideClassInfo2 (the class and
// its event interface from the type library), ISpecifyPropertyPages.
#include "patrolctl/com/control.h"
#include "patrolctl/com/identity.h"
#include "wardkey_h.h"

namespace wardkey {

HRESULT WardkeyControl::GetControlInfo(CONTROLINFO* info) {
    if (info == nullptr) return E_POINTER;
    info->cb = sizeof *info;
    info->hAccel = nullptr;
    info->cAccel = 0;
    info->dwFlags = 0;
    return S_OK;
}

HRESULT WardkeyControl::OnMnemonic(MSG*) { return E_NOTIMPL; }

HRESULT WardkeyControl::OnAmbientPropertyChange(DISPID) { return S_OK; }

HRESULT WardkeyControl::FreezeEvents(BOOL) { return S_OK; }

HRESULT WardkeyControl::GetClassInfo(ITypeInfo** info) {
    if (info == nullptr) return E_POINTER;
    *info = TypeInfoOf(CLSID_Wardkey);
    return *info ? S_OK : TYPE_E_CANTLOADLIBRARY;
}

HRESULT WardkeyControl::GetGUID(DWORD kind, GUID* guid) {
    if (guid == nullptr) return E_POINTER;
    if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) {
        *guid = GUID_NULL;
        return E_INVALIDARG;
    }
    *guid = DIID__DWardkeyEvents;
    return S_OK;
}

HRESULT WardkeyControl::GetPages(CAUUID* pages) {
    if (pages == nullptr) return E_POINTER;
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (pages->pElems == nullptr) {
        pages->cElems = 0;
        return E_OUTOFMEMORY;
    }
    pages->cElems = 1;
    pages->pElems[0] = kPropPageClsid;
    return S_OK;
}

}  // namespace wardkey
