// The YKT methods' bridge over a native bridge::Tgate (tests, tools): every
// call goes straight to the object, which never fails at the call itself,
// so nothing here throws BridgeError.
#pragma once

#include "bridge/tgate.h"
#include "patrolctl/ykt_methods.h"

namespace patrolctl {

class TgateBridge : public Bridge {
public:
    explicit TgateBridge(bridge::Tgate& gate) : gate_(gate) {}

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
    bridge::Tgate& gate_;
};

}  // namespace patrolctl
