// The families whose recorders have links of their own: model 2050's byte
// protocol, the PX device library (6001) and the databases of the two
// hand-held terminals (9000, 9001). Each serves the methods its recorder has
// a branch for; every other method is the frame recorders' (see
// frame_recorders.h), as for a model without a branch for it.
#pragma once

#include <memory>
#include <string>

#include "bridge/family/app_sources.h"
#include "bridge/family/frame_recorders.h"
#include "bridge/family/model2050.h"
#include "bridge/family/px_device.h"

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
