// Model 2050 as a recorder family: its own byte protocol (model2050.h), a
// port per operation. Every method without a branch for it is the frame
// recorders'.
#pragma once

#include <string>

#include "bridge/family/model2050/model2050.h"
#include "bridge/family/without_lists.h"

namespace bridge {

// Model 2050: every operation finds the cable's port and opens it itself.
class Model2050Recorder : public WithoutLists {
public:
    explicit Model2050Recorder(FamilyContext& context);
    long Open() override;
    long Close() override;
    std::string GetRecords() override;
    long ErasureRecords() override;
    std::string GetTermno() override;
    long SetTermno(const std::string& termno) override;
    long SetDateTime(long y, long m, long d, long h, long mi, long s) override;
    long SetParamter(long param, const std::string& value) override;
    std::string GetParamter(long param) override;

private:
    // The port the operation opens, once a port a closed 3002 session left
    // open has been let go.
    std::string Port();

    Model2050 protocol_;
};

}  // namespace bridge
