#include "patrolctl/tgate_bridge.h"

namespace patrolctl {

long TgateBridge::OpenUsb(long etype) { return gate_.OpenUsb(etype); }
long TgateBridge::CloseUsb() { return gate_.CloseUsb(); }
std::string TgateBridge::GetTermno() { return gate_.GetTermno(); }
long TgateBridge::SetTermno(const std::string& termno) { return gate_.SetTermno(termno); }
long TgateBridge::SetDateTime(long year, long month, long day, long hour, long minute, long second) {
    return gate_.SetDateTime(year, month, day, hour, minute, second);
}
std::string TgateBridge::GetParamter(long param) { return gate_.GetParamter(param); }
long TgateBridge::ErasureRecords() { return gate_.ErasureRecords(); }
long TgateBridge::SetModel(long model, long shuttime) { return gate_.SetModel(model, shuttime); }
std::string TgateBridge::TestCommand(const std::string& command) { return gate_.TestCommand(command); }
std::string TgateBridge::GetRecordsEx(long mode) { return gate_.GetRecordsEx(mode); }
long TgateBridge::GetRecordCount() { return gate_.GetRecordCount(); }
std::string TgateBridge::GetSitus() { return gate_.GetSitus(); }
long TgateBridge::ErasureSitus() { return gate_.ErasureSitus(); }

}  // namespace patrolctl
