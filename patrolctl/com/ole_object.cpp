// IOleObject of the control: the client site, the verbs (which activate the
// control in place), the extent and the advise connections.
#include "patrolctl/com/control.h"

#include <olectl.h>

#include "patrolctl/com/identity.h"
#include "patrolctl/com/resource.h"
#include "wardkey_h.h"

namespace wardkey {

void WardkeyControl::ReleaseSite() {
    if (clientSite_) clientSite_->Release();
    clientSite_ = nullptr;
}

HRESULT WardkeyControl::SetClientSite(IOleClientSite* site) {
    if (site == nullptr) InPlaceDeactivate();  // a container leaving without Close
    if (site) site->AddRef();
    ReleaseSite();
    clientSite_ = site;
    return S_OK;
}

HRESULT WardkeyControl::GetClientSite(IOleClientSite** site) {
    if (site == nullptr) return E_POINTER;
    *site = clientSite_;
    if (clientSite_) clientSite_->AddRef();
    return S_OK;
}

HRESULT WardkeyControl::SetHostNames(LPCOLESTR, LPCOLESTR) { return S_OK; }

HRESULT WardkeyControl::Close(DWORD) {
    InPlaceDeactivate();
    if (adviseHolder_) adviseHolder_->SendOnClose();
    return S_OK;
}

HRESULT WardkeyControl::SetMoniker(DWORD, IMoniker*) { return E_NOTIMPL; }

HRESULT WardkeyControl::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
    if (moniker) *moniker = nullptr;
    return E_NOTIMPL;
}

HRESULT WardkeyControl::InitFromData(IDataObject*, BOOL, DWORD) { return E_NOTIMPL; }

HRESULT WardkeyControl::GetClipboardData(DWORD, IDataObject** data) {
    if (data) *data = nullptr;
    return E_NOTIMPL;
}

// Every showing verb activates the control in place; only the primary,
// show and UI-activate verbs give it the focus as well.
HRESULT WardkeyControl::DoVerb(LONG verb, LPMSG, IOleClientSite* activeSite, LONG, HWND parent, LPCRECT) {
    if (clientSite_ == nullptr && activeSite != nullptr) SetClientSite(activeSite);
    switch (verb) {
        case OLEIVERB_PRIMARY:
        case OLEIVERB_SHOW:
        case OLEIVERB_UIACTIVATE:
            return ActivateInPlace(true);
        case OLEIVERB_INPLACEACTIVATE:
            return ActivateInPlace(false);
        case OLEIVERB_HIDE:
            UIDeactivate();
            if (window_) ShowWindow(window_, SW_HIDE);
            return S_OK;
        case OLEIVERB_PROPERTIES:
            return ShowProperties(parent);
        default:
            if (verb < 0) return E_NOTIMPL;
            // An unknown positive verb acts as the primary one.
            const HRESULT hr = ActivateInPlace(true);
            return FAILED(hr) ? hr : OLEOBJ_S_INVALIDVERB;
    }
}

HRESULT WardkeyControl::ShowProperties(HWND parent) {
    IUnknown* self = static_cast<IOleObject*>(this);
    CLSID page = kPropPageClsid;
    wchar_t caption[64];
    LoadStringW(g_module, IDS_WARDKEY, caption, 64);
    return OleCreatePropertyFrame(parent ? parent : OwnerWindow(), 0, 0, caption, 1, &self, 1, &page,
                                  GetUserDefaultLCID(), 0, nullptr);
}

HRESULT WardkeyControl::EnumVerbs(IEnumOLEVERB** verbs) { return OleRegEnumVerbs(CLSID_Wardkey, verbs); }

HRESULT WardkeyControl::Update() { return S_OK; }

HRESULT WardkeyControl::IsUpToDate() { return S_OK; }

HRESULT WardkeyControl::GetUserClassID(CLSID* clsid) {
    if (clsid == nullptr) return E_POINTER;
    *clsid = CLSID_Wardkey;
    return S_OK;
}

HRESULT WardkeyControl::GetUserType(DWORD form, LPOLESTR* name) {
    return OleRegGetUserType(CLSID_Wardkey, form, name);
}

HRESULT WardkeyControl::SetExtent(DWORD aspect, SIZEL* size) {
    if (size == nullptr) return E_POINTER;
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    extent_ = *size;
    return S_OK;
}

HRESULT WardkeyControl::GetExtent(DWORD aspect, SIZEL* size) {
    if (size == nullptr) return E_POINTER;
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    *size = extent_;
    return S_OK;
}

HRESULT WardkeyControl::Advise(IAdviseSink* sink, DWORD* connection) {
    if (adviseHolder_ == nullptr) {
        const HRESULT hr = CreateOleAdviseHolder(&adviseHolder_);
        if (FAILED(hr)) return hr;
    }
    return adviseHolder_->Advise(sink, connection);
}

HRESULT WardkeyControl::Unadvise(DWORD connection) {
    if (adviseHolder_ == nullptr) return OLE_E_NOCONNECTION;
    return adviseHolder_->Unadvise(connection);
}

HRESULT WardkeyControl::EnumAdvise(IEnumSTATDATA** advises) {
    if (advises == nullptr) return E_POINTER;
    *advises = nullptr;
    if (adviseHolder_ == nullptr) return E_FAIL;
    return adviseHolder_->EnumAdvise(advises);
}

HRESULT WardkeyControl::GetMiscStatus(DWORD aspect, DWORD* status) {
    if (status == nullptr) return E_POINTER;
    *status = aspect == DVASPECT_CONTENT ? kMiscStatus : 0;
    return S_OK;
}

HRESULT WardkeyControl::SetColorScheme(LOGPALETTE*) { return E_NOTIMPL; }

}  // namespace wardkey
