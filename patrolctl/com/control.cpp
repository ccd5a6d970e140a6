// The control's creation, identity and lifetime.
#include "patrolctl/com/control.h"

#include <new>

#include "patrolctl/com/identity.h"
#include "wardkey_h.h"

namespace wardkey {

namespace {

// A new control is 100 x 50 pixels of the screen, kept in HIMETRIC.
constexpr int kInitialWidthPixels = 100;
constexpr int kInitialHeightPixels = 50;
constexpr int kHimetricPerInch = 2540;

SIZEL InitialExtent() {
    HDC screen = GetDC(nullptr);
    const int dpiX = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
    const int dpiY = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    return SIZEL{MulDiv(kInitialWidthPixels, kHimetricPerInch, dpiX),
                 MulDiv(kInitialHeightPixels, kHimetricPerInch, dpiY)};
}

}  // namespace

WardkeyControl::WardkeyControl(IUnknown* outer)
    : inner_(this),
      outer_(outer ? outer : &inner_),
      bridge_(ItgateBridge::Create()),
      methods_(bridge_.get()),
      events_(this, DIID__DWardkeyEvents),
      extent_(InitialExtent()),
      version_(kVersionStamp) {}

WardkeyControl::~WardkeyControl() {
    InPlaceDeactivate();
    ReleaseSite();
    if (adviseHolder_) adviseHolder_->Release();
    if (viewSink_) viewSink_->Release();
}

HRESULT WardkeyControl::InnerUnknown::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    WardkeyControl* c = self_;
    if (riid == IID_IUnknown) {
        *object = static_cast<IUnknown*>(this);
    } else if (riid == IID_IDispatch || riid == DIID__DWardkey) {
        *object = static_cast<IDispatch*>(c);
    } else if (riid == IID_IOleObject) {
        *object = static_cast<IOleObject*>(c);
    } else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceObject) {
        *object = static_cast<IOleInPlaceObject*>(c);
    } else if (riid == IID_IOleInPlaceActiveObject) {
        *object = static_cast<IOleInPlaceActiveObject*>(c);
    } else if (riid == IID_IOleControl) {
        *object = static_cast<IOleControl*>(c);
    } else if (riid == IID_IViewObject || riid == IID_IViewObject2) {
        *object = static_cast<IViewObject2*>(c);
    } else if (riid == IID_IPersist || riid == IID_IPersistStreamInit) {
        *object = static_cast<IPersistStreamInit*>(c);
    } else if (riid == IID_IPersistPropertyBag) {
        *object = static_cast<IPersistPropertyBag*>(c);
    } else if (riid == IID_IProvideClassInfo || riid == IID_IProvideClassInfo2) {
        *object = static_cast<IProvideClassInfo2*>(c);
    } else if (riid == IID_IConnectionPointContainer) {
        *object = static_cast<IConnectionPointContainer*>(c);
    } else if (riid == IID_ISpecifyPropertyPages) {
        *object = static_cast<ISpecifyPropertyPages*>(c);
    } else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    static_cast<IUnknown*>(*object)->AddRef();
    return S_OK;
}

ULONG WardkeyControl::InnerUnknown::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&count_)); }

ULONG WardkeyControl::InnerUnknown::Release() {
    const LONG left = InterlockedDecrement(&count_);
    if (left == 0) {
        count_ = 1;  // guards against a release from inside the destructor
        delete self_;
    }
    return static_cast<ULONG>(left);
}

HRESULT CreateControl(IUnknown* outer, REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    WardkeyControl* created = nullptr;
    try {
        created = new WardkeyControl(outer);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    IUnknown* inner = created->Inner();
    inner->AddRef();
    const HRESULT hr = inner->QueryInterface(riid, object);
    inner->Release();  // deletes the control when the interface was refused
    return hr;
}

}  // namespace wardkey
