// IDispatch of the control: names and type information from the type
// library, calls through a table of the methods (dispid, argument types,
// call). A failed bridge call becomes DISP_E_EXCEPTION with an EXCEPINFO
// naming ITgate; no C++ exception leaves Invoke.
#include "patrolctl/com/control.h"

#include <oleauto.h>

#include <cwchar>
#include <new>
#include <optional>
#include <string>

#include "bridge/com/com_strings.h"
#include "wardkey_h.h"

namespace wardkey {

namespace {

constexpr UINT kMaxArguments = 6;

// One call being made: the arguments (converted to the table's types, in
// declaration order) and the place for the result.
struct Call {
    patrolctl::YktMethods& ykt;
    HWND owner;
    const VARIANT* args;
    VARIANT* result;

    long Long(int i) const { return V_I4(&args[i]); }
    short Short(int i) const { return V_I2(&args[i]); }
    // Calls `call` with text argument i in the ANSI code page; an argument the
    // code page cannot carry exactly answers the control's failure, -1,
    // without calling (no '?' or look-alike goes to the recorder).
    template <typename CallWithText>
    void WithText(int i, CallWithText call) const {
        const std::optional<std::string> text = bridge_com::NarrowExactly(V_BSTR(&args[i]));
        if (text) {
            Return(call(*text));
        } else {
            Return(kRefused);
        }
    }
    static constexpr long kRefused = -1;

    void Return(long value) const {
        V_VT(result) = VT_I4;
        V_I4(result) = value;
    }
    void Return(const std::string& text) const {
        BSTR value = bridge_com::Widen(text);
        if (value == nullptr) throw std::bad_alloc();
        V_VT(result) = VT_BSTR;
        V_BSTR(result) = value;
    }
};

struct Method {
    DISPID id;
    const wchar_t* name;
    UINT argc;
    VARTYPE types[kMaxArguments];
    void (*call)(const Call&);
};

constexpr VARTYPE L = VT_I4;

const Method kMethods[] = {
    {1, L"YKTCloseUsb", 0, {}, [](const Call& c) { c.Return(c.ykt.YKTCloseUsb()); }},
    {2, L"YKTGetTermNo", 0, {}, [](const Call& c) { c.Return(c.ykt.YKTGetTermNo()); }},
    {3, L"YKTOpenUsb", 1, {L}, [](const Call& c) { c.Return(c.ykt.YKTOpenUsb(c.Long(0))); }},
    {4, L"YKTSetDateTime", 6, {L, L, L, L, L, L},
     [](const Call& c) {
         c.Return(c.ykt.YKTSetDateTime(c.Long(0), c.Long(1), c.Long(2), c.Long(3), c.Long(4), c.Long(5)));
     }},
    {5, L"YKTSetTermNo", 1, {VT_BSTR}, [](const Call& c) { c.WithText(0, [&](const std::string& t) { return c.ykt.YKTSetTermNo(t); }); }},
    {6, L"YKTGetDateTime", 0, {}, [](const Call& c) { c.Return(c.ykt.YKTGetDateTime()); }},
    {7, L"YKTErasureRecords", 0, {}, [](const Call& c) { c.Return(c.ykt.YKTErasureRecords()); }},
    {8, L"YKTSetBarbackID", 1, {VT_BSTR}, [](const Call& c) { c.WithText(0, [&](const std::string& t) { return c.ykt.YKTSetBarbackID(t); }); }},
    {9, L"YKTGetBarbackID", 0, {}, [](const Call& c) { c.Return(c.ykt.YKTGetBarbackID()); }},
    {10, L"YKTGetRecords", 1, {VT_I2}, [](const Call& c) { c.Return(c.ykt.YKTGetRecords(c.Short(0))); }},
    {11, L"YKTGetRecordCount", 0, {}, [](const Call& c) { c.Return(c.ykt.YKTGetRecordCount()); }},
    {12, L"YKTGetLocationID", 0, {}, [](const Call& c) { c.Return(c.ykt.YKTGetLocationID()); }},
    {13, L"YKTErasureLocationID", 0, {}, [](const Call& c) { c.Return(c.ykt.YKTErasureLocationID()); }},
    {DISPID_ABOUTBOX, L"AboutBox", 0, {}, [](const Call& c) { ShowAboutBox(c.owner); }},
};

const Method* FindMethod(DISPID id) {
    for (const Method& method : kMethods) {
        if (method.id == id) return &method;
    }
    return nullptr;
}

// _DWardkey's type information, loaded once and kept.
ITypeInfo* DispatchTypeInfo() {
    static ITypeInfo* info = TypeInfoOf(DIID__DWardkey);
    return info;
}

// The converted arguments of one call, cleared when it ends.
struct Arguments {
    VARIANT values[kMaxArguments];
    Arguments() {
        for (VARIANT& value : values) VariantInit(&value);
    }
    ~Arguments() {
        for (VARIANT& value : values) VariantClear(&value);
    }
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;
};

void ReportBridgeFailure(EXCEPINFO* exception, const Method& method, HRESULT hr) {
    if (exception == nullptr) return;
    *exception = EXCEPINFO{};
    wchar_t description[160];
    std::swprintf(description, sizeof description / sizeof description[0],
                  L"%ls: the ITgate call failed with HRESULT 0x%08lX", method.name, static_cast<unsigned long>(hr));
    exception->bstrSource = SysAllocString(L"ITgate");
    exception->bstrDescription = SysAllocString(description);
    exception->scode = hr;
}

}  // namespace

HRESULT WardkeyControl::GetTypeInfoCount(UINT* count) {
    if (count == nullptr) return E_POINTER;
    *count = 1;
    return S_OK;
}

HRESULT WardkeyControl::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
    if (info == nullptr) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    ITypeInfo* typeInfo = DispatchTypeInfo();
    if (typeInfo == nullptr) return TYPE_E_CANTLOADLIBRARY;
    typeInfo->AddRef();
    *info = typeInfo;
    return S_OK;
}

HRESULT WardkeyControl::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    ITypeInfo* typeInfo = DispatchTypeInfo();
    if (typeInfo == nullptr) return TYPE_E_CANTLOADLIBRARY;
    return DispGetIDsOfNames(typeInfo, names, count, ids);
}

HRESULT WardkeyControl::Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                               EXCEPINFO* exception, UINT* argError) {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (params == nullptr) return E_INVALIDARG;
    const Method* method = FindMethod(id);
    if (method == nullptr || (flags & DISPATCH_METHOD) == 0) return DISP_E_MEMBERNOTFOUND;
    if (params->cArgs != method->argc) return DISP_E_BADPARAMCOUNT;
    Arguments args;
    for (UINT i = 0; i < method->argc; ++i) {
        const HRESULT hr = DispGetParam(params, i, method->types[i], &args.values[i], argError);
        if (FAILED(hr)) return hr;
    }
    VARIANT value;
    VariantInit(&value);
    try {
        method->call(Call{methods_, OwnerWindow(), args.values, &value});
    } catch (const patrolctl::BridgeError& failure) {
        ReportBridgeFailure(exception, *method, failure.hresult);
        return DISP_E_EXCEPTION;
    } catch (...) {
        VariantClear(&value);
        return E_OUTOFMEMORY;
    }
    if (result) {
        *result = value;
    } else {
        VariantClear(&value);
    }
    return S_OK;
}

}  // namespace wardkey
