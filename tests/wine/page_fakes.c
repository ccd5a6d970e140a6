/*
 * Builds two minimal COM objects in C, a web browser and an HTML document, that share one heap
 * record holding a vtable pointer, a reference count and a URL. Each interface method casts its
 * This to that record and forwards to a shared helper. QueryInterface goes to PageAnswer, which
 * decides by the caller's IID list. AddRef and Release go to the interlocked counter, and the URL
 * getter returns a fresh copy of the stored string. The two constructors differ only in the vtable
 * they install, and CINTERFACE makes the headers declare the C-style vtable structs filled in
 * below.
 */
#define CINTERFACE
#define COBJMACROS
#include <windows.h>
#include <exdisp.h>
#include <mshtml.h>

#include "tests/wine/page_fakes.h"

/* The vtable pointer comes first, so a FakePage pointer is also a pointer to the interface its
   vtable implements. */
typedef struct {
    void* vtable;
    LONG refs;
    /* Owned by the record and freed together with it when the last reference goes. */
    BSTR url;
} FakePage;

static ULONG PageAddRef(FakePage* self) { return (ULONG)InterlockedIncrement(&self->refs); }

static ULONG PageRelease(FakePage* self) {
    /* The string is freed before the block that holds its pointer. */
    const LONG left = InterlockedDecrement(&self->refs);
    if (left == 0) {
        SysFreeString(self->url);
        HeapFree(GetProcessHeap(), 0, self);
    }
    return (ULONG)left;
}

static HRESULT PageCopyUrl(FakePage* self, BSTR* url) {
    if (url == NULL) return E_POINTER;
    *url = SysAllocString(self->url);
    return *url ? S_OK : E_OUTOFMEMORY;
}

static HRESULT PageAnswer(FakePage* self, BOOL known, void** object) {
    if (object == NULL) return E_POINTER;
    *object = known ? self : NULL;
    if (!known) return E_NOINTERFACE;
    PageAddRef(self);
    return S_OK;
}

static IUnknown* NewPage(void* vtable, const WCHAR* url) {
    FakePage* page = (FakePage*)HeapAlloc(GetProcessHeap(), 0, sizeof(FakePage));
    page->vtable = vtable;
    /* The single reference belongs to the caller of NewFakeBrowser or NewFakeDocument. */
    page->refs = 1;
    page->url = SysAllocString(url);
    return (IUnknown*)page;
}

/* The browser. */
static HRESULT STDMETHODCALLTYPE BrowserQueryInterface(IWebBrowser2* This, REFIID riid, void** object) {
    return PageAnswer((FakePage*)This,
                      IsEqualIID(riid, &IID_IUnknown) || IsEqualIID(riid, &IID_IDispatch) ||
                          IsEqualIID(riid, &IID_IWebBrowser) || IsEqualIID(riid, &IID_IWebBrowserApp) ||
                          IsEqualIID(riid, &IID_IWebBrowser2),
                      object);
}
static ULONG STDMETHODCALLTYPE BrowserAddRef(IWebBrowser2* This) { return PageAddRef((FakePage*)This); }
static ULONG STDMETHODCALLTYPE BrowserRelease(IWebBrowser2* This) { return PageRelease((FakePage*)This); }
static HRESULT STDMETHODCALLTYPE BrowserLocationUrl(IWebBrowser2* This, BSTR* url) {
    return PageCopyUrl((FakePage*)This, url);
}

static IWebBrowser2Vtbl browserVtable = {
    .QueryInterface = BrowserQueryInterface,
    .AddRef = BrowserAddRef,
    .Release = BrowserRelease,
    .get_LocationURL = BrowserLocationUrl,
};

IUnknown* NewFakeBrowser(const WCHAR* url) { return NewPage(&browserVtable, url); }

/* The document. */
static HRESULT STDMETHODCALLTYPE DocumentQueryInterface(IHTMLDocument2* This, REFIID riid, void** object) {
    return PageAnswer((FakePage*)This,
                      IsEqualIID(riid, &IID_IUnknown) || IsEqualIID(riid, &IID_IDispatch) ||
                          IsEqualIID(riid, &IID_IHTMLDocument) || IsEqualIID(riid, &IID_IHTMLDocument2),
                      object);
}
static ULONG STDMETHODCALLTYPE DocumentAddRef(IHTMLDocument2* This) { return PageAddRef((FakePage*)This); }
static ULONG STDMETHODCALLTYPE DocumentRelease(IHTMLDocument2* This) { return PageRelease((FakePage*)This); }
static HRESULT STDMETHODCALLTYPE DocumentUrl(IHTMLDocument2* This, BSTR* url) {
    return PageCopyUrl((FakePage*)This, url);
}

static IHTMLDocument2Vtbl documentVtable = {
    .QueryInterface = DocumentQueryInterface,
    .AddRef = DocumentAddRef,
    .Release = DocumentRelease,
    .get_URL = DocumentUrl,
};

IUnknown* NewFakeDocument(const WCHAR* url) { return NewPage(&documentVtable, url); }
