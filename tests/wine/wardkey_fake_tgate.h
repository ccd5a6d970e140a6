// A stand-in for the bridge object, registered in the container's apartment
// under Tgate's CLSID so that a control created afterwards drives it: it
// logs every call, answers a few with fixed values and fails the others
// with E_FAIL, the way a broken bridge would.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>
#include <vector>

#include "tourgate_h.h"

namespace wardkey_test {

inline std::string Narrow(const wchar_t* text) {
    std::string out;
    for (; text && *text; ++text) out += static_cast<char>(*text);
    return out;
}

class FakeTgate final : public ITgate {
public:
    std::vector<std::string> calls;
    LONG refs = 0;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_ITgate) {
            *object = static_cast<ITgate*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }  // lives on the stack

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

    // Answered: the arguments come back, so the test sees them cross.
    HRESULT STDMETHODCALLTYPE OpenUsb(LONG etype, LONG* r) override {
        calls.push_back("OpenUsb " + std::to_string(etype));
        *r = etype;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTermno(BSTR* r) override {
        calls.push_back("GetTermno");
        *r = SysAllocString(L"005678");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetTermno(BSTR termno, LONG* r) override {
        calls.push_back("SetTermno " + Narrow(termno));
        *r = static_cast<LONG>(SysStringLen(termno));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetModel(LONG imodel, LONG shuttime, LONG* r) override {
        calls.push_back("SetModel " + std::to_string(imodel) + " " + std::to_string(shuttime));
        *r = 10;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetRecordsEx(LONG mode, BSTR* r) override {
        calls.push_back("GetRecordsEx " + std::to_string(mode));
        *r = SysAllocString(L"0A1B2C3D,261213040506,10203040506009AABBCC\r\n");
        return S_OK;
    }
    // Failed: the call itself goes wrong.
    HRESULT STDMETHODCALLTYPE TestCommand(BSTR sendcmd, BSTR*) override {
        calls.push_back("TestCommand " + Narrow(sendcmd));
        return E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE CloseUsb(LONG*) override { return Failed("CloseUsb"); }
    HRESULT STDMETHODCALLTYPE SetDateTime(LONG, LONG, LONG, LONG, LONG, LONG, LONG*) override {
        return Failed("SetDateTime");
    }
    HRESULT STDMETHODCALLTYPE GetParamter(LONG, BSTR*) override { return Failed("GetParamter"); }
    HRESULT STDMETHODCALLTYPE ErasureRecords(LONG*) override { return Failed("ErasureRecords"); }
    HRESULT STDMETHODCALLTYPE GetRecordCount(LONG*) override { return Failed("GetRecordCount"); }
    HRESULT STDMETHODCALLTYPE GetSitus(BSTR*) override { return Failed("GetSitus"); }
    HRESULT STDMETHODCALLTYPE ErasureSitus(LONG*) override { return Failed("ErasureSitus"); }

    // Not called by the control.
    HRESULT STDMETHODCALLTYPE SetSitus(BSTR, LONG*) override { return Failed("SetSitus"); }
    HRESULT STDMETHODCALLTYPE SetEvents(LONG, BSTR, LONG*) override { return Failed("SetEvents"); }
    HRESULT STDMETHODCALLTYPE ErasureEvents(LONG*) override { return Failed("ErasureEvents"); }
    HRESULT STDMETHODCALLTYPE SetListenersNumber(BSTR, BSTR, BSTR, LONG*) override {
        return Failed("SetListenersNumber");
    }
    HRESULT STDMETHODCALLTYPE SetDefect(BSTR, LONG*) override { return Failed("SetDefect"); }
    HRESULT STDMETHODCALLTYPE GetRecords(BSTR*) override { return Failed("GetRecords"); }
    HRESULT STDMETHODCALLTYPE SetGuard(BSTR, LONG*) override { return Failed("SetGuard"); }
    HRESULT STDMETHODCALLTYPE SetDomain(BSTR, BSTR, LONG, LONG*) override { return Failed("SetDomain"); }
    HRESULT STDMETHODCALLTYPE SetDialParam(BSTR, BSTR, BSTR, BSTR, BSTR, LONG*) override {
        return Failed("SetDialParam");
    }
    HRESULT STDMETHODCALLTYPE SetMsgCenterNum(BSTR, LONG*) override { return Failed("SetMsgCenterNum"); }
    HRESULT STDMETHODCALLTYPE SetReceiveNum(BSTR, LONG*) override { return Failed("SetReceiveNum"); }
    HRESULT STDMETHODCALLTYPE SetFontLib(LONG, BSTR, LONG*) override { return Failed("SetFontLib"); }
    HRESULT STDMETHODCALLTYPE SetParamter(LONG, BSTR, LONG*) override { return Failed("SetParamter"); }
    HRESULT STDMETHODCALLTYPE GetBackupRecords(BSTR*) override { return Failed("GetBackupRecords"); }
    HRESULT STDMETHODCALLTYPE ErasureBackupRecords(LONG*) override { return Failed("ErasureBackupRecords"); }

private:
    HRESULT Failed(const char* method) {
        calls.push_back(method);
        return E_FAIL;
    }
};

// Hands out the one fake to whoever creates a Tgate in this apartment.
class FakeTgateFactory final : public IClassFactory {
public:
    explicit FakeTgateFactory(FakeTgate* gate) : gate_(gate) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (outer) return CLASS_E_NOAGGREGATION;
        return gate_->QueryInterface(riid, object);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    FakeTgate* gate_;
};

}  // namespace wardkey_test
