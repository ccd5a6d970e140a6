// A small ActiveX container for the registered Wardkey.dll: it creates the
// control, gives it a site, activates it in place in a window, has it draw
// into a bitmap, saves and reloads it, reads its type information and its
// connection point, opens its property page and about box, and calls its
// methods through IDispatch.
//
//   wardkey_container.exe              Tourgate registered: everything, and
//                                      a failing bridge turned script error
//   wardkey_container.exe unregistered Tourgate not registered: the methods
//                                      answer -1 and the host goes on
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>
#include <oleauto.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/wine/check.h"
#include "tests/wine/wardkey_fake_tgate.h"

namespace {

using wardkey_test::Narrow;

// The identity as the control's documentation gives it, independent of the
// control's own headers.
const CLSID kControl = {0xB9A36D67, 0x269D, 0x4B5E, {0x86, 0xF5, 0x6B, 0xA7, 0xE9, 0x68, 0x23, 0xF1}};
const CLSID kPage = {0x319FF9E0, 0xC7E0, 0x4122, {0xBC, 0x36, 0xAD, 0xF5, 0x49, 0x01, 0xE8, 0xE4}};
const GUID kLibrary = {0x892F9BA2, 0x1E5C, 0x4709, {0x83, 0xBD, 0x31, 0xBE, 0x8C, 0xE7, 0x23, 0x9E}};
const IID kDispatch = {0x788F320E, 0xEEEE, 0x4899, {0x91, 0x5F, 0x7E, 0xFB, 0x3E, 0x9C, 0x37, 0xE2}};
const IID kEvents = {0x69431F6E, 0x74FC, 0x4CD5, {0xB5, 0x18, 0x4B, 0xED, 0x03, 0x19, 0x4F, 0xB2}};
constexpr DWORD kMiscStatus = 0x20191;

template <class T>
T* Query(IUnknown* object, REFIID riid) {
    T* out = nullptr;
    if (object == nullptr || FAILED(object->QueryInterface(riid, reinterpret_cast<void**>(&out)))) return nullptr;
    return out;
}

bool SameObject(IUnknown* a, IUnknown* b) {
    IUnknown* x = Query<IUnknown>(a, IID_IUnknown);
    IUnknown* y = Query<IUnknown>(b, IID_IUnknown);
    const bool same = x != nullptr && x == y;
    if (x) x->Release();
    if (y) y->Release();
    return same;
}

IOleObject* CreateControl() {
    IOleObject* control = nullptr;
    CoCreateInstance(kControl, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject, reinterpret_cast<void**>(&control));
    return control;
}

// ---------------------------------------------------------------------------
// The container's side: a window, a client site that allows in-place
// activation, and a frame that records the active object.

class Site final : public IOleClientSite, public IOleInPlaceSite, public IOleInPlaceFrame {
public:
    HWND window = nullptr;
    RECT position = {20, 10, 180, 90};
    int inPlaceActivations = 0, inPlaceDeactivations = 0, uiActivations = 0, uiDeactivations = 0;
    IOleInPlaceActiveObject* activeObject = nullptr;
    LONG refs = 1;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IUnknown || riid == IID_IOleClientSite) {
            *object = static_cast<IOleClientSite*>(this);
        } else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceSite) {
            *object = static_cast<IOleInPlaceSite*>(this);
        } else if (riid == IID_IOleInPlaceUIWindow || riid == IID_IOleInPlaceFrame) {
            *object = static_cast<IOleInPlaceFrame*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }  // lives on the stack

    // IOleClientSite
    HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** moniker) override {
        *moniker = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** container) override {
        *container = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* out) override {
        *out = window;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceSite
    HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override {
        ++inPlaceActivations;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnUIActivate() override {
        ++uiActivations;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                               LPRECT pos, LPRECT clip, LPOLEINPLACEFRAMEINFO info) override {
        *frame = this;
        AddRef();
        *document = nullptr;
        *pos = position;
        *clip = position;
        info->fMDIApp = FALSE;
        info->hwndFrame = window;
        info->haccel = nullptr;
        info->cAccelEntries = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) override {
        ++uiDeactivations;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override {
        ++inPlaceDeactivations;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT) override { return S_OK; }

    // IOleInPlaceUIWindow, IOleInPlaceFrame
    HRESULT STDMETHODCALLTYPE GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
    HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
    HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR) override {
        if (object) object->AddRef();
        if (activeObject) activeObject->Release();
        activeObject = object;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }
};

HWND CreateHostWindow() {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"WardkeyTestHost";
    RegisterClassW(&windowClass);
    return CreateWindowExW(0, L"WardkeyTestHost", L"Wardkey host", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0,
                           400, 300, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

RECT ChildRect(HWND child) {
    RECT rect = {};
    GetWindowRect(child, &rect);
    MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// ---------------------------------------------------------------------------
// Registration as a container reads it, and the OLE object's own answers.

void CheckIdentity(IOleObject* control) {
    CLSID clsid = {};
    CHECK(SUCCEEDED(CLSIDFromProgID(L"WARDKEY.WardkeyCtrl.1", &clsid)) && IsEqualGUID(clsid, kControl));
    CHECK(SUCCEEDED(CLSIDFromProgID(L"WARDKEY.WardkeyPropPage.1", &clsid)) && IsEqualGUID(clsid, kPage));
    CHECK(FAILED(CLSIDFromProgID(L"WARDKEY.WardkeyCtrl", &clsid)));  // no version-independent ProgID

    DWORD status = 0;
    CHECK(control->GetMiscStatus(DVASPECT_CONTENT, &status) == S_OK && status == kMiscStatus);
    status = 0;
    CHECK(SUCCEEDED(OleRegGetMiscStatus(kControl, DVASPECT_CONTENT, &status)) && status == kMiscStatus);
    CHECK(SUCCEEDED(control->GetUserClassID(&clsid)) && IsEqualGUID(clsid, kControl));
    LPOLESTR name = nullptr;
    CHECK(SUCCEEDED(control->GetUserType(USERCLASSTYPE_FULL, &name)) && Narrow(name) == "Wardkey Control");
    CoTaskMemFree(name);

    // The toolbox bitmap as a container finds it: "path, resource id".
    wchar_t value[MAX_PATH + 16] = {};
    LONG size = sizeof value;
    CHECK(RegQueryValueW(HKEY_CLASSES_ROOT, L"CLSID\\{B9A36D67-269D-4B5E-86F5-6BA7E96823F1}\\ToolboxBitmap32", value,
                         &size) == ERROR_SUCCESS);
    std::wstring toolbox(value);
    const size_t comma = toolbox.rfind(L',');
    CHECK(comma != std::wstring::npos);
    if (comma != std::wstring::npos) {
        HMODULE module = LoadLibraryW(toolbox.substr(0, comma).c_str());
        const int id = _wtoi(toolbox.c_str() + comma + 1);
        HBITMAP bitmap = static_cast<HBITMAP>(LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, 0));
        BITMAP info = {};
        CHECK(bitmap && GetObjectW(bitmap, sizeof info, &info) && info.bmWidth == 16 && info.bmHeight == 15);
        if (bitmap) DeleteObject(bitmap);
        if (module) FreeLibrary(module);
    }

    IOleControl* oleControl = Query<IOleControl>(control, IID_IOleControl);
    CHECK(oleControl != nullptr);
    if (oleControl) {
        CONTROLINFO info = {};
        info.cb = sizeof info;
        CHECK(oleControl->GetControlInfo(&info) == S_OK && info.cAccel == 0);
        oleControl->Release();
    }
}

// Only IUnknown may be asked for with an outer object; the control then
// answers its interfaces through the inner unknown.
void CheckAggregation() {
    struct Outer : IUnknown {
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
            if (riid == IID_IUnknown) {
                *object = this;
                return S_OK;
            }
            return inner ? inner->QueryInterface(riid, object) : E_NOINTERFACE;
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
        ULONG STDMETHODCALLTYPE Release() override { return 1; }
        IUnknown* inner = nullptr;
    } outer;
    IUnknown* inner = nullptr;
    CHECK(SUCCEEDED(CoCreateInstance(kControl, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void**>(&inner))));
    if (inner == nullptr) return;
    outer.inner = inner;
    IViewObject2* view = Query<IViewObject2>(inner, IID_IViewObject2);
    CHECK(view != nullptr);
    if (view) {
        IUnknown* identity = Query<IUnknown>(view, IID_IUnknown);
        CHECK(identity == &outer);
        view->Release();
    }
    CHECK(inner->Release() == 0);
    IOleObject* refused = nullptr;
    CHECK(CoCreateInstance(kControl, &outer, CLSCTX_INPROC_SERVER, IID_IOleObject,
                           reinterpret_cast<void**>(&refused)) == CLASS_E_NOAGGREGATION);
}

// ---------------------------------------------------------------------------
// In-place activation in the host window.

void CheckInPlace(IOleObject* control, Site& site) {
    CHECK(control->SetClientSite(&site) == S_OK);
    CHECK(control->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site, 0, site.window, &site.position) == S_OK);
    CHECK(site.inPlaceActivations == 1 && site.uiActivations == 0);

    IOleInPlaceObject* inPlace = Query<IOleInPlaceObject>(control, IID_IOleInPlaceObject);
    CHECK(inPlace != nullptr);
    if (inPlace == nullptr) return;
    HWND child = nullptr;
    CHECK(inPlace->GetWindow(&child) == S_OK && IsWindow(child));
    CHECK(GetParent(child) == site.window);
    CHECK(SameRect(ChildRect(child), site.position));
    CHECK(IsWindowVisible(child));

    CHECK(control->DoVerb(OLEIVERB_UIACTIVATE, nullptr, &site, 0, site.window, &site.position) == S_OK);
    CHECK(site.uiActivations == 1 && site.inPlaceActivations == 1);
    CHECK(site.activeObject != nullptr && SameObject(site.activeObject, control));

    const RECT moved = {40, 30, 140, 80};
    CHECK(inPlace->SetObjectRects(&moved, &moved) == S_OK);
    CHECK(SameRect(ChildRect(child), moved));

    CHECK(inPlace->UIDeactivate() == S_OK);
    CHECK(site.uiDeactivations == 1 && site.activeObject == nullptr);
    CHECK(inPlace->InPlaceDeactivate() == S_OK);
    CHECK(site.inPlaceDeactivations == 1 && !IsWindow(child));
    HWND none = nullptr;
    CHECK(inPlace->GetWindow(&none) == E_FAIL && none == nullptr);
    inPlace->Release();

    // Shown again as a page shows it: activated and given the focus.
    CHECK(control->DoVerb(OLEIVERB_SHOW, nullptr, &site, 0, site.window, &site.position) == S_OK);
    CHECK(site.inPlaceActivations == 2 && site.uiActivations == 2);
    CHECK(control->Close(OLECLOSE_NOSAVE) == S_OK);
    CHECK(site.inPlaceDeactivations == 2 && site.uiDeactivations == 2 && site.activeObject == nullptr);
}

// ---------------------------------------------------------------------------
// Drawing into a bitmap through IViewObject.

constexpr int kBitmapWidth = 60;
constexpr int kBitmapHeight = 40;
constexpr DWORD kRed = 0xFF0000, kWhite = 0xFFFFFF, kBlack = 0x000000;

struct Canvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    DWORD* pixels = nullptr;

    Canvas() {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = kBitmapWidth;
        info.bmiHeader.biHeight = -kBitmapHeight;  // top-down rows
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc = CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        pixels = static_cast<DWORD*>(bits);
        previous = SelectObject(dc, bitmap);
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        const RECT all = {0, 0, kBitmapWidth, kBitmapHeight};
        FillRect(dc, &all, red);
        DeleteObject(red);
    }
    ~Canvas() {
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    DWORD At(int x, int y) {
        GdiFlush();
        return pixels[y * kBitmapWidth + x] & 0xFFFFFF;
    }
};

void CheckDrawing(IOleObject* control) {
    IViewObject2* view = Query<IViewObject2>(control, IID_IViewObject2);
    CHECK(view != nullptr);
    if (view == nullptr) return;
    Canvas canvas;
    const RECTL bounds = {10, 5, 50, 35};  // pixels 10..49 x 5..34
    CHECK(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, canvas.dc, &bounds, nullptr, nullptr, 0) ==
          S_OK);
    struct Pixel {
        int x, y;
        DWORD colour;
        const char* what;
    };
    const Pixel expected[] = {
        {5, 20, kRed, "left of the rectangle"},      {55, 20, kRed, "right of it"},
        {30, 2, kRed, "above it"},                   {30, 37, kRed, "below it"},
        {10, 5, kWhite, "top-left corner, filled"},  {49, 34, kWhite, "bottom-right corner, filled"},
        {49, 5, kWhite, "top-right corner, filled"}, {10, 34, kWhite, "bottom-left corner, filled"},
        {30, 5, kBlack, "ellipse, top"},             {30, 34, kBlack, "ellipse, bottom"},
        {10, 20, kBlack, "ellipse, left"},           {49, 20, kBlack, "ellipse, right"},
        {30, 20, kWhite, "inside the ellipse"},
    };
    for (const Pixel& p : expected) {
        const DWORD got = canvas.At(p.x, p.y);
        if (got != p.colour) std::printf("pixel (%d,%d) %s: %06lX\n", p.x, p.y, p.what, got);
        CHECK(got == p.colour);
    }
    CHECK(view->Draw(DVASPECT_ICON, -1, nullptr, nullptr, nullptr, canvas.dc, &bounds, nullptr, nullptr, 0) ==
          DV_E_DVASPECT);
    CHECK(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, canvas.dc, nullptr, nullptr, nullptr, 0) ==
          E_INVALIDARG);

    // The extent is the same through IViewObject2 and IOleObject.
    SIZEL set = {2000, 1000};
    CHECK(control->SetExtent(DVASPECT_CONTENT, &set) == S_OK);
    SIZEL got = {};
    CHECK(view->GetExtent(DVASPECT_CONTENT, -1, nullptr, &got) == S_OK && got.cx == 2000 && got.cy == 1000);
    view->Release();
}

// ---------------------------------------------------------------------------
// Persistence: a stream and a property bag hold the version stamp 1.0.

std::vector<BYTE> StreamBytes(IStream* stream) {
    STATSTG stat = {};
    stream->Stat(&stat, STATFLAG_NONAME);
    std::vector<BYTE> bytes(static_cast<size_t>(stat.cbSize.QuadPart));
    LARGE_INTEGER start = {};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    if (!bytes.empty()) stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
    return bytes;
}

IStream* StreamOf(const std::vector<BYTE>& bytes) {
    IStream* stream = nullptr;
    CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    ULONG written = 0;
    if (!bytes.empty()) stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    LARGE_INTEGER start = {};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    return stream;
}

// Saves `control` to a new stream and returns the bytes.
std::vector<BYTE> SavedBytes(IUnknown* control) {
    IPersistStreamInit* persist = Query<IPersistStreamInit>(control, IID_IPersistStreamInit);
    if (persist == nullptr) return {};
    IStream* stream = StreamOf({});
    CHECK(persist->Save(stream, TRUE) == S_OK);
    const std::vector<BYTE> bytes = StreamBytes(stream);
    stream->Release();
    persist->Release();
    return bytes;
}

// Loads `bytes` into a new control and returns the result of Load; the
// control's own save afterwards goes to `saved`.
HRESULT Reload(const std::vector<BYTE>& bytes, std::vector<BYTE>* saved) {
    IOleObject* control = CreateControl();
    IPersistStreamInit* persist = Query<IPersistStreamInit>(control, IID_IPersistStreamInit);
    if (persist == nullptr) {
        if (control) control->Release();
        return E_NOINTERFACE;
    }
    IStream* stream = StreamOf(bytes);
    const HRESULT hr = persist->Load(stream);
    stream->Release();
    if (saved) *saved = SavedBytes(control);
    persist->Release();
    control->Release();
    return hr;
}

class PropertyBag final : public IPropertyBag {
public:
    std::map<std::wstring, VARIANT> values;
    ~PropertyBag() {
        for (auto& entry : values) VariantClear(&entry.second);
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IUnknown || riid == IID_IPropertyBag) {
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE Read(LPCOLESTR name, VARIANT* value, IErrorLog*) override {
        auto found = values.find(name);
        if (found == values.end()) return E_INVALIDARG;
        const VARTYPE wanted = V_VT(value);
        VariantInit(value);
        return wanted == VT_EMPTY ? VariantCopy(value, &found->second)
                                  : VariantChangeType(value, &found->second, 0, wanted);
    }
    HRESULT STDMETHODCALLTYPE Write(LPCOLESTR name, VARIANT* value) override {
        VARIANT copy;
        VariantInit(&copy);
        VariantCopy(&copy, value);
        VariantClear(&values[name]);
        values[name] = copy;
        return S_OK;
    }
};

void CheckPersistence(IOleObject* control) {
    IPersistStreamInit* persist = Query<IPersistStreamInit>(control, IID_IPersistStreamInit);
    CHECK(persist != nullptr);
    if (persist == nullptr) return;
    CLSID clsid = {};
    CHECK(persist->GetClassID(&clsid) == S_OK && IsEqualGUID(clsid, kControl));
    ULARGE_INTEGER size = {};
    CHECK(persist->GetSizeMax(&size) == S_OK && size.QuadPart == 4);
    CHECK(persist->IsDirty() == S_FALSE);
    persist->Release();

    // The version stamp 1.0: minor version in the low word, little-endian.
    const std::vector<BYTE> stamp = {0x00, 0x00, 0x01, 0x00};
    CHECK(SavedBytes(control) == stamp);
    std::vector<BYTE> saved;
    CHECK(Reload(stamp, &saved) == S_OK && saved == stamp);
    // What is loaded is what is saved again, not a constant.
    const std::vector<BYTE> other = {0x03, 0x00, 0x02, 0x00};
    CHECK(Reload(other, &saved) == S_OK && saved == other);
    CHECK(FAILED(Reload({0x00, 0x00}, nullptr)));

    IPersistPropertyBag* bagged = Query<IPersistPropertyBag>(control, IID_IPersistPropertyBag);
    CHECK(bagged != nullptr);
    if (bagged == nullptr) return;
    PropertyBag bag;
    CHECK(bagged->InitNew() == S_OK);
    CHECK(bagged->Save(&bag, TRUE, TRUE) == S_OK);
    CHECK(bag.values.size() == 1 && bag.values.count(L"_Version") == 1);
    CHECK(V_VT(&bag.values[L"_Version"]) == VT_I4 && V_I4(&bag.values[L"_Version"]) == 0x00010000);
    // An OBJECT tag without PARAM elements: an empty bag loads.
    PropertyBag empty;
    CHECK(bagged->Load(&empty, nullptr) == S_OK);
    bagged->Release();
}

// ---------------------------------------------------------------------------
// Type information: IProvideClassInfo2 leads to the whole type library.

struct ExpectedMethod {
    DISPID id;
    const char* name;
    VARTYPE result;
    std::vector<std::pair<const char*, VARTYPE>> params;
};

const std::vector<ExpectedMethod>& ExpectedMethods() {
    static const std::vector<ExpectedMethod> methods = {
        {1, "YKTCloseUsb", VT_I4, {}},
        {2, "YKTGetTermNo", VT_BSTR, {}},
        {3, "YKTOpenUsb", VT_I4, {{"etype", VT_I4}}},
        {4, "YKTSetDateTime", VT_I4,
         {{"year", VT_I4}, {"month", VT_I4}, {"day", VT_I4}, {"hour", VT_I4}, {"minute", VT_I4}, {"second", VT_I4}}},
        {5, "YKTSetTermNo", VT_I4, {{"termno", VT_BSTR}}},
        {6, "YKTGetDateTime", VT_BSTR, {}},
        {7, "YKTErasureRecords", VT_I4, {}},
        {8, "YKTSetBarbackID", VT_I4, {{"barbackid", VT_BSTR}}},
        {9, "YKTGetBarbackID", VT_BSTR, {}},
        {10, "YKTGetRecords", VT_BSTR, {{"mode", VT_I2}}},
        {11, "YKTGetRecordCount", VT_I4, {}},
        {12, "YKTGetLocationID", VT_BSTR, {}},
        {13, "YKTErasureLocationID", VT_I4, {}},
        {-552, "AboutBox", VT_VOID, {}},
    };
    return methods;
}

std::string Documentation(ITypeInfo* info, std::string* name = nullptr) {
    BSTR n = nullptr, doc = nullptr;
    info->GetDocumentation(MEMBERID_NIL, &n, &doc, nullptr, nullptr);
    if (name) *name = Narrow(n);
    const std::string text = Narrow(doc);
    SysFreeString(n);
    SysFreeString(doc);
    return text;
}

void CheckDispatchInterface(ITypeInfo* info) {
    std::string name;
    CHECK(Documentation(info, &name) == "Dispatch interface for Wardkey Control" && name == "_DWardkey");
    TYPEATTR* attr = nullptr;
    info->GetTypeAttr(&attr);
    CHECK(attr->typekind == TKIND_DISPATCH && IsEqualGUID(attr->guid, kDispatch));
    const size_t count = attr->cFuncs;
    info->ReleaseTypeAttr(attr);
    const std::vector<ExpectedMethod>& expected = ExpectedMethods();
    CHECK(count == expected.size());
    for (size_t i = 0; i < count && i < expected.size(); ++i) {
        const ExpectedMethod& want = expected[i];
        FUNCDESC* func = nullptr;
        info->GetFuncDesc(static_cast<UINT>(i), &func);
        CHECK(func->memid == want.id && func->invkind == INVOKE_FUNC);
        CHECK(func->elemdescFunc.tdesc.vt == want.result);
        CHECK(func->cParams == static_cast<SHORT>(want.params.size()));
        BSTR names[8] = {};
        UINT got = 0;
        info->GetNames(func->memid, names, 8, &got);
        CHECK(Narrow(names[0]) == want.name);
        CHECK(got == want.params.size() + 1);
        for (size_t p = 0; p < want.params.size() && p + 1 < got; ++p) {
            CHECK(Narrow(names[p + 1]) == want.params[p].first);
            CHECK(func->lprgelemdescParam[p].tdesc.vt == want.params[p].second);
        }
        if (func->memid != want.id) {
            std::printf("function %u: %s\n", static_cast<unsigned>(i), Narrow(names[0]).c_str());
        }
        for (UINT n = 0; n < got; ++n) SysFreeString(names[n]);
        info->ReleaseFuncDesc(func);
    }
}

void CheckEventInterface(ITypeInfo* info) {
    std::string name;
    CHECK(Documentation(info, &name) == "Event interface for Wardkey Control" && name == "_DWardkeyEvents");
    TYPEATTR* attr = nullptr;
    info->GetTypeAttr(&attr);
    CHECK(attr->typekind == TKIND_DISPATCH && IsEqualGUID(attr->guid, kEvents) && attr->cFuncs == 0);
    info->ReleaseTypeAttr(attr);
}

void CheckTypeLibrary(ITypeInfo* classInfo) {
    ITypeLib* library = nullptr;
    UINT index = 0;
    CHECK(SUCCEEDED(classInfo->GetContainingTypeLib(&library, &index)));
    if (library == nullptr) return;
    TLIBATTR* attr = nullptr;
    library->GetLibAttr(&attr);
    CHECK(IsEqualGUID(attr->guid, kLibrary) && attr->wMajorVerNum == 1 && attr->wMinorVerNum == 0);
    library->ReleaseTLibAttr(attr);
    BSTR name = nullptr, doc = nullptr;
    library->GetDocumentation(-1, &name, &doc, nullptr, nullptr);
    CHECK(Narrow(name) == "WARDKEYLib" && Narrow(doc) == "Wardkey ActiveX Control module");
    SysFreeString(name);
    SysFreeString(doc);
    library->Release();
}

void CheckClassInfo(IOleObject* control) {
    IProvideClassInfo2* provider = Query<IProvideClassInfo2>(control, IID_IProvideClassInfo2);
    CHECK(provider != nullptr);
    if (provider == nullptr) return;
    GUID events = {};
    CHECK(provider->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events) == S_OK && IsEqualGUID(events, kEvents));
    ITypeInfo* info = nullptr;
    CHECK(provider->GetClassInfo(&info) == S_OK && info);
    provider->Release();
    if (info == nullptr) return;

    std::string name;
    CHECK(Documentation(info, &name) == "Wardkey Control" && name == "Wardkey");
    TYPEATTR* attr = nullptr;
    info->GetTypeAttr(&attr);
    CHECK(attr->typekind == TKIND_COCLASS && IsEqualGUID(attr->guid, kControl));
    CHECK((attr->wTypeFlags & TYPEFLAG_FCONTROL) != 0 && attr->cImplTypes == 2);
    const int implemented = attr->cImplTypes;
    info->ReleaseTypeAttr(attr);
    for (int i = 0; i < implemented; ++i) {
        INT flags = 0;
        HREFTYPE ref = 0;
        ITypeInfo* implementedInfo = nullptr;
        info->GetImplTypeFlags(static_cast<UINT>(i), &flags);
        info->GetRefTypeOfImplType(static_cast<UINT>(i), &ref);
        info->GetRefTypeInfo(ref, &implementedInfo);
        if (implementedInfo == nullptr) continue;
        if (flags == IMPLTYPEFLAG_FDEFAULT) {
            CheckDispatchInterface(implementedInfo);
        } else {
            CHECK(flags == (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE));
            CheckEventInterface(implementedInfo);
        }
        implementedInfo->Release();
    }
    CheckTypeLibrary(info);
    info->Release();

    // IDispatch hands out the dispatch interface; names resolve through it.
    IDispatch* dispatch = Query<IDispatch>(control, IID_IDispatch);
    if (dispatch == nullptr) return;
    ITypeInfo* dispatchInfo = nullptr;
    UINT count = 0;
    CHECK(dispatch->GetTypeInfoCount(&count) == S_OK && count == 1);
    CHECK(dispatch->GetTypeInfo(0, 0, &dispatchInfo) == S_OK && dispatchInfo);
    if (dispatchInfo) {
        TYPEATTR* dispatchAttr = nullptr;
        dispatchInfo->GetTypeAttr(&dispatchAttr);
        CHECK(IsEqualGUID(dispatchAttr->guid, kDispatch));
        dispatchInfo->ReleaseTypeAttr(dispatchAttr);
        dispatchInfo->Release();
    }
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"YKTOpenUsb"), const_cast<LPOLESTR>(L"etype")};
    DISPID ids[2] = {};
    CHECK(dispatch->GetIDsOfNames(IID_NULL, names, 2, 0, ids) == S_OK && ids[0] == 3 && ids[1] == 0);
    LPOLESTR about[] = {const_cast<LPOLESTR>(L"AboutBox")};
    CHECK(dispatch->GetIDsOfNames(IID_NULL, about, 1, 0, ids) == S_OK && ids[0] == DISPID_ABOUTBOX);
    LPOLESTR unknown[] = {const_cast<LPOLESTR>(L"OpenUsb")};
    CHECK(dispatch->GetIDsOfNames(IID_NULL, unknown, 1, 0, ids) == DISP_E_UNKNOWNNAME);
    dispatch->Release();
}

// ---------------------------------------------------------------------------
// The connection point for the event interface.

class EventSink final : public IDispatch {
public:
    LONG refs = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == kEvents) {
            *object = this;
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return S_OK;
    }
};

void CheckConnectionPoint(IOleObject* control) {
    IConnectionPointContainer* container = Query<IConnectionPointContainer>(control, IID_IConnectionPointContainer);
    CHECK(container != nullptr);
    if (container == nullptr) return;
    IConnectionPoint* point = nullptr;
    CHECK(container->FindConnectionPoint(IID_IPropertyNotifySink, &point) == CONNECT_E_NOCONNECTION && !point);
    CHECK(container->FindConnectionPoint(kEvents, &point) == S_OK && point);

    IEnumConnectionPoints* points = nullptr;
    CHECK(container->EnumConnectionPoints(&points) == S_OK && points);
    if (points) {
        IConnectionPoint* listed[2] = {};
        ULONG fetched = 0;
        CHECK(points->Next(2, listed, &fetched) == S_FALSE && fetched == 1);
        if (fetched == 1) {
            CHECK(listed[0] == point);
            listed[0]->Release();
        }
        points->Release();
    }
    if (point == nullptr) {
        container->Release();
        return;
    }
    IID iid = {};
    CHECK(point->GetConnectionInterface(&iid) == S_OK && IsEqualGUID(iid, kEvents));
    IConnectionPointContainer* owner = nullptr;
    CHECK(point->GetConnectionPointContainer(&owner) == S_OK && SameObject(owner, control));
    if (owner) owner->Release();

    EventSink sink;
    DWORD cookie = 0;
    CHECK(point->Advise(&sink, &cookie) == S_OK && cookie != 0);
    IEnumConnections* connections = nullptr;
    CHECK(point->EnumConnections(&connections) == S_OK && connections);
    if (connections) {
        CONNECTDATA data = {};
        ULONG fetched = 0;
        CHECK(connections->Next(1, &data, &fetched) == S_OK && fetched == 1 && data.dwCookie == cookie);
        if (data.pUnk) data.pUnk->Release();
        connections->Release();
    }
    CHECK(point->Unadvise(cookie) == S_OK);
    CHECK(point->Unadvise(cookie) == CONNECT_E_NOCONNECTION);
    CHECK(sink.refs == 1);  // every reference the control took is given back
    point->Release();
    container->Release();
}

// ---------------------------------------------------------------------------
// The property page the control names, shown in the host window.

BOOL CALLBACK FindPlaceholder(HWND window, LPARAM found) {
    wchar_t text[128] = {};
    GetWindowTextW(window, text, 128);
    if (Narrow(text) == "TODO: Place controls to manipulate properties of Wardkey Control on this dialog.") {
        *reinterpret_cast<bool*>(found) = true;
    }
    return TRUE;
}

void CheckPropertyPage(IOleObject* control, HWND host) {
    ISpecifyPropertyPages* specify = Query<ISpecifyPropertyPages>(control, IID_ISpecifyPropertyPages);
    CHECK(specify != nullptr);
    if (specify == nullptr) return;
    CAUUID pages = {};
    CHECK(specify->GetPages(&pages) == S_OK && pages.cElems == 1 && IsEqualGUID(pages.pElems[0], kPage));
    CoTaskMemFree(pages.pElems);
    specify->Release();

    IPropertyPage* page = nullptr;
    CHECK(SUCCEEDED(CoCreateInstance(kPage, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                     reinterpret_cast<void**>(&page))));
    if (page == nullptr) return;
    PROPPAGEINFO info = {};
    info.cb = sizeof info;
    CHECK(page->GetPageInfo(&info) == S_OK && Narrow(info.pszTitle) == "General");
    CHECK(info.size.cx > 0 && info.size.cy > 0);
    CoTaskMemFree(info.pszTitle);
    IUnknown* objects[] = {control};
    CHECK(page->SetObjects(1, objects) == S_OK);
    const RECT rect = {0, 0, info.size.cx, info.size.cy};
    CHECK(page->Activate(host, &rect, FALSE) == S_OK);
    bool found = false;
    EnumChildWindows(host, FindPlaceholder, reinterpret_cast<LPARAM>(&found));
    CHECK(found);
    CHECK(page->IsPageDirty() == S_FALSE && page->Apply() == S_OK);
    CHECK(page->Deactivate() == S_OK);
    CHECK(page->SetObjects(0, nullptr) == S_OK);
    CHECK(page->Release() == 0);
}

// ---------------------------------------------------------------------------
// Calls through IDispatch.

struct Answer {
    HRESULT hr;
    VARIANT value;
    EXCEPINFO exception;
    UINT argError;
};

// Invokes `id` with `args` in the order declared (pushed in reverse, as
// automation wants them).
Answer Call(IDispatch* dispatch, DISPID id, std::vector<VARIANT> args = {}, bool withException = true) {
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    Answer answer = {};
    VariantInit(&answer.value);
    answer.argError = static_cast<UINT>(-1);
    answer.hr = dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &answer.value,
                                 withException ? &answer.exception : nullptr, &answer.argError);
    for (VARIANT& arg : args) VariantClear(&arg);
    return answer;
}

void Free(Answer& answer) {
    VariantClear(&answer.value);
    SysFreeString(answer.exception.bstrSource);
    SysFreeString(answer.exception.bstrDescription);
}

VARIANT Long(LONG value) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_I4;
    V_I4(&v) = value;
    return v;
}

VARIANT Text(const wchar_t* value) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = SysAllocString(value);
    return v;
}

bool IsLong(Answer&& answer, LONG expected) {
    const bool ok = answer.hr == S_OK && V_VT(&answer.value) == VT_I4 && V_I4(&answer.value) == expected;
    Free(answer);
    return ok;
}

bool IsText(Answer&& answer, const char* expected) {
    const bool ok =
        answer.hr == S_OK && V_VT(&answer.value) == VT_BSTR && Narrow(V_BSTR(&answer.value)) == expected;
    Free(answer);
    return ok;
}

// A bridge call that failed reaches the caller as a script error naming
// ITgate, with the bridge's HRESULT.
bool IsBridgeError(Answer&& answer, const char* method) {
    const std::string description = Narrow(answer.exception.bstrDescription);
    const bool ok = answer.hr == DISP_E_EXCEPTION && answer.exception.scode == E_FAIL &&
                    Narrow(answer.exception.bstrSource) == "ITgate" &&
                    description.find(method) != std::string::npos && description.find("80004005") != std::string::npos;
    if (!ok) std::printf("%s: %08lX %s\n", method, static_cast<unsigned long>(answer.hr), description.c_str());
    Free(answer);
    return ok;
}

// With a bridge whose calls fail: the forwards, the error boundary, and the
// normal mode restored after a failed barback command.
void CheckFailingBridge() {
    wardkey_test::FakeTgate gate;
    wardkey_test::FakeTgateFactory factory(&gate);
    DWORD registration = 0;
    CHECK(SUCCEEDED(CoRegisterClassObject(CLSID_Tgate, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                          &registration)));
    IOleObject* control = CreateControl();
    CoRevokeClassObject(registration);
    IDispatch* dispatch = Query<IDispatch>(control, IID_IDispatch);
    CHECK(dispatch != nullptr && gate.refs == 1);
    if (dispatch == nullptr) return;

    CHECK(IsLong(Call(dispatch, 3, {Long(1107)}), 1107));
    CHECK(IsText(Call(dispatch, 2), "005678"));
    CHECK(IsLong(Call(dispatch, 5, {Text(L"12345678")}), 8));
    CHECK(IsText(Call(dispatch, 10, {Long(3)}), "0A1B2C3D,261213040506,16324864809609\r\n"));
    const std::vector<std::string> forwarded = {"OpenUsb 1107", "GetTermno", "SetTermno 12345678", "GetRecordsEx 3"};
    CHECK(gate.calls == forwarded);

    gate.calls.clear();
    CHECK(IsBridgeError(Call(dispatch, 9), "YKTGetBarbackID"));
    const std::vector<std::string> barback = {"SetModel 12 0", "TestCommand 5A 26 00 01 02 7F", "SetModel 12 1"};
    CHECK(gate.calls == barback);
    CHECK(IsBridgeError(Call(dispatch, 1), "YKTCloseUsb"));
    CHECK(IsBridgeError(Call(dispatch, 4, {Long(2026), Long(12), Long(13), Long(4), Long(5), Long(6)}),
                        "YKTSetDateTime"));
    CHECK(IsBridgeError(Call(dispatch, 12), "YKTGetLocationID"));
    // Without an EXCEPINFO to fill the call still fails cleanly.
    Answer bare = Call(dispatch, 11, {}, false);
    CHECK(bare.hr == DISP_E_EXCEPTION);
    Free(bare);

    // Calls the table does not take.
    Answer answer = Call(dispatch, 3);
    CHECK(answer.hr == DISP_E_BADPARAMCOUNT);
    Free(answer);
    answer = Call(dispatch, 3, {Text(L"not a number")});
    CHECK(answer.hr == DISP_E_TYPEMISMATCH && answer.argError == 0);
    Free(answer);
    answer = Call(dispatch, 14);
    CHECK(answer.hr == DISP_E_MEMBERNOTFOUND);
    Free(answer);

    dispatch->Release();
    CHECK(control->Release() == 0);
    CHECK(gate.refs == 0);  // the control released its bridge
}

// The modal windows the control shows (the about box, the property frame):
// a hook notes the first window activated while `show` runs and cancels it.
struct ModalWindow {
    HWND window = nullptr;
    std::string caption;
};
ModalWindow g_modal;

LRESULT CALLBACK CancelModalWindow(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HCBT_ACTIVATE && g_modal.window == nullptr) {
        g_modal.window = reinterpret_cast<HWND>(wparam);
        wchar_t caption[64] = {};
        GetWindowTextW(g_modal.window, caption, 64);
        g_modal.caption = Narrow(caption);
        PostMessageW(g_modal.window, WM_COMMAND, IDCANCEL, 0);
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

template <class Show>
ModalWindow WhileModal(Show show) {
    g_modal = ModalWindow{};
    HHOOK hook = SetWindowsHookExW(WH_CBT, CancelModalWindow, nullptr, GetCurrentThreadId());
    show();
    UnhookWindowsHookEx(hook);
    return g_modal;
}

void CheckModalWindows(IOleObject* control, HWND host) {
    IDispatch* dispatch = Query<IDispatch>(control, IID_IDispatch);
    if (dispatch == nullptr) return;
    Answer answer = {};
    ModalWindow about = WhileModal([&] { answer = Call(dispatch, DISPID_ABOUTBOX); });
    CHECK(answer.hr == S_OK && V_VT(&answer.value) == VT_EMPTY);
    Free(answer);
    CHECK(about.window != nullptr && about.caption == "About Wardkey Control");
    CHECK(!IsWindow(about.window));
    dispatch->Release();

    // The properties verb opens the frame with the control's page.
    RECT position = {0, 0, 100, 50};
    HRESULT hr = E_FAIL;
    ModalWindow frame =
        WhileModal([&] { hr = control->DoVerb(OLEIVERB_PROPERTIES, nullptr, nullptr, 0, host, &position); });
    // (Wine's frame leaves its caption unformatted, so only the frame is checked.)
    CHECK(hr == S_OK && frame.window != nullptr && !IsWindow(frame.window));
}

// Without Tourgate every method answers -1 or "-1" and calls nothing.
void CheckWithoutBridge(IOleObject* control) {
    IDispatch* dispatch = Query<IDispatch>(control, IID_IDispatch);
    CHECK(dispatch != nullptr);
    if (dispatch == nullptr) return;
    CHECK(IsLong(Call(dispatch, 1), -1));
    CHECK(IsText(Call(dispatch, 2), "-1"));
    CHECK(IsLong(Call(dispatch, 3, {Long(1107)}), -1));
    CHECK(IsLong(Call(dispatch, 4, {Long(2026), Long(12), Long(13), Long(4), Long(5), Long(6)}), -1));
    CHECK(IsLong(Call(dispatch, 5, {Text(L"12345678")}), -1));
    CHECK(IsText(Call(dispatch, 6), "-1"));
    CHECK(IsLong(Call(dispatch, 7), -1));
    CHECK(IsLong(Call(dispatch, 8, {Text(L"120534")}), -1));
    CHECK(IsText(Call(dispatch, 9), "-1"));
    CHECK(IsText(Call(dispatch, 10, {Long(0)}), "-1"));
    CHECK(IsLong(Call(dispatch, 11), -1));
    CHECK(IsText(Call(dispatch, 12), "-1"));
    CHECK(IsLong(Call(dispatch, 13), -1));
    dispatch->Release();
}

// The control initialises COM on its thread and uninitialises it only when
// that succeeded. In a multithreaded apartment its CoInitialize fails
// (RPC_E_CHANGED_MODE), and the apartment must survive the control: made
// straight from the class factory, as nothing marshals it there.
DWORD WINAPI ControlInMultithreadedApartment(LPVOID result) {
    bool& survived = *static_cast<bool*>(result);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    using GetClassObject = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
    FARPROC entry = GetProcAddress(GetModuleHandleW(L"Wardkey.dll"), "DllGetClassObject");
    auto get = reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(entry));
    IClassFactory* factory = nullptr;
    IUnknown* control = nullptr;
    if (get && SUCCEEDED(get(kControl, IID_IClassFactory, reinterpret_cast<void**>(&factory)))) {
        factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&control));
        factory->Release();
    }
    if (control) control->Release();
    // Still initialised: a second initialisation only counts up.
    survived = control != nullptr && CoInitializeEx(nullptr, COINIT_MULTITHREADED) == S_FALSE;
    CoUninitialize();
    CoUninitialize();
    return 0;
}

void CheckApartments() {
    // The container's apartment is left as it was after controls came and went.
    CHECK(CoInitialize(nullptr) == S_FALSE);
    CoUninitialize();
    bool survived = false;
    HANDLE thread = CreateThread(nullptr, 0, ControlInMultithreadedApartment, &survived, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CHECK(survived);
}

// Once every object is gone the module may be unloaded.
void CheckUnload() {
    HMODULE module = GetModuleHandleW(L"Wardkey.dll");
    CHECK(module != nullptr);
    if (module == nullptr) return;
    using CanUnload = HRESULT(WINAPI*)();
    auto canUnload = reinterpret_cast<CanUnload>(GetProcAddress(module, "DllCanUnloadNow"));
    CHECK(canUnload != nullptr && canUnload() == S_OK);
}

}  // namespace

int main(int argc, char** argv) {
    const bool unregistered = argc > 1 && std::strcmp(argv[1], "unregistered") == 0;
    CoInitialize(nullptr);
    Site site;
    site.window = CreateHostWindow();
    ShowWindow(site.window, SW_SHOWNOACTIVATE);

    IOleObject* control = CreateControl();
    CHECK(control != nullptr);
    if (control) {
        // As a container does for a control that wants its site first.
        CHECK(control->SetClientSite(&site) == S_OK);
        IPersistStreamInit* persist = Query<IPersistStreamInit>(control, IID_IPersistStreamInit);
        CHECK(persist && persist->InitNew() == S_OK);
        if (persist) persist->Release();
        if (unregistered) {
            CheckWithoutBridge(control);
            CheckInPlace(control, site);
            CheckDrawing(control);
        } else {
            CheckIdentity(control);
            CheckInPlace(control, site);
            CheckDrawing(control);
            CheckPersistence(control);
            CheckClassInfo(control);
            CheckConnectionPoint(control);
            CheckPropertyPage(control, site.window);
            CheckModalWindows(control, site.window);
        }
        CHECK(control->SetClientSite(nullptr) == S_OK);
        CHECK(control->Release() == 0);
        CHECK(site.refs == 1);
    }
    if (!unregistered) {
        CheckAggregation();
        CheckFailingBridge();
    }
    if (unregistered) CheckApartments();
    CheckUnload();
    DestroyWindow(site.window);
    CoUninitialize();
    std::printf(wine_check::failures ? "container checks FAILED\n" : "container checks passed\n");
    return wine_check::failures ? 1 : 0;
}
