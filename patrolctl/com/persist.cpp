// Persistence: the control's only persistent datum is the framework's
// version stamp (1.0), four bytes in a stream, "_Version" in a property bag.
#include "patrolctl/com/control.h"
#include "patrolctl/com/identity.h"
#include "wardkey_h.h"

namespace wardkey {

namespace {

const wchar_t kVersionProperty[] = L"_Version";

}  // namespace

HRESULT WardkeyControl::GetClassID(CLSID* clsid) {
    if (clsid == nullptr) return E_POINTER;
    *clsid = CLSID_Wardkey;
    return S_OK;
}

// Nothing the control persists can change after loading.
HRESULT WardkeyControl::IsDirty() { return S_FALSE; }

HRESULT WardkeyControl::InitNew() {
    version_ = kVersionStamp;
    return S_OK;
}

// Stream: the version stamp as a 32-bit little-endian number (00 00 01 00).
HRESULT WardkeyControl::Load(LPSTREAM stream) {
    if (stream == nullptr) return E_POINTER;
    DWORD version = 0;
    ULONG read = 0;
    const HRESULT hr = stream->Read(&version, sizeof version, &read);
    if (FAILED(hr)) return hr;
    if (read != sizeof version) return STG_E_READFAULT;
    version_ = version;
    return S_OK;
}

HRESULT WardkeyControl::Save(LPSTREAM stream, BOOL) {
    if (stream == nullptr) return E_POINTER;
    ULONG written = 0;
    const HRESULT hr = stream->Write(&version_, sizeof version_, &written);
    if (FAILED(hr)) return hr;
    return written == sizeof version_ ? S_OK : STG_E_WRITEFAULT;
}

HRESULT WardkeyControl::GetSizeMax(ULARGE_INTEGER* size) {
    if (size == nullptr) return E_POINTER;
    size->QuadPart = sizeof version_;
    return S_OK;
}

// Property bag: a bag without the stamp (a page's OBJECT tag with no PARAM)
// loads as a new control.
HRESULT WardkeyControl::Load(IPropertyBag* bag, IErrorLog* log) {
    if (bag == nullptr) return E_POINTER;
    VARIANT value;
    VariantInit(&value);
    V_VT(&value) = VT_I4;
    if (SUCCEEDED(bag->Read(kVersionProperty, &value, log)) && V_VT(&value) == VT_I4) {
        version_ = static_cast<DWORD>(V_I4(&value));
    } else {
        version_ = kVersionStamp;
    }
    VariantClear(&value);
    return S_OK;
}

HRESULT WardkeyControl::Save(IPropertyBag* bag, BOOL, BOOL) {
    if (bag == nullptr) return E_POINTER;
    VARIANT value;
    VariantInit(&value);
    V_VT(&value) = VT_I4;
    V_I4(&value) = static_cast<LONG>(version_);
    return bag->Write(kVersionProperty, &value);
}

}  // namespace wardkey
