// The YKT methods' bridge over the registered Tourgate object: each call goes
// to ITgate with BSTR and long arguments; a failing HRESULT throws
// BridgeError. Text crosses in the ANSI code page, as the bridge keeps it.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "patrolctl/ykt_methods.h"
#include "tourgate_h.h"

namespace wardkey {

class ItgateBridge final : public patrolctl::Bridge {
public:
    // Creates the bridge object through the ProgID "Tourgate.Tgate"; null
    // when it is not registered or cannot be created.
    static std::unique_ptr<ItgateBridge> Create();

    explicit ItgateBridge(ITgate* gate) : gate_(gate) {}  // takes the reference
    ~ItgateBridge() override { gate_->Release(); }
    ItgateBridge(const ItgateBridge&) = delete;
    ItgateBridge& operator=(const ItgateBridge&) = delete;

    long OpenUsb(long etype) override;
    long CloseUsb() override;
    std::string GetTermno() override;
    long SetTermno(const std::string& termno) override;
    long SetDateTime(long year, long month, long day, long hour, long minute, long second) override;
    std::string GetParamter(long param) override;
    long ErasureRecords() override;
    long SetModel(long model, long shuttime) override;
    std::string TestCommand(const std::string& command) override;
    std::string GetRecordsEx(long mode) override;
    long GetRecordCount() override;
    std::string GetSitus() override;
    long ErasureSitus() override;

private:
    ITgate* gate_;
};

}  // namespace wardkey
