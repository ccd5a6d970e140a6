#include "patrolctl/com/property_page.h"

#include <ocidl.h>

#include <new>
#include <vector>

#include "patrolctl/com/module.h"
#include "patrolctl/com/resource.h"

namespace wardkey {

namespace {

INT_PTR CALLBACK PageProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// The page's size in pixels, from its template's dialog units.
SIZE PageSize() {
    SIZE size = {0, 0};
    HRSRC resource = FindResourceA(g_module, MAKEINTRESOURCEA(IDD_PROPPAGE_WARDKEY), RT_DIALOG);
    HGLOBAL loaded = resource ? LoadResource(g_module, resource) : nullptr;
    const DLGTEMPLATE* dialog = loaded ? static_cast<const DLGTEMPLATE*>(LockResource(loaded)) : nullptr;
    if (dialog == nullptr) return size;
    const LONG units = GetDialogBaseUnits();
    size.cx = MulDiv(dialog->cx, LOWORD(units), 4);
    size.cy = MulDiv(dialog->cy, HIWORD(units), 8);
    return size;
}

wchar_t* TaskMemText(const wchar_t* text, size_t length) {
    auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((length + 1) * sizeof(wchar_t)));
    if (copy == nullptr) return nullptr;
    for (size_t i = 0; i < length; ++i) copy[i] = text[i];
    copy[length] = L'\0';
    return copy;
}

class PropertyPage final : public IPropertyPage {
public:
    ~PropertyPage() {
        Deactivate();
        SetPageSite(nullptr);
        SetObjects(0, nullptr);
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IPropertyPage) {
            *object = static_cast<IPropertyPage*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&refs_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    HRESULT STDMETHODCALLTYPE SetPageSite(IPropertyPageSite* site) override {
        if (site) site->AddRef();
        if (site_) site_->Release();
        site_ = site;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Activate(HWND parent, LPCRECT rect, BOOL) override {
        if (rect == nullptr) return E_POINTER;
        Deactivate();
        dialog_ = CreateDialogParamW(g_module, MAKEINTRESOURCEW(IDD_PROPPAGE_WARDKEY), parent, PageProc, 0);
        if (dialog_ == nullptr) return HRESULT_FROM_WIN32(GetLastError());
        return Move(rect);
    }
    HRESULT STDMETHODCALLTYPE Deactivate() override {
        if (dialog_) DestroyWindow(dialog_);
        dialog_ = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPageInfo(PROPPAGEINFO* info) override {
        if (info == nullptr) return E_POINTER;
        const wchar_t* caption = nullptr;
        const int length = LoadStringW(g_module, IDS_WARDKEY_PPG_CAPTION, reinterpret_cast<LPWSTR>(&caption), 0);
        info->cb = sizeof *info;
        info->pszTitle = TaskMemText(caption, length > 0 ? static_cast<size_t>(length) : 0);
        info->size = PageSize();
        info->pszDocString = nullptr;
        info->pszHelpFile = nullptr;
        info->dwHelpContext = 0;
        return info->pszTitle ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE SetObjects(ULONG count, IUnknown** objects) override {
        for (IUnknown* object : objects_) object->Release();
        objects_.clear();
        for (ULONG i = 0; objects != nullptr && i < count; ++i) {
            if (objects[i] == nullptr) continue;
            objects[i]->AddRef();
            objects_.push_back(objects[i]);
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Show(UINT command) override {
        if (dialog_) ShowWindow(dialog_, static_cast<int>(command));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Move(LPCRECT rect) override {
        if (rect == nullptr) return E_POINTER;
        if (dialog_) {
            MoveWindow(dialog_, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
        }
        return S_OK;
    }
    // Nothing on the page can be changed.
    HRESULT STDMETHODCALLTYPE IsPageDirty() override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE Apply() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Help(LPCOLESTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG*) override { return S_FALSE; }

private:
    ModuleObject counted_;
    LONG refs_ = 0;
    IPropertyPageSite* site_ = nullptr;
    HWND dialog_ = nullptr;
    std::vector<IUnknown*> objects_;
};

}  // namespace

HRESULT CreatePropertyPage(IUnknown* outer, REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    PropertyPage* page = new (std::nothrow) PropertyPage;
    if (page == nullptr) return E_OUTOFMEMORY;
    page->AddRef();
    const HRESULT hr = page->QueryInterface(riid, object);
    page->Release();
    return hr;
}

}  // namespace wardkey
