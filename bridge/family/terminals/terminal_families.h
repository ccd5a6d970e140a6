// Models 9000 and 9001 as recorder families: the databases of the two
// hand-held terminals' applications (app_sources.h). Every method without a
// branch for them is the frame recorders'.
#pragma once

#include <memory>
#include <string>

#include "bridge/family/frames/frame_recorders.h"
#include "bridge/family/terminals/app_sources.h"

namespace bridge {

// What a terminal's methods answer without its database source (after a
// failed open, or after Close).
struct SourcelessAnswers {
    const char* getRecords;
    long erasureRecords;
    const char* getTermno;
    long setTermno;  // BeatdeskTerminal only: Beatlog's goes out as frames
    long setParamter;  // BeatlogTerminal only
    long setSitus;
    long erasureSitus;
    const char* getSitus;
    long setEvents;
    long erasureEvents;
    long setGuard;
};

// Model 9000: the Beatlog application's databases.
class BeatlogTerminal : public FrameRecorders {
public:
    using FrameRecorders::FrameRecorders;
    long Open() override;
    long Close() override;
    std::string GetRecords() override;
    long ErasureRecords() override;
    std::string GetTermno() override;
    long SetParamter(long param, const std::string& value) override;
    long SetSitus(const std::string& value) override;
    long ErasureSitus() override;
    std::string GetSitus() override;
    long SetEvents(long etype, const std::string& value) override;
    long ErasureEvents() override;
    long SetGuard(const std::string& value) override;

private:
    std::unique_ptr<BeatlogSource> source_;
};

// Model 9001: the Beatdesk application's databases.
class BeatdeskTerminal : public FrameRecorders {
public:
    using FrameRecorders::FrameRecorders;
    long Open() override;
    long Close() override;
    std::string GetRecords() override;
    long ErasureRecords() override;
    std::string GetTermno() override;
    long SetTermno(const std::string& termno) override;
    long SetSitus(const std::string& value) override;
    long ErasureSitus() override;
    std::string GetSitus() override;
    long SetEvents(long etype, const std::string& value) override;
    long ErasureEvents() override;
    long SetGuard(const std::string& value) override;

private:
    std::unique_ptr<BeatdeskSource> source_;
};

}  // namespace bridge
