// A host that gives Tourgate.Tgate a site, as a browser gives the objects of
// a page, and prints what the object answers: its IObjectSafety and a call
// to OpenUsb(1101) (through IDispatch, as a script calls it) and CloseUsb.
//
//   site_host.exe STEP...     STEP: document URL | browser URL | nourl | desktop
//
//   document URL  a site whose container is the page's document (an <object>)
//   browser URL   a site that gives the browser (SID_SWebBrowserApp), as a
//                 script engine's site does for `new ActiveXObject`
//   nourl         a browser's site that tells no URL (only the host's
//                 Internet security manager)
//   desktop       a site that leads to no browser (a desktop script host's)
//
// One line before any site ("no site"), one per step, one after
// SetSite(NULL) ("released"): NAME: SAFETY SUPPORTED ENABLED SET OPENUSB CLOSEUSB
// where SAFETY and SET are the HRESULTs of Get- and SetInterfaceSafetyOptions.
#include <windows.h>
#include <objsafe.h>
#include <ocidl.h>
#include <oleauto.h>
#include <servprov.h>
#include <shlguid.h>
#include <urlmon.h>
#include <mshtml.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tests/wine/check.h"
#include "tests/wine/page_fakes.h"
#include "tourgate_h.h"

namespace {

// The objects below live on main's stack: their counts are not kept.
#define NO_COUNTING                                                           \
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }                   \
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

template <typename T>
HRESULT Give(T* self, void** object) {
    *object = self;
    return S_OK;
}

class HostSecurity : public IInternetHostSecurityManager {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IUnknown || riid == IID_IInternetHostSecurityManager) return Give(this, object);
        *object = nullptr;
        return E_NOINTERFACE;
    }
    NO_COUNTING
    HRESULT STDMETHODCALLTYPE GetSecurityId(BYTE*, DWORD*, DWORD_PTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ProcessUrlAction(DWORD, BYTE*, DWORD, BYTE*, DWORD, DWORD, DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE QueryCustomPolicy(REFGUID, BYTE**, DWORD*, BYTE*, DWORD, DWORD) override {
        return E_NOTIMPL;
    }
};

// The container of an <object>: the page's document.
class Container : public IOleContainer {
public:
    IUnknown* document = nullptr;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IUnknown || riid == IID_IParseDisplayName || riid == IID_IOleContainer) {
            return Give(static_cast<IOleContainer*>(this), object);
        }
        if (document && riid == IID_IHTMLDocument2) return document->QueryInterface(riid, object);
        *object = nullptr;
        return E_NOINTERFACE;
    }
    NO_COUNTING
    HRESULT STDMETHODCALLTYPE ParseDisplayName(IBindCtx*, LPOLESTR, ULONG*, IMoniker**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumObjects(DWORD, IEnumUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockContainer(BOOL) override { return S_OK; }
};

class Site : public IOleClientSite, public IServiceProvider {
public:
    Container container;
    IUnknown* browser = nullptr;
    HostSecurity* hostSecurity = nullptr;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IUnknown || riid == IID_IOleClientSite) return Give(static_cast<IOleClientSite*>(this), object);
        if (riid == IID_IServiceProvider) return Give(static_cast<IServiceProvider*>(this), object);
        *object = nullptr;
        return E_NOINTERFACE;
    }
    NO_COUNTING
    // IOleClientSite
    HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** out) override {
        *out = container.document ? &container : nullptr;
        return container.document ? S_OK : E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }
    // IServiceProvider
    HRESULT STDMETHODCALLTYPE QueryService(REFGUID service, REFIID riid, void** object) override {
        *object = nullptr;
        if (browser && service == SID_SWebBrowserApp) return browser->QueryInterface(riid, object);
        if (hostSecurity && service == SID_SInternetHostSecurityManager) {
            return hostSecurity->QueryInterface(riid, object);
        }
        return E_NOINTERFACE;
    }
};

const char* Hresult(HRESULT hr) {
    static char text[16];
    if (hr == S_OK) return "S_OK";
    if (hr == E_FAIL) return "E_FAIL";
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

long OpenUsbByDispatch(IDispatch* dispatch) {
    OLECHAR name[] = L"OpenUsb";
    LPOLESTR names[] = {name};
    DISPID id = 0;
    if (FAILED(dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) return 1;
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_I4;
    arg.lVal = 1101;
    DISPPARAMS params = {&arg, nullptr, 1, 0};
    VARIANT result;
    VariantInit(&result);
    if (FAILED(dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr,
                                nullptr)) ||
        result.vt != VT_I4) {
        return 1;
    }
    return result.lVal;
}

void Report(const char* name, ITgate* gate) {
    IObjectSafety* safety = nullptr;
    gate->QueryInterface(IID_IObjectSafety, reinterpret_cast<void**>(&safety));
    DWORD supported = 99, enabled = 99;
    const HRESULT get = safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled);
    const DWORD safe = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;
    const HRESULT set = safety->SetInterfaceSafetyOptions(IID_IDispatch, safe, safe);
    safety->Release();
    const long opened = OpenUsbByDispatch(gate);
    LONG closed = 1;
    gate->CloseUsb(&closed);
    std::printf("%s: %s %lu %lu %s %ld %ld\n", name, Hresult(get), static_cast<unsigned long>(supported),
                static_cast<unsigned long>(enabled), Hresult(set), opened, static_cast<long>(closed));
    std::fflush(stdout);
}

std::wstring Wide(const char* text) {
    std::wstring out;
    for (; *text; ++text) out += static_cast<wchar_t>(static_cast<unsigned char>(*text));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    CoInitialize(nullptr);
    ITgate* gate = nullptr;
    CHECK(SUCCEEDED(CoCreateInstance(CLSID_Tgate, nullptr, CLSCTX_INPROC_SERVER, IID_ITgate,
                                     reinterpret_cast<void**>(&gate))));
    if (!gate) return 1;
    IObjectWithSite* withSite = nullptr;
    CHECK(SUCCEEDED(gate->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&withSite))));
    if (!withSite) return 1;
    IUnknown* none = reinterpret_cast<IUnknown*>(1);
    CHECK(withSite->GetSite(IID_IUnknown, reinterpret_cast<void**>(&none)) == E_FAIL && none == nullptr);
    Report("no site", gate);

    HostSecurity hostSecurity;
    for (int i = 1; i < argc; ++i) {
        const std::string way = argv[i];
        const bool withUrl = way == "document" || way == "browser";
        if (withUrl && i + 1 >= argc) {
            std::printf("usage: site_host.exe STEP... (a URL after %s)\n", way.c_str());
            return 2;
        }
        Site site;
        if (way == "document") {
            site.container.document = NewFakeDocument(Wide(argv[i + 1]).c_str());
        } else if (way == "browser") {
            site.browser = NewFakeBrowser(Wide(argv[i + 1]).c_str());
        } else if (way == "nourl") {
            site.hostSecurity = &hostSecurity;
        } else if (way != "desktop") {
            std::printf("usage: site_host.exe STEP... (not a step: %s)\n", way.c_str());
            return 2;
        }
        if (withUrl) ++i;
        CHECK(withSite->SetSite(static_cast<IOleClientSite*>(&site)) == S_OK);
        IOleClientSite* given = nullptr;
        CHECK(withSite->GetSite(IID_IOleClientSite, reinterpret_cast<void**>(&given)) == S_OK && given == &site);
        Report(way.c_str(), gate);
        // A browser takes the site back when the page goes.
        CHECK(withSite->SetSite(nullptr) == S_OK);
        if (site.container.document) site.container.document->Release();
        if (site.browser) site.browser->Release();
    }
    Report("released", gate);
    withSite->Release();
    gate->Release();
    CoUninitialize();
    return wine_check::failures ? 1 : 0;
}
