#include "patrolctl/com/itgate_bridge.h"

#include <oleauto.h>

#include <new>

#include "bridge/com/com_strings.h"
#include "patrolctl/com/identity.h"

namespace wardkey {

namespace {

using bridge_com::Narrow;
using bridge_com::Widen;

void Check(HRESULT hr) {
    if (FAILED(hr)) throw patrolctl::BridgeError{hr};
}

// A BSTR argument for the length of one call.
class BstrArgument {
public:
    explicit BstrArgument(const std::string& text) : value_(Widen(text)) {
        if (value_ == nullptr) throw std::bad_alloc();
    }
    ~BstrArgument() { SysFreeString(value_); }
    BstrArgument(const BstrArgument&) = delete;
    BstrArgument& operator=(const BstrArgument&) = delete;
    operator BSTR() const { return value_; }

private:
    BSTR value_;
};

// A long result: the HRESULT checked, the value returned.
template <typename Call>
long LongResult(Call call) {
    LONG result = 0;
    Check(call(&result));
    return result;
}

// A text result: the BSTR the bridge allocated, narrowed and freed. A BSTR
// left untouched (the bridge's way of saying nothing) is empty text.
template <typename Call>
std::string TextResult(Call call) {
    BSTR result = nullptr;
    const HRESULT hr = call(&result);
    const std::string text = SUCCEEDED(hr) ? Narrow(result) : std::string();
    SysFreeString(result);
    Check(hr);
    return text;
}

}  // namespace

std::unique_ptr<ItgateBridge> ItgateBridge::Create() {
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(kBridgeProgId, &clsid))) return nullptr;
    ITgate* gate = nullptr;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_ITgate, reinterpret_cast<void**>(&gate))) ||
        gate == nullptr) {
        return nullptr;
    }
    return std::make_unique<ItgateBridge>(gate);
}

long ItgateBridge::OpenUsb(long etype) {
    return LongResult([&](LONG* r) { return gate_->OpenUsb(etype, r); });
}

long ItgateBridge::CloseUsb() {
    return LongResult([&](LONG* r) { return gate_->CloseUsb(r); });
}

std::string ItgateBridge::GetTermno() {
    return TextResult([&](BSTR* r) { return gate_->GetTermno(r); });
}

long ItgateBridge::SetTermno(const std::string& termno) {
    const BstrArgument text(termno);
    return LongResult([&](LONG* r) { return gate_->SetTermno(text, r); });
}

long ItgateBridge::SetDateTime(long year, long month, long day, long hour, long minute, long second) {
    return LongResult([&](LONG* r) { return gate_->SetDateTime(year, month, day, hour, minute, second, r); });
}

std::string ItgateBridge::GetParamter(long param) {
    return TextResult([&](BSTR* r) { return gate_->GetParamter(param, r); });
}

long ItgateBridge::ErasureRecords() {
    return LongResult([&](LONG* r) { return gate_->ErasureRecords(r); });
}

long ItgateBridge::SetModel(long model, long shuttime) {
    return LongResult([&](LONG* r) { return gate_->SetModel(model, shuttime, r); });
}

std::string ItgateBridge::TestCommand(const std::string& command) {
    const BstrArgument text(command);
    return TextResult([&](BSTR* r) { return gate_->TestCommand(text, r); });
}

std::string ItgateBridge::GetRecordsEx(long mode) {
    return TextResult([&](BSTR* r) { return gate_->GetRecordsEx(mode, r); });
}

long ItgateBridge::GetRecordCount() {
    return LongResult([&](LONG* r) { return gate_->GetRecordCount(r); });
}

std::string ItgateBridge::GetSitus() {
    return TextResult([&](BSTR* r) { return gate_->GetSitus(r); });
}

long ItgateBridge::ErasureSitus() {
    return LongResult([&](LONG* r) { return gate_->ErasureSitus(r); });
}

}  // namespace wardkey
