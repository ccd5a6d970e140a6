// The control's one connection point, for its event interface. The control
// fires no events, so the point only keeps the sinks a container advises
// until they are unadvised or the control goes.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <vector>

namespace wardkey {

class EventConnectionPoint final : public IConnectionPoint {
public:
    // `container` owns the point; the point's references are the container's.
    EventConnectionPoint(IConnectionPointContainer* container, REFIID events)
        : container_(container), events_(events) {}
    ~EventConnectionPoint();
    EventConnectionPoint(const EventConnectionPoint&) = delete;
    EventConnectionPoint& operator=(const EventConnectionPoint&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return container_->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return container_->Release(); }

    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override;
    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** container) override;
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override;
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override;
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** connections) override;

private:
    IConnectionPointContainer* container_;
    IID events_;
    std::vector<CONNECTDATA> sinks_;
    DWORD nextCookie_ = 1;
};

}  // namespace wardkey
