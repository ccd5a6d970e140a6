// Model 6001 as a recorder family: the PX device object (px_device.h)
// forwards to the maker's library. Every method without a branch for it is
// the frame recorders'.
#pragma once

#include <memory>
#include <string>

#include "bridge/family/px/px_device.h"
#include "bridge/family/without_lists.h"

namespace bridge {

// Model 6001: the PX device object exists from Open to Close.
class PxRecorder : public WithoutLists {
public:
    using WithoutLists::WithoutLists;
    long Open() override;
    long Close() override;
    std::string GetRecords() override;
    long ErasureRecords() override;
    std::string GetTermno() override;
    long SetTermno(const std::string& termno) override;
    long SetDateTime(long y, long m, long d, long h, long mi, long s) override;

private:
    std::unique_ptr<PxDevice> device_;
};

}  // namespace bridge
