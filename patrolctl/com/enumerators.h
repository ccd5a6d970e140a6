// The enumerators a connection point container hands out: a snapshot of
// the connection points or of the connections, each item holding a
// reference for as long as the enumerator (or the caller's copy) lives.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <new>
#include <vector>

#include "patrolctl/com/module.h"

namespace wardkey {

inline IUnknown* Unknown(IConnectionPoint* point) { return point; }
inline IUnknown* Unknown(const CONNECTDATA& connection) { return connection.pUnk; }

template <class Interface>
REFIID EnumeratorIid();
template <>
inline REFIID EnumeratorIid<IEnumConnectionPoints>() { return IID_IEnumConnectionPoints; }
template <>
inline REFIID EnumeratorIid<IEnumConnections>() { return IID_IEnumConnections; }

// Interface is IEnumConnectionPoints (Item IConnectionPoint*) or
// IEnumConnections (Item CONNECTDATA).
template <class Interface, class Item>
class Enumerator final : public Interface {
public:
    static HRESULT Create(const std::vector<Item>& items, size_t position, Interface** out) {
        if (out == nullptr) return E_POINTER;
        *out = new (std::nothrow) Enumerator(items, position);
        return *out ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (riid == IID_IUnknown || riid == EnumeratorIid<Interface>()) {
            *object = static_cast<Interface*>(this);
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

    HRESULT STDMETHODCALLTYPE Next(ULONG count, Item* out, ULONG* fetched) override {
        if (out == nullptr || (fetched == nullptr && count != 1)) return E_POINTER;
        ULONG given = 0;
        for (; given < count && position_ < items_.size(); ++given, ++position_) {
            out[given] = items_[position_];
            Unknown(out[given])->AddRef();
        }
        if (fetched) *fetched = given;
        return given == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        const size_t left = items_.size() - position_;
        position_ += count < left ? count : left;
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        position_ = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(Interface** out) override { return Create(items_, position_, out); }

private:
    Enumerator(const std::vector<Item>& items, size_t position) : items_(items), position_(position) {
        for (const Item& item : items_) Unknown(item)->AddRef();
    }
    ~Enumerator() {
        for (const Item& item : items_) Unknown(item)->Release();
    }

    ModuleObject counted_;
    LONG refs_ = 1;
    std::vector<Item> items_;
    size_t position_;
};

}  // namespace wardkey
