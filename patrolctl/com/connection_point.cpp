// IConnectionPointContainer of the control and its one connection point.
#include "patrolctl/com/connection_point.h"

#include <olectl.h>

#include "patrolctl/com/control.h"
#include "patrolctl/com/enumerators.h"
#include "wardkey_h.h"

namespace wardkey {

EventConnectionPoint::~EventConnectionPoint() {
    for (const CONNECTDATA& sink : sinks_) sink.pUnk->Release();
}

HRESULT EventConnectionPoint::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IConnectionPoint) {
        *object = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT EventConnectionPoint::GetConnectionInterface(IID* iid) {
    if (iid == nullptr) return E_POINTER;
    *iid = events_;
    return S_OK;
}

HRESULT EventConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
    if (container == nullptr) return E_POINTER;
    *container = container_;
    container_->AddRef();
    return S_OK;
}

// A sink answers for the event interface itself, or at least as IDispatch
// (script hosts give a plain dispatch object).
HRESULT EventConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
    if (sink == nullptr || cookie == nullptr) return E_POINTER;
    *cookie = 0;
    IUnknown* held = nullptr;
    if (FAILED(sink->QueryInterface(events_, reinterpret_cast<void**>(&held))) &&
        FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&held)))) {
        return CONNECT_E_CANNOTCONNECT;
    }
    *cookie = nextCookie_++;
    sinks_.push_back(CONNECTDATA{held, *cookie});
    return S_OK;
}

HRESULT EventConnectionPoint::Unadvise(DWORD cookie) {
    for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
        if (it->dwCookie == cookie) {
            IUnknown* sink = it->pUnk;
            sinks_.erase(it);
            sink->Release();
            return S_OK;
        }
    }
    return CONNECT_E_NOCONNECTION;
}

HRESULT EventConnectionPoint::EnumConnections(IEnumConnections** connections) {
    return Enumerator<IEnumConnections, CONNECTDATA>::Create(sinks_, 0, connections);
}

HRESULT WardkeyControl::EnumConnectionPoints(IEnumConnectionPoints** points) {
    const std::vector<IConnectionPoint*> all = {&events_};
    return Enumerator<IEnumConnectionPoints, IConnectionPoint*>::Create(all, 0, points);
}

HRESULT WardkeyControl::FindConnectionPoint(REFIID riid, IConnectionPoint** point) {
    if (point == nullptr) return E_POINTER;
    *point = nullptr;
    if (riid != DIID__DWardkeyEvents) return CONNECT_E_NOCONNECTION;
    *point = &events_;
    events_.AddRef();
    return S_OK;
}

}  // namespace wardkey
