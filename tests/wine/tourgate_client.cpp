// A Windows client of the registered Tourgate.dll: creation by ProgID,
// aggregation, the interfaces answered, object safety, and the type
// library's identity and method table (compared with the bridge's own).
#include <windows.h>
#include <objsafe.h>
#include <oleauto.h>

#include <cstdio>
#include <string>

#include "bridge/itgate_table.h"
#include "tourgate_h.h"
#include "tests/wine/check.h"

namespace {

// Keeps only the low byte of each wide character, which is enough for comparing ASCII names. A
// null BSTR yields an empty string.
std::string Narrow(const wchar_t* text) {
    std::string out;
    for (; text && *text; ++text) out += static_cast<char>(*text);
    return out;
}

// A controlling unknown for the aggregation check.
class Outer : public IUnknown {
public:
    // Answers IUnknown itself and hands every other IID to the inner object. This way the
    // aggregated ITgate's IUnknown can be checked against this object.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IUnknown) {
            *object = this;
            return S_OK;
        }
        return inner ? inner->QueryInterface(riid, object) : E_NOINTERFACE;
    }
    // The count is only observed. The object lives on main's stack, so Release never frees it.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++count; }
    ULONG STDMETHODCALLTYPE Release() override { return --count; }
    IUnknown* inner = nullptr;
    ULONG count = 1;
};

// Starts from the dispatch-side type info at index 0, checks that it describes a dual ITgate, then
// moves to the paired vtable interface. Each function there is compared by position with the
// bridge's method table.
void CheckTypeLibrary(ITgate* gate) {
    ITypeInfo* dispatchInfo = nullptr;
    CHECK(SUCCEEDED(gate->GetTypeInfo(0, 0, &dispatchInfo)) && dispatchInfo);
    if (!dispatchInfo) return;
    TYPEATTR* attr = nullptr;
    dispatchInfo->GetTypeAttr(&attr);
    CHECK(IsEqualGUID(attr->guid, IID_ITgate));
    CHECK((attr->wTypeFlags & TYPEFLAG_FDUAL) != 0);
    dispatchInfo->ReleaseTypeAttr(attr);

    // The vtable view of the dual interface: the 28 methods as declared.
    HREFTYPE vtableRef = 0;
    ITypeInfo* info = nullptr;
    // On a dual dispinterface, implementation index -1 asks for the vtable interface that goes
    // with it.
    CHECK(SUCCEEDED(dispatchInfo->GetRefTypeOfImplType(static_cast<UINT>(-1), &vtableRef)));
    CHECK(SUCCEEDED(dispatchInfo->GetRefTypeInfo(vtableRef, &info)) && info);
    dispatchInfo->Release();
    if (!info) return;
    info->GetTypeAttr(&attr);
    CHECK(attr->typekind == TKIND_INTERFACE);
    CHECK(attr->cFuncs == 28);
    // The loop runs to the smaller of this count and the bridge table's size, so a mismatch in the
    // count cannot index past either.
    const int functions = attr->cFuncs;
    info->ReleaseTypeAttr(attr);

    BSTR doc = nullptr;
    info->GetDocumentation(MEMBERID_NIL, nullptr, &doc, nullptr, nullptr);
    CHECK(Narrow(doc) == "ITgate Interface");
    SysFreeString(doc);

    const auto& methods = bridge::ItgateMethods();
    for (int i = 0; i < functions && i < static_cast<int>(methods.size()); ++i) {
        const bridge::ItgateMethod& expected = methods[static_cast<size_t>(i)];
        FUNCDESC* func = nullptr;
        info->GetFuncDesc(static_cast<UINT>(i), &func);
        CHECK(func->memid == expected.dispid);
        // The type library also counts the retval out parameter, which the bridge table keeps
        // apart as the result. One Long parameter therefore gives cParams 2.
        CHECK(func->cParams == static_cast<SHORT>(expected.params.size() + 1));
        BSTR names[8] = {};
        UINT count = 0;
        // Names come back as the method name followed by its parameter names, at most 8 of them.
        info->GetNames(func->memid, names, 8, &count);
        CHECK(Narrow(names[0]) == expected.name);
        for (size_t p = 0; p < expected.params.size() && p + 1 < count; ++p) {
            CHECK(Narrow(names[p + 1]) == expected.params[p].name);
            const VARTYPE want = expected.params[p].kind == bridge::ValueKind::Long ? VT_I4 : VT_BSTR;
            CHECK(func->lprgelemdescParam[p].tdesc.vt == want);
        }
        // The extra two are the method name and the retval name. For one parameter, count is 3 and
        // names[2] is the result's name.
        CHECK(count == expected.params.size() + 2);
        if (count == expected.params.size() + 2) CHECK(Narrow(names[count - 1]) == expected.result.name);
        // The last parameter must be an out/retval pointer whose pointed-to type matches the
        // result kind.
        const ELEMDESC& last = func->lprgelemdescParam[func->cParams - 1];
        CHECK((last.paramdesc.wParamFlags & (PARAMFLAG_FOUT | PARAMFLAG_FRETVAL)) ==
              (PARAMFLAG_FOUT | PARAMFLAG_FRETVAL));
        CHECK(last.tdesc.vt == VT_PTR);
        const VARTYPE result = expected.result.kind == bridge::ValueKind::Long ? VT_I4 : VT_BSTR;
        CHECK(last.tdesc.lptdesc && last.tdesc.lptdesc->vt == result);
        for (UINT n = 0; n < count; ++n) SysFreeString(names[n]);
        info->ReleaseFuncDesc(func);
    }

    ITypeLib* library = nullptr;
    UINT index = 0;
    info->GetContainingTypeLib(&library, &index);
    TLIBATTR* libAttr = nullptr;
    library->GetLibAttr(&libAttr);
    CHECK(IsEqualGUID(libAttr->guid, LIBID_TOURGATELib));
    CHECK(libAttr->wMajorVerNum == 1 && libAttr->wMinorVerNum == 0);
    library->ReleaseTLibAttr(libAttr);
    BSTR name = nullptr;
    // Index -1 asks for the library's own name and help string rather than one of its types.
    library->GetDocumentation(-1, &name, &doc, nullptr, nullptr);
    CHECK(Narrow(name) == "TOURGATELib");
    CHECK(Narrow(doc) == "Tourgate 1.0 Type Library");
    SysFreeString(name);
    SysFreeString(doc);
    ITypeInfo* classInfo = nullptr;
    CHECK(SUCCEEDED(library->GetTypeInfoOfGuid(CLSID_Tgate, &classInfo)));
    if (classInfo) {
        classInfo->GetDocumentation(MEMBERID_NIL, &name, &doc, nullptr, nullptr);
        CHECK(Narrow(name) == "Tgate");
        CHECK(Narrow(doc) == "Tgate Class");
        SysFreeString(name);
        SysFreeString(doc);
        classInfo->Release();
    }
    library->Release();
    info->Release();
}

}  // namespace

int main() {
    CoInitialize(nullptr);

    CLSID clsid = {};
    // The version-independent ProgID and the versioned one must resolve to the same class.
    CHECK(SUCCEEDED(CLSIDFromProgID(L"Tourgate.Tgate", &clsid)) && IsEqualGUID(clsid, CLSID_Tgate));
    CHECK(SUCCEEDED(CLSIDFromProgID(L"Tourgate.Tgate.1", &clsid)) && IsEqualGUID(clsid, CLSID_Tgate));

    ITgate* gate = nullptr;
    CHECK(SUCCEEDED(CoCreateInstance(CLSID_Tgate, nullptr, CLSCTX_INPROC_SERVER, IID_ITgate,
                                     reinterpret_cast<void**>(&gate))));
    if (gate) {
        IDispatch* dispatch = nullptr;
        CHECK(SUCCEEDED(gate->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))));
        if (dispatch) dispatch->Release();
        IUnknown* other = nullptr;
        // The object does not implement IPersist, even though IPersist is queried for safety
        // options below.
        CHECK(gate->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&other)) == E_NOINTERFACE);

        IObjectSafety* safety = nullptr;
        CHECK(SUCCEEDED(gate->QueryInterface(IID_IObjectSafety, reinterpret_cast<void**>(&safety))));
        if (safety) {
            // Each IID, including one the object refuses, must report both safety bits (untrusted
            // caller and untrusted data, together 3) as supported and enabled.
            for (const IID* iid : {&IID_IDispatch, &IID_IPersist, &IID_ITgate}) {
                DWORD supported = 0, enabled = 0;
                CHECK(safety->GetInterfaceSafetyOptions(*iid, &supported, &enabled) == S_OK);
                CHECK(supported == 3 && enabled == 3);
            }
            // Clearing the enabled bits for IDispatch is accepted as well.
            CHECK(safety->SetInterfaceSafetyOptions(IID_IDispatch, 3, 0) == S_OK);
            safety->Release();
        }

        // A null BSTR is empty text; the method still answers S_OK.
        LONG result = 1;
        CHECK(gate->SetSitus(nullptr, &result) == S_OK);
        BSTR text = nullptr;
        // Unopened, no count reply comes: "readerror", never an empty "no records".
        CHECK(gate->GetRecords(&text) == S_OK && text && Narrow(text) == "readerror");
        SysFreeString(text);

        CheckTypeLibrary(gate);
        gate->Release();
    }

    // Aggregation: only IUnknown may be asked for with an outer object.
    Outer outer;
    IUnknown* inner = nullptr;
    // With an outer object the call returns the inner, non-delegating IUnknown, which the outer
    // then uses for every other IID.
    CHECK(SUCCEEDED(CoCreateInstance(CLSID_Tgate, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void**>(&inner))));
    if (inner) {
        // Set only after creation, so the outer object's QueryInterface cannot delegate before the
        // inner exists.
        outer.inner = inner;
        ITgate* aggregated = nullptr;
        CHECK(SUCCEEDED(inner->QueryInterface(IID_ITgate, reinterpret_cast<void**>(&aggregated))));
        if (aggregated) {
            // Its IUnknown is the outer object's.
            IUnknown* identity = nullptr;
            aggregated->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
            CHECK(identity == &outer);
            aggregated->Release();
        }
        // Drops the reference from creation, which frees the inner object.
        inner->Release();
    }
    ITgate* refused = nullptr;
    CHECK(CoCreateInstance(CLSID_Tgate, &outer, CLSCTX_INPROC_SERVER, IID_ITgate,
                           reinterpret_cast<void**>(&refused)) == CLASS_E_NOAGGREGATION);

    // Runs only after every interface pointer taken in main has been released.
    CoUninitialize();
    std::printf(wine_check::failures ? "client checks FAILED\n" : "client checks passed\n");
    return wine_check::failures ? 1 : 0;
}
