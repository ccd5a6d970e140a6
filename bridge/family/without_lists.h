// The families whose recorders take no lists (models 2050 and 6001): the
// frame recorders' operations but for the list methods, which answer at
// once and send nothing.
#pragma once

#include <string>

#include "bridge/family/frames/frame_recorders.h"

namespace bridge {

// What the list methods answer on a family without lists, sending nothing.
struct ListAnswers {
    long setSitus;
    long erasureSitus;
    const char* getSitus;
    long setEvents;
    long erasureEvents;
    long setGuard;
};

// The families that take no lists (2050 and 6001).
class WithoutLists : public FrameRecorders {
public:
    using FrameRecorders::FrameRecorders;
    long SetSitus(const std::string& value) override;
    long ErasureSitus() override;
    std::string GetSitus() override;
    long SetEvents(long etype, const std::string& value) override;
    long ErasureEvents() override;
    long SetGuard(const std::string& value) override;
};

}  // namespace bridge
