#include "bridge/family/px/px_device.h"
#include "bridge/com/tgate_com.h"

#include <objsafe.h>
#include <ocidl.h>
#include <oleauto.h>

#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/com/com_strings.h"
#include "bridge/com/procressform.h"
#include "bridge/com/site_lock_com.h"
#include "bridge/not_opened.h"
#include "bridge/result_codes.h"
#include "bridge/startup.h"
#include "bridge/tgate.h"
#include "tourgate_h.h"

namespace bridge_com {

HINSTANCE g_module = nullptr;
LONG g_liveObjects = 0;
LONG g_serverLocks = 0;

namespace {

constexpr DWORD kSafeOptions = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;

// The bridge's start-up, and the one world every bridge object of the
// process uses. Built on the first object's creation; never destroyed: a USB
// driver library stays loaded for the life of the process, and nothing is
// unloaded from inside the module's detach.
struct Services {
    bridge::BridgeStartup startup;
    std::unique_ptr<bridge::BridgeWorld> world = startup.NewWorld();
};

Services& ProcessServices() {
    static Services* services = [] {
        auto* made = new Services;
        // A malformed setting cannot be reported through the interface: its
        // default applies, and the debugger output says so.
        for (const bridge::SettingProblem& problem : made->startup.Settings().problems) {
            OutputDebugStringA(("Tourgate: " + problem.MessageWithDefault() + "\n").c_str());
        }
        return made;
    }();
    return *services;
}

// ITgate's type information from the type library in this module: the
// dispatch view (what GetTypeInfo hands out) and, for DispInvoke, the
// vtable view of the dual interface.
struct TgateTypes {
    ITypeInfo* dispatch = nullptr;
    ITypeInfo* vtable = nullptr;
};

const TgateTypes& LoadTgateTypes() {
    static TgateTypes types;
    if (types.vtable != nullptr) return types;
    wchar_t path[MAX_PATH];
    if (GetModuleFileNameW(g_module, path, MAX_PATH) == 0) return types;
    ITypeLib* library = nullptr;
    if (FAILED(LoadTypeLibEx(path, REGKIND_NONE, &library))) return types;
    ITypeInfo* dispatch = nullptr;
    if (SUCCEEDED(library->GetTypeInfoOfGuid(IID_ITgate, &dispatch))) {
        HREFTYPE vtableRef = 0;
        ITypeInfo* vtable = nullptr;
        if (SUCCEEDED(dispatch->GetRefTypeOfImplType(static_cast<UINT>(-1), &vtableRef)) &&
            SUCCEEDED(dispatch->GetRefTypeInfo(vtableRef, &vtable))) {
            types.dispatch = dispatch;
            types.vtable = vtable;
        } else {
            dispatch->Release();
        }
    }
    library->Release();
    return types;
}

ITypeInfo* TgateTypeInfo() { return LoadTgateTypes().dispatch; }
ITypeInfo* TgateVtableInfo() { return LoadTgateTypes().vtable; }

// A host that gives the object a site (a browser's script engine) gets it
// locked unless the page may script the bridge (site_lock_com.h): then the
// object is not safe for scripting, and every method answers as on a
// bridge that opened no recorder, without calling the bridge. Hosts that
// give no site (desktop programs, the patrol control's own bridge), or one
// that leads to no browser (cscript and wscript give the objects a script
// makes the script's own site), are never locked.
class TgateObject final : public ITgate, public IObjectSafety, public IObjectWithSite {
public:
    explicit TgateObject(IUnknown* outer)
        : inner_(this), outer_(outer ? outer : &inner_), progress_(g_module), gate_(Environment()) {
        InterlockedIncrement(&g_liveObjects);
    }
    ~TgateObject() {
        if (site_) site_->Release();
        InterlockedDecrement(&g_liveObjects);
    }

    IUnknown* Inner() { return &inner_; }

    // IUnknown: everything goes to the controlling unknown.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        return outer_->QueryInterface(riid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return outer_->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return outer_->Release(); }

    // IDispatch, from the type library.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (count == nullptr) return E_POINTER;
        *count = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
        if (info == nullptr) return E_POINTER;
        *info = nullptr;
        if (index != 0) return DISP_E_BADINDEX;
        ITypeInfo* typeInfo = TgateTypeInfo();
        if (typeInfo == nullptr) return TYPE_E_CANTLOADLIBRARY;
        typeInfo->AddRef();
        *info = typeInfo;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                            DISPID* ids) override {
        ITypeInfo* typeInfo = TgateVtableInfo();
        if (typeInfo == nullptr) return TYPE_E_CANTLOADLIBRARY;
        return DispGetIDsOfNames(typeInfo, names, count, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argError) override {
        ITypeInfo* typeInfo = TgateVtableInfo();
        if (typeInfo == nullptr) return TYPE_E_CANTLOADLIBRARY;
        return DispInvoke(static_cast<ITgate*>(this), typeInfo, id, flags, params, result, exception,
                          argError);
    }

    // IObjectSafety: safe for scripting, whatever is asked, unless locked;
    // locked, not safe at all (E_FAIL), so the browser refuses to script it.
    HRESULT STDMETHODCALLTYPE GetInterfaceSafetyOptions(REFIID, DWORD* supported, DWORD* enabled) override {
        OutputDebugStringA("CNoteCtl::GetInterfaceSafetyOptions()\n");
        if (supported == nullptr || enabled == nullptr) return E_POINTER;
        *supported = locked_ ? 0 : kSafeOptions;
        *enabled = locked_ ? 0 : kSafeOptions;
        return locked_ ? E_FAIL : S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetInterfaceSafetyOptions(REFIID, DWORD, DWORD) override {
        OutputDebugStringA("CNoteCtl::SetInterfaceSafetyOptions\n");
        return locked_ ? E_FAIL : S_OK;
    }

    // IObjectWithSite: the page is judged when its site comes. A null site
    // (a browser tearing the page down), or one that leads to no browser,
    // leaves the lock as it is: a refused page's object stays locked.
    HRESULT STDMETHODCALLTYPE SetSite(IUnknown* site) override {
        if (site_) site_->Release();
        site_ = site;
        if (site_ == nullptr) return S_OK;
        site_->AddRef();
        try {
            const SiteJudgement judgement = JudgeSite(site_);
            if (judgement != SiteJudgement::NoBrowser) locked_ = judgement == SiteJudgement::Refused;
        } catch (...) {
            locked_ = true;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSite(REFIID riid, void** site) override {
        if (site == nullptr) return E_POINTER;
        *site = nullptr;
        if (site_ == nullptr) return E_FAIL;
        return site_->QueryInterface(riid, site);
    }

    // ITgate: convert, call the bridge object, convert back. A text argument
    // with a character the ANSI code page cannot carry exactly is refused
    // before the bridge is called, with the answer the method gives a
    // malformed argument: nothing is sent.
    HRESULT STDMETHODCALLTYPE SetSitus(BSTR value, LONG* r) override {
        return Long(r, "SetSitus", {value}, [&](const Texts& t) { return gate_.SetSitus(t[0]); });
    }
    HRESULT STDMETHODCALLTYPE SetEvents(LONG etype, BSTR value, LONG* r) override {
        return Long(r, "SetEvents", {value}, [&](const Texts& t) { return gate_.SetEvents(etype, t[0]); });
    }
    HRESULT STDMETHODCALLTYPE OpenUsb(LONG etype, LONG* r) override {
        return Long(r, "OpenUsb", [&] { return gate_.OpenUsb(etype); });
    }
    HRESULT STDMETHODCALLTYPE CloseUsb(LONG* r) override {
        return Long(r, "CloseUsb", [&] { return gate_.CloseUsb(); });
    }
    HRESULT STDMETHODCALLTYPE ErasureEvents(LONG* r) override {
        return Long(r, "ErasureEvents", [&] { return gate_.ErasureEvents(); });
    }
    HRESULT STDMETHODCALLTYPE GetSitus(BSTR* r) override {
        return Text(r, "GetSitus", [&] { return gate_.GetSitus(); });
    }
    HRESULT STDMETHODCALLTYPE ErasureSitus(LONG* r) override {
        return Long(r, "ErasureSitus", [&] { return gate_.ErasureSitus(); });
    }
    HRESULT STDMETHODCALLTYPE SetListenersNumber(BSTR local, BSTR center, BSTR listeners, LONG* r) override {
        return Long(r, "SetListenersNumber", {local, center, listeners},
                    [&](const Texts& t) { return gate_.SetListenersNumber(t[0], t[1], t[2]); });
    }
    HRESULT STDMETHODCALLTYPE GetTermno(BSTR* r) override {
        return Text(r, "GetTermno", [&] { return gate_.GetTermno(); });
    }
    HRESULT STDMETHODCALLTYPE SetTermno(BSTR termno, LONG* r) override {
        return Long(r, "SetTermno", {termno}, [&](const Texts& t) { return gate_.SetTermno(t[0]); });
    }
    HRESULT STDMETHODCALLTYPE SetDefect(BSTR value, LONG* r) override {
        return Long(r, "SetDefect", {value}, [&](const Texts& t) { return gate_.SetDefect(t[0]); });
    }
    HRESULT STDMETHODCALLTYPE GetRecords(BSTR* r) override {
        return Text(r, "GetRecords", [&] { return gate_.GetRecords(); });
    }
    HRESULT STDMETHODCALLTYPE ErasureRecords(LONG* r) override {
        return Long(r, "ErasureRecords", [&] { return gate_.ErasureRecords(); });
    }
    HRESULT STDMETHODCALLTYPE SetGuard(BSTR value, LONG* r) override {
        return Long(r, "SetGuard", {value}, [&](const Texts& t) { return gate_.SetGuard(t[0]); });
    }
    HRESULT STDMETHODCALLTYPE SetDateTime(LONG y, LONG m, LONG d, LONG h, LONG mi, LONG s, LONG* r) override {
        return Long(r, "SetDateTime", [&] { return gate_.SetDateTime(y, m, d, h, mi, s); });
    }
    HRESULT STDMETHODCALLTYPE SetModel(LONG imodel, LONG shuttime, LONG* r) override {
        return Long(r, "SetModel", [&] { return gate_.SetModel(imodel, shuttime); });
    }
    HRESULT STDMETHODCALLTYPE SetDomain(BSTR dns, BSTR domain, LONG port, LONG* r) override {
        return Long(r, "SetDomain", {dns, domain}, [&](const Texts& t) { return gate_.SetDomain(t[0], t[1], port); });
    }
    HRESULT STDMETHODCALLTYPE SetDialParam(BSTR apn, BSTR userid, BSTR password, BSTR pin1, BSTR pin2,
                                           LONG* r) override {
        return Long(r, "SetDialParam", {apn, userid, password, pin1, pin2},
                    [&](const Texts& t) { return gate_.SetDialParam(t[0], t[1], t[2], t[3], t[4]); });
    }
    HRESULT STDMETHODCALLTYPE SetMsgCenterNum(BSTR value, LONG* r) override {
        return Long(r, "SetMsgCenterNum", {value}, [&](const Texts& t) { return gate_.SetMsgCenterNum(t[0]); });
    }
    HRESULT STDMETHODCALLTYPE SetReceiveNum(BSTR value, LONG* r) override {
        return Long(r, "SetReceiveNum", {value}, [&](const Texts& t) { return gate_.SetReceiveNum(t[0]); });
    }
    HRESULT STDMETHODCALLTYPE SetFontLib(LONG itype, BSTR filename, LONG* r) override {
        return Long(r, "SetFontLib", {filename}, [&](const Texts& t) { return gate_.SetFontLib(itype, t[0]); });
    }
    HRESULT STDMETHODCALLTYPE SetParamter(LONG param, BSTR value, LONG* r) override {
        return Long(r, "SetParamter", {value}, [&](const Texts& t) { return gate_.SetParamter(param, t[0]); });
    }
    HRESULT STDMETHODCALLTYPE GetParamter(LONG param, BSTR* r) override {
        return Text(r, "GetParamter", [&] { return gate_.GetParamter(param); });
    }
    HRESULT STDMETHODCALLTYPE GetRecordsEx(LONG showprogress, BSTR* r) override {
        return Text(r, "GetRecordsEx", [&] { return gate_.GetRecordsEx(showprogress); });
    }
    HRESULT STDMETHODCALLTYPE GetRecordCount(LONG* r) override {
        return Long(r, "GetRecordCount", [&] { return gate_.GetRecordCount(); });
    }
    HRESULT STDMETHODCALLTYPE TestCommand(BSTR sendcmd, BSTR* r) override {
        // A malformed command gives "", as the bridge answers one.
        return Text(r, "TestCommand", {sendcmd}, "", [&](const Texts& t) { return gate_.TestCommand(t[0]); });
    }
    HRESULT STDMETHODCALLTYPE GetBackupRecords(BSTR* r) override {
        return Text(r, "GetBackupRecords", [&] { return gate_.GetBackupRecords(); });
    }
    HRESULT STDMETHODCALLTYPE ErasureBackupRecords(LONG* r) override {
        return Long(r, "ErasureBackupRecords", [&] { return gate_.ErasureBackupRecords(); });
    }

private:
    // The non-delegating unknown: owns the reference count and answers
    // QueryInterface for the object, also when it is aggregated.
    class InnerUnknown : public IUnknown {
    public:
        explicit InnerUnknown(TgateObject* self) : self_(self) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
            if (object == nullptr) return E_POINTER;
            if (riid == IID_IUnknown) {
                *object = static_cast<IUnknown*>(this);
            } else if (riid == IID_ITgate || riid == IID_IDispatch) {
                *object = static_cast<ITgate*>(self_);
            } else if (riid == IID_IObjectSafety) {
                *object = static_cast<IObjectSafety*>(self_);
            } else if (riid == IID_IObjectWithSite) {
                *object = static_cast<IObjectWithSite*>(self_);
            } else {
                *object = nullptr;
                return E_NOINTERFACE;
            }
            static_cast<IUnknown*>(*object)->AddRef();
            return S_OK;
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&count_)); }
        ULONG STDMETHODCALLTYPE Release() override {
            const LONG left = InterlockedDecrement(&count_);
            if (left == 0) delete self_;
            return static_cast<ULONG>(left);
        }

    private:
        TgateObject* self_;
        LONG count_ = 0;
    };

    bridge::BridgeEnvironment Environment() {
        bridge::BridgeEnvironment environment = ProcessServices().world->Environment();
        environment.progress = &progress_;
        return environment;
    }

    // Nothing may cross the interface but an HRESULT. Locked, `method`
    // answers as on an unopened bridge, and the bridge is not called.
    template <typename Call>
    HRESULT Long(LONG* result, const char* method, Call call) {
        if (result == nullptr) return E_POINTER;
        try {
            *result = static_cast<LONG>(locked_ ? bridge::NotOpenedAnswer(method).number : call());
            return S_OK;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }
    using Texts = std::vector<std::string>;

    // The caller's texts in the ANSI code page; false when one of them
    // cannot be carried exactly.
    static bool NarrowAll(std::initializer_list<BSTR> texts, Texts* out) {
        for (BSTR text : texts) {
            std::optional<std::string> narrow = NarrowExactly(text);
            if (!narrow) return false;
            out->push_back(std::move(*narrow));
        }
        return true;
    }
    template <typename Call>
    HRESULT Long(LONG* result, const char* method, std::initializer_list<BSTR> texts, Call call) {
        return Long(result, method, [&]() -> long {
            Texts narrow;
            if (!NarrowAll(texts, &narrow)) return bridge::kResultOutOfRange;
            return call(narrow);
        });
    }
    template <typename Call>
    HRESULT Text(BSTR* result, const char* method, std::initializer_list<BSTR> texts, const char* refusal, Call call) {
        return Text(result, method, [&]() -> std::string {
            Texts narrow;
            if (!NarrowAll(texts, &narrow)) return refusal;
            return call(narrow);
        });
    }
    template <typename Call>
    HRESULT Text(BSTR* result, const char* method, Call call) {
        if (result == nullptr) return E_POINTER;
        *result = nullptr;
        try {
            *result = Widen(locked_ ? bridge::NotOpenedAnswer(method).text : call());
            return *result ? S_OK : E_OUTOFMEMORY;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }

    InnerUnknown inner_;
    IUnknown* outer_;
    IUnknown* site_ = nullptr;
    bool locked_ = false;
    ProcressForm progress_;
    bridge::Tgate gate_;
};

}  // namespace

HRESULT CreateTgate(IUnknown* outer, REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    TgateObject* created = nullptr;
    try {
        created = new TgateObject(outer);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    IUnknown* inner = created->Inner();
    inner->AddRef();
    const HRESULT hr = inner->QueryInterface(riid, object);
    inner->Release();  // deletes the object when the interface was refused
    return hr;
}

}  // namespace bridge_com
