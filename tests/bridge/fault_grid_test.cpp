// The fault grid: every read and write-then-read method of the frame
// recorders, on every link, against every way the simulated recorder can
// misbehave. Rows are scenarios; columns are models (one per link) times
// faults. A cell plays its scenario on a fresh recorder with the fault and
// holds the outcome against the same scenario without it:
//   - each result is the clean one, or a failure as the method reports
//     failures (a negative number, "readerror", "error", "-3001", or "" from
//     the methods that answer "" when nothing came);
//   - a write that reports success has changed the recorder as the clean
//     write did (the simulator's own state is looked at);
//   - a read after a write gives the clean read-back, or, when the write did
//     not reach the recorder, what the recorder still holds, or a failure;
//   - the whole cell takes at most five minutes of virtual time.
// A success with other data fails the cell. Everything runs on a FakeClock.
//
// Every fault is played twice: from the start, before OpenUsb (as
// `tgate --fault` plays it), and from just after a clean OpenUsb, so that the
// faults that stop the greeting reach the method too. A fault name the
// simulator does not take (yet) makes its cells skipped, counted and named in
// the summary at the end.
//
// One test per scenario and model, e.g.
//   fault_grid_test --gtest_filter='FaultGrid/Cells.Hold/GetRecords_1101_serial'
// one cell: that filter and FAULT_GRID_FAULT=late (the fault as the cell names
// it, e.g. failblock=2), and FAULT_GRID_PHASE=open or method for one of its
// two plays. FAULT_GRID_VERBOSE=1 prints what every cell's run gave.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "bridge/tgate.h"
#include "platform/fake_clock.h"
#include "sim/recorder/record_file.h"
#include "sim/recorder/recorder_sim.h"
#include "sim/recorder/sim_serial.h"
#include "tests/support/sim_bench.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Blocks = std::vector<Bytes>;

const std::string kSamples = std::string(YKT_SOURCE_DIR) + "/sim/recorder/samples/";

// A cell that needs longer than this has hung; a call still running at the
// second bound is cut off, so that a loop on virtual time cannot stall the run.
constexpr uint64_t kHangBoundMicros = 5ull * 60 * 1000 * 1000;
constexpr uint64_t kCutOffMicros = 30ull * 60 * 1000 * 1000;

// ---------------------------------------------------------------------------
// The recorders' data, written out from the documented record layouts.

uint8_t Bcd(int value) { return static_cast<uint8_t>((value / 10) * 16 + value % 10); }

// 2002: identifier (4 bytes, high first), then BCD second, minute, hour, day, month, year.
Bytes Record2002(int n) {
    return {0x00, 0x01, 0xE2, static_cast<uint8_t>(0x40 + n), Bcd(n % 60), 0x30, 0x08, 0x14, 0x05, 0x24};
}
// 3001 'E': kind, year, month, day, hour, minute, second, identifier (2),
// event bits (4), two unused bytes, a signed extra byte.
Bytes Record3001(int n) {
    return {'E', 24, 5, 20, 8, 30, static_cast<uint8_t>(n % 60), 0x1B, static_cast<uint8_t>(0x0A + n), 0x05, 0, 0, 0,
            0, 0, 0};
}
// 8004 'B' (also the backup records): kind, identifier (4), year, month, day,
// hour, minute, second, second identifier (4), event bits (4).
Bytes Record8004(int n) {
    return {'B', 0x11, 0x22, 0x33, static_cast<uint8_t>(n), 24, 5, 20, 10, 30, static_cast<uint8_t>(n % 60),
            0xAA, 0xBB, 0xCC, 0xDD, 0x05, 0, 0, 0};
}
// 1107 records: identifier (4), second, minute, hour, day, month, year, ten
// data bytes. Served in pages; in blocks too, where the decoder starts one
// byte further on (records from byte 8), so those lines come out shifted.
Bytes Record1107(int n) {
    return {0x12, 0x34, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n), static_cast<uint8_t>(n % 60), 30, 10,
            20, 5, 24, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
}
// A collected site of `size` bytes: a tag (2 bytes, 1001), a tag (4 bytes,
// 1107), or a position (13 bytes, the others: coordinates 1 and 2, degrees
// x 10^6 high byte first, hour, minute, second, month, day). A position
// carries its own time; a tag's line would carry the host's.
Bytes Site(size_t size, int n) {
    const uint8_t k = static_cast<uint8_t>(n);
    if (size == 2) return {static_cast<uint8_t>(0x10 + k), 0xAB};
    if (size == 4) return {0x01, 0x02, 0x03, k};
    return {0x06, 0xF1, 0xA6, static_cast<uint8_t>(0x20 + k), 0x02, 0x60, 0xD3, 0x60, 8, static_cast<uint8_t>(n % 60),
            16, 5, 20};
}

// Several blocks of whole records, the last one shorter.
Blocks BlocksOf(Bytes (*record)(int), int perBlock, int blocks) {
    Blocks out;
    int n = 0;
    for (int b = 0; b < blocks; ++b) {
        Bytes block;
        const int records = b + 1 == blocks && perBlock > 1 ? perBlock - 1 : perBlock;
        for (int r = 0; r < records; ++r) {
            const Bytes one = record(n++);
            block.insert(block.end(), one.begin(), one.end());
        }
        out.push_back(block);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Columns: the models, one per link.

enum class Link { kSerial, kEasyUsb, kCh375 };

struct Model {
    const char* name;         // as the cells name it
    int recorder;             // the simulated recorder's own model
    int etype;                // what OpenUsb is given
    Link link;
    const char* sample;       // record file in sim/recorder/samples/; nullptr: generated records
    Bytes (*record)(int n);   // the generated records (without a sample)
    const char* termno;       // what SetTermno writes
    const char* sites;        // what SetSitus uploads
};

// Site texts in the forms the models take.
const char kSiteLines[] = "0A1B,Gate,116.3,39.9,125(1)\r\n0A1C,Tail,116.4,39.8,126(2,3)\r\n0A1D,Yard,116.5,39.7,127(4)\r\n";
const char kSiteItems[] = "0102030405A1\r\n0102030405A2\r\n0102030405A3\r\n";
const char kGpsSites[] = "GPS\r\n0A1B,Gate,116.3,39.9,125(1)\r\n0A1C,Tail,116.4,39.8,126(2)\r\n";
const char kEmSites[] = "EM\r\n01020304\r\n01020305\r\n01020306\r\n";
const char kEvents[] = "Fire\r\nSmoke\r\nFlood\r\n";

const Model kModels[] = {
    {"1101 serial", 1101, 1101, Link::kSerial, "1101.hex", nullptr, "4321", kSiteLines},
    {"1102 serial", 1102, 1102, Link::kSerial, "1102.hex", nullptr, "4321", kSiteLines},
    {"1104 as 1103 serial", 1103, 1104, Link::kSerial, "1104.hex", nullptr, "4321", kSiteItems},
    {"2002 serial", 2002, 2002, Link::kSerial, nullptr, Record2002, "4321", kSiteLines},
    {"20012002 as 2002 serial", 2002, 20012002, Link::kSerial, nullptr, Record2002, "4321", kSiteLines},
    {"3002 as 3001 serial", 3002, 3002, Link::kSerial, nullptr, Record3001, "4321:GRID", kGpsSites},
    {"1107 as 8004 serial", 1107, 1107, Link::kSerial, nullptr, Record1107, "4321", kEmSites},
    {"8004 serial", 8004, 8004, Link::kSerial, nullptr, Record8004, "4321", kEmSites},
    {"1001 EasyUSB", 1001, 1001, Link::kEasyUsb, "1001.hex", nullptr, "4321", kSiteLines},
    {"1001 CH375", 1001, 1001, Link::kCh375, "1001.hex", nullptr, "4321", kSiteLines},
};

const Model* FindModel(const std::string& name) {
    for (const Model& model : kModels) {
        if (name == model.name) return &model;
    }
    return nullptr;
}

// A recorder loaded with records (several blocks), backup records, pages
// (served by a 1107), collected sites and a parameter list: the sample
// file's, and generated ones for whatever the file does not have.
void Load(sim::RecorderSimulator& recorder, const Model& model) {
    sim::RecordFile file;
    if (model.sample != nullptr) {
        std::string error;
        const auto loaded = sim::LoadRecordFile(kSamples + model.sample, &error);
        if (!loaded) {
            ADD_FAILURE() << error;
        } else {
            file = *loaded;
        }
    }
    if (file.blocks.empty() && model.record != nullptr) {
        const sim::RecorderProfile& profile = sim::ProfileFor(model.recorder);
        const Bytes one = model.record(0);
        const int perBlock = (profile.maxBlockLength - 11) / static_cast<int>(one.size());
        file.blocks = BlocksOf(model.record, perBlock, 4);
    }
    if (file.backupBlocks.empty()) file.backupBlocks = BlocksOf(Record8004, 2, 3);
    if (file.pageRecords.empty()) {
        for (int n = 0; n < 250; ++n) file.pageRecords.push_back(Record1107(n));  // pages 0 and 1 full, 2 half
    }
    // Sites for three blocks, the last one not full.
    const auto format = recorder.Lists().CollectedSiteFormat();
    const size_t size = static_cast<size_t>(format.entrySize);
    const int perBlock = (format.blockLength - 11) / format.entrySize;
    size_t bytes = 0;
    for (const Bytes& entry : file.sites) bytes += entry.size();
    for (int n = static_cast<int>(bytes / size); n < 3 * perBlock - 1; ++n) file.sites.push_back(Site(size, n));
    // A parameter list from before (the models with one keep it apart from
    // their records), so that a list read that stops early shows.
    recorder.Settings().State().parameterList = {{0, "OLDER"}, {1, "OLDEST"}};
    recorder.SetBlocks(file.blocks);
    recorder.SetBackupBlocks(file.backupBlocks);
    recorder.SetPageRecords(file.pageRecords);
    recorder.Lists().SetCollectedSites(file.sites);
}

// ---------------------------------------------------------------------------
// Rows: the scenarios.

// How a method reports failure.
enum class Fails {
    kNegative,    // a negative number
    kText,        // "readerror", "error" or "-3001"
    kTextOrEmpty, // those, or "" (the methods that answer "" when no reply came)
};

bool IsFailure(Fails fails, const std::string& result) {
    switch (fails) {
        case Fails::kNegative:
            return !result.empty() && result[0] == '-';
        case Fails::kTextOrEmpty:
            if (result.empty()) return true;
            [[fallthrough]];
        case Fails::kText:
            return result == "readerror" || result == "error" || result == "-3001";
    }
    return false;
}

struct Step {
    const char* call;  // as the messages name it
    bool write;
    Fails fails;
    std::string (*run)(bridge::Tgate& gate, const Model& model);
    std::vector<std::string> only = {};  // the models it runs on; empty: every model of the scenario
};

bool RunsOn(const std::vector<std::string>& only, const Model& model) {
    if (only.empty()) return true;
    for (const std::string& name : only) {
        if (name == model.name) return true;
    }
    return false;
}

struct Scenario {
    const char* name;
    std::vector<std::string> models;  // empty: every model
    std::vector<Step> steps;
    // What the writes change, as the recorder holds it; nullptr: reads only.
    std::string (*state)(const sim::RecorderSimulator& recorder);
    // The highest block or page the scenario reads (for the faults of block
    // or page N); nullptr: it reads none.
    int (*last)(const Model& model, const sim::RecorderSimulator& recorder);
};

std::string Number(long value) { return std::to_string(value); }

int LastRecordBlock(const Model&, const sim::RecorderSimulator& r) { return static_cast<int>(r.Blocks().size()) - 1; }
int LastBackupBlock(const Model&, const sim::RecorderSimulator& r) {
    return static_cast<int>(r.BackupBlocks().size()) - 1;
}
// GetRecordsEx(0) reads page 0 on the paging model, and downloads elsewhere.
int LastBlockOrPage0(const Model& m, const sim::RecorderSimulator& r) {
    return m.recorder == 1107 ? 0 : LastRecordBlock(m, r);
}
int Page2(const Model&, const sim::RecorderSimulator&) { return 2; }
int LastSiteBlock(const Model& m, const sim::RecorderSimulator& r) {
    const auto format = r.Lists().CollectedSiteFormat();
    if (format.request == 0) return LastRecordBlock(m, r);  // its site request is its record request
    size_t bytes = 0;
    for (const Bytes& entry : r.Lists().State().collected) bytes += entry.size();
    const size_t perBlock = static_cast<size_t>((format.blockLength - 11) / format.entrySize);
    const size_t entries = bytes / static_cast<size_t>(format.entrySize);
    return static_cast<int>((entries + perBlock - 1) / perBlock) - 1;
}

std::string TermnoState(const sim::RecorderSimulator& r) {
    return "terminal number " + std::to_string(r.Settings().State().terminalNumber) + ", name \"" +
           r.Settings().State().terminalName + "\"";
}
std::string ClockState(const sim::RecorderSimulator& r) {
    const sim::ClockFields t = r.Settings().Clock();
    char text[48];
    std::snprintf(text, sizeof text, "clock %04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}
std::string ParameterListState(const sim::RecorderSimulator& r) {
    std::string text = "parameter list:";
    for (const auto& [index, entry] : r.Settings().State().parameterList) {
        text += " " + std::to_string(index) + "=\"" + entry + "\"";
    }
    return text;
}
std::string ListState(const sim::RecorderSimulator& r) { return r.Lists().Describe(); }

const std::vector<std::string> kModels8004 = {"1107 as 8004 serial", "8004 serial"};
const std::vector<std::string> kParameterListModels = {"1102 serial", "1104 as 1103 serial", "2002 serial",
                                                       "20012002 as 2002 serial", "1107 as 8004 serial",
                                                       "8004 serial"};
const std::vector<std::string> kParameterListReaders = {"1102 serial", "1104 as 1103 serial", "1107 as 8004 serial",
                                                        "8004 serial"};

const std::vector<Scenario>& Scenarios() {
    static const std::vector<Scenario> scenarios = {
        {"GetRecords", {},
         {{"GetRecords", false, Fails::kText, [](bridge::Tgate& g, const Model&) { return g.GetRecords(); }}},
         nullptr, LastRecordBlock},
        {"GetRecordsEx(0)", {},
         {{"GetRecordsEx(0)", false, Fails::kText, [](bridge::Tgate& g, const Model&) { return g.GetRecordsEx(0); }}},
         nullptr, LastBlockOrPage0},
        {"GetBackupRecords", {},
         {{"GetBackupRecords", false, Fails::kText,
           [](bridge::Tgate& g, const Model&) { return g.GetBackupRecords(); }}},
         nullptr, LastBackupBlock},
        {"GetRecordsEx(2)", {"1107 as 8004 serial"},
         {{"GetRecordsEx(2)", false, Fails::kText, [](bridge::Tgate& g, const Model&) { return g.GetRecordsEx(2); }}},
         nullptr, Page2},
        {"GetSitus", {},
         {{"GetSitus", false, Fails::kText, [](bridge::Tgate& g, const Model&) { return g.GetSitus(); }}},
         nullptr, LastSiteBlock},
        {"GetRecordCount", {},
         {{"GetRecordCount", false, Fails::kNegative,
           [](bridge::Tgate& g, const Model&) { return Number(g.GetRecordCount()); }}},
         nullptr, nullptr},
        {"GetTermno", {},
         {{"GetTermno", false, Fails::kTextOrEmpty, [](bridge::Tgate& g, const Model&) { return g.GetTermno(); }}},
         nullptr, nullptr},
        {"GetParamter(25)", kModels8004,
         {{"GetParamter(25)", false, Fails::kText, [](bridge::Tgate& g, const Model&) { return g.GetParamter(25); }}},
         nullptr, nullptr},
        {"GetParamter(0)", kParameterListReaders,
         {{"GetParamter(0)", false, Fails::kText, [](bridge::Tgate& g, const Model&) { return g.GetParamter(0); }}},
         nullptr, nullptr},
        {"SetTermno, GetTermno", {},
         {{"SetTermno", true, Fails::kNegative,
           [](bridge::Tgate& g, const Model& m) { return Number(g.SetTermno(m.termno)); }},
          {"GetTermno", false, Fails::kTextOrEmpty, [](bridge::Tgate& g, const Model&) { return g.GetTermno(); }}},
         TermnoState, nullptr},
        {"SetDateTime, GetParamter(25)", {},
         {{"SetDateTime", true, Fails::kNegative,
           [](bridge::Tgate& g, const Model&) { return Number(g.SetDateTime(2027, 1, 2, 3, 4, 5)); }},
          {"GetParamter(25)", false, Fails::kText, [](bridge::Tgate& g, const Model&) { return g.GetParamter(25); },
           kModels8004}},
         ClockState, nullptr},
        {"SetParamter(0), GetParamter(0)", kParameterListModels,
         {{"SetParamter(0)", true, Fails::kNegative,
           [](bridge::Tgate& g, const Model&) { return Number(g.SetParamter(0, "ALPHA,BRAVO,CHARLIE")); }},
          {"GetParamter(0)", false, Fails::kText, [](bridge::Tgate& g, const Model&) { return g.GetParamter(0); },
           kParameterListReaders}},
         ParameterListState, nullptr},
        {"SetSitus", {},
         {{"SetSitus", true, Fails::kNegative,
           [](bridge::Tgate& g, const Model& m) { return Number(g.SetSitus(m.sites)); }}},
         ListState, nullptr},
        {"SetEvents", {},
         {{"SetEvents", true, Fails::kNegative,
           [](bridge::Tgate& g, const Model&) { return Number(g.SetEvents(0, kEvents)); }}},
         ListState, nullptr},
    };
    return scenarios;
}

// ---------------------------------------------------------------------------
// Faults.

// The fault names the simulator lists, and those it is about to learn.
std::vector<std::string> FaultTemplates(std::vector<std::string>* listed) {
    std::vector<std::string> names;
    const std::string text = sim::FaultNames();
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(',', at);
        if (end == std::string::npos) end = text.size();
        std::string name = text.substr(at, end - at);
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        if (!name.empty()) names.push_back(name);
        at = end + 1;
    }
    *listed = names;
    for (const std::string coming : {"lateopen", "latecount", "latepage=N", "latereply=K", "needspause"}) {
        // Listed already, perhaps with another letter for its number.
        const size_t eq = coming.find('=');
        const std::string base = eq == std::string::npos ? coming : coming.substr(0, eq + 1);
        bool known = false;
        for (const std::string& name : names) {
            known = known || (eq == std::string::npos ? name == coming : name.compare(0, base.size(), base) == 0);
        }
        if (!known) names.push_back(coming);
    }
    return names;
}

struct Fault {
    std::string name;    // as ApplyFault takes it
    std::string listed;  // the template it comes from ("failblock=N")
};

// The "=N" faults for block or page 0 and the last one read; the late
// replies for the first five replies.
std::vector<Fault> ExpandFaults(const std::vector<std::string>& templates, int last) {
    std::vector<Fault> faults;
    for (const std::string& name : templates) {
        const size_t eq = name.find('=');
        if (eq == std::string::npos) {
            faults.push_back({name, name});
            continue;
        }
        const std::string base = name.substr(0, eq + 1);
        std::vector<int> indices = {0};
        if (base == "latereply=") {
            indices = {0, 1, 2, 3, 4};
        } else if (last > 0) {
            indices.push_back(last);
        }
        for (int i : indices) faults.push_back({base + std::to_string(i), name});
    }
    return faults;
}

// ---------------------------------------------------------------------------
// Playing a scenario.

struct CutOff {};

// The bridge's clock: the fake clock, which stops the call it is in once
// virtual time passes the cut-off (armed only while the scenario runs).
class GuardedClock : public platform::Clock {
public:
    explicit GuardedClock(platform::FakeClock& clock) : clock_(clock) {}
    void Arm(uint64_t atMicros) { cutOffAt_ = atMicros; }
    void Disarm() { cutOffAt_ = 0; }
    uint32_t TickCount() override {
        Check();
        return clock_.TickCount();
    }
    int64_t WallSeconds() override { return clock_.WallSeconds(); }
    platform::LocalTime Now() override { return clock_.Now(); }
    void Sleep(uint32_t milliseconds) override {
        Check();
        clock_.Sleep(milliseconds);
    }

private:
    void Check() {
        if (cutOffAt_ != 0 && clock_.Micros() > cutOffAt_) {
            cutOffAt_ = 0;  // once: the unwinding may ask for the time again
            throw CutOff();
        }
    }
    platform::FakeClock& clock_;
    uint64_t cutOffAt_ = 0;
};

// One machine with the model's recorder on its link; the bridge's clock
// cuts a run off when it goes on too long.
struct Bench : testing_support::UsbSimBench {
    explicit Bench(const Model& model)
        : UsbSimBench(model.recorder, model.link == Link::kEasyUsb ? std::vector<std::string>{"PDIUSBD12 USB Device"}
                                                                   : std::vector<std::string>{}),
          guarded(clock) {
        serial.SetPlugged(model.link == Link::kSerial);
        recorder.Settings().FixClock({2026, 6, 12, 8, 0, 0});  // the same time in every run
        environment.clock = &guarded;
    }
    GuardedClock guarded;
};

enum class Phase { kClean, kFromOpen, kAfterOpen };

struct Outcome {
    bool opened = false;
    std::string open;                  // OpenUsb's result
    std::vector<const Step*> steps;    // the steps that ran
    std::vector<std::string> results;  // and their results
    std::string stateBefore;
    std::string stateAfter;
    uint64_t micros = 0;  // virtual time from OpenUsb to the object's release
    bool cutOff = false;
};

Outcome Play(const Scenario& scenario, const Model& model, const std::string& fault, Phase phase, bool writes) {
    Outcome out;
    Bench bench(model);
    Load(bench.recorder, model);
    if (scenario.state != nullptr) out.stateBefore = scenario.state(bench.recorder);
    if (phase == Phase::kFromOpen) sim::ApplyFault(bench.recorder.Faults(), fault);
    auto gate = std::make_unique<bridge::Tgate>(bench.environment);
    const uint64_t start = bench.clock.Micros();
    bench.guarded.Arm(start + kCutOffMicros);
    try {
        const long open = gate->OpenUsb(model.etype);
        out.open = Number(open);
        out.opened = open > 0;
        if (out.opened) {
            if (phase == Phase::kAfterOpen) sim::ApplyFault(bench.recorder.Faults(), fault);
            for (const Step& step : scenario.steps) {
                if (!RunsOn(step.only, model) || (step.write && !writes)) continue;
                out.steps.push_back(&step);
                out.results.push_back(step.run(*gate, model));
            }
        }
    } catch (const CutOff&) {
        out.cutOff = true;
    }
    bench.guarded.Disarm();
    gate.reset();
    out.micros = bench.clock.Micros() - start;
    if (scenario.state != nullptr) out.stateAfter = scenario.state(bench.recorder);
    return out;
}

// ---------------------------------------------------------------------------
// Judging a cell.

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

std::string Quote(const std::string& text, size_t limit = 60) {
    std::string shown = text.size() > limit ? text.substr(0, limit) + "..." : text;
    for (char& c : shown) {
        if (c == '\r' || c == '\n') c = '|';
    }
    return "\"" + shown + "\"";
}

// What a run gave, on one line.
std::string Describe(const Outcome& run) {
    std::string text = "OpenUsb " + run.open;
    for (size_t i = 0; i < run.steps.size(); ++i) {
        text += ", " + std::string(run.steps[i]->call) + " " + Quote(run.results[i], 40);
    }
    if (run.cutOff) text += ", cut off";
    return text + " (" + std::to_string(run.micros / 1000) + " ms virtual)";
}

// Two results side by side; long texts from their first differing line.
std::string Difference(const std::string& clean, const std::string& faulty) {
    if (clean.find('\n') == std::string::npos && faulty.find('\n') == std::string::npos) {
        return "clean " + Quote(clean) + ", faulty " + Quote(faulty);
    }
    const std::vector<std::string> a = Lines(clean);
    const std::vector<std::string> b = Lines(faulty);
    size_t k = 0;
    while (k < a.size() && k < b.size() && a[k] == b[k]) ++k;
    return "from line " + std::to_string(k + 1) + ": clean " + (k < a.size() ? Quote(a[k]) : "(ends)") +
           ", faulty " + (k < b.size() ? Quote(b[k]) : "(ends)") + " (" + std::to_string(a.size()) +
           " lines clean, " + std::to_string(b.size()) + " faulty)";
}

// Empty when the faulty run holds; else what went wrong.
std::string Judge(const Outcome& clean, const Outcome& untouched, const Outcome& faulty) {
    if (faulty.cutOff) return "hang: still running after " + std::to_string(kCutOffMicros / 60000000) + " virtual minutes";
    if (faulty.micros > kHangBoundMicros) {
        return "hang: took " + std::to_string(faulty.micros / 1000000) + " s of virtual time";
    }
    if (!faulty.opened) return "";  // OpenUsb reported the failure
    if (faulty.open != clean.open) return "OpenUsb succeeded with other data: " + Difference(clean.open, faulty.open);
    bool wrote = false;
    for (size_t i = 0; i < faulty.steps.size(); ++i) {
        const Step& step = *faulty.steps[i];
        const std::string& result = faulty.results[i];
        if (result == clean.results[i] || IsFailure(step.fails, result)) {
            wrote = wrote || (step.write && !IsFailure(step.fails, result));
            continue;
        }
        if (!step.write && faulty.stateAfter == faulty.stateBefore) {
            // The write did not reach the recorder: what it holds still is right.
            for (size_t j = 0; j < untouched.steps.size(); ++j) {
                if (untouched.steps[j] == &step && untouched.results[j] == result) return "";
            }
        }
        return std::string(step.call) + " succeeded with other data: " + Difference(clean.results[i], result);
    }
    if (wrote && faulty.stateAfter != clean.stateAfter) {
        return "a write reported success but the recorder holds other data: " +
               Difference(clean.stateAfter, faulty.stateAfter);
    }
    return "";
}

// ---------------------------------------------------------------------------
// The tally over the whole run, printed at its end.

struct Tally {
    int run = 0;
    int passed = 0;
    int skipped = 0;
    std::vector<std::string> skippedFaults;
    std::vector<std::string> failed;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

Tally& TheTally() {
    static Tally tally;
    return tally;
}

class Summary : public ::testing::Environment {
public:
    void TearDown() override {
        const Tally& t = TheTally();
        if (t.run == 0 && t.skipped == 0) return;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t.start).count();
        std::printf("fault grid: %d cells, %d run: %d passed, %zu failed; %d skipped (%.1f s real time)\n",
                    t.run + t.skipped, t.run, t.passed, t.failed.size(), t.skipped, seconds);
        if (!t.skippedFaults.empty()) {
            std::string names;
            for (const std::string& name : t.skippedFaults) names += (names.empty() ? "" : ", ") + name;
            std::printf("skipped, unknown to the simulator: %s\n", names.c_str());
        }
        for (const std::string& cell : t.failed) std::printf("  FAILED %s\n", cell.c_str());
    }
};
[[maybe_unused]] const ::testing::Environment* const kSummary = ::testing::AddGlobalTestEnvironment(new Summary);

// ---------------------------------------------------------------------------
// The grid: one test per scenario and model, a cell per fault and phase.

struct Row {
    const Scenario* scenario;
    const Model* model;
};

std::vector<Row> Rows() {
    std::vector<Row> rows;
    for (const Scenario& scenario : Scenarios()) {
        for (const Model& model : kModels) {
            if (RunsOn(scenario.models, model)) rows.push_back({&scenario, &model});
        }
    }
    return rows;
}

std::string Identifier(const std::string& text) {
    std::string id;
    for (char c : text) {
        const bool word = std::isalnum(static_cast<unsigned char>(c)) != 0;
        if (word) {
            id += c;
        } else if (!id.empty() && id.back() != '_') {
            id += '_';
        }
    }
    while (!id.empty() && id.back() == '_') id.pop_back();
    return id;
}

std::string Getenv(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

void PrintTo(const Row& row, std::ostream* out) { *out << row.scenario->name << " on " << row.model->name; }

class Cells : public ::testing::TestWithParam<Row> {};

TEST_P(Cells, Hold) {
    const Scenario& scenario = *GetParam().scenario;
    const Model& model = *GetParam().model;
    const std::string row = std::string(scenario.name) + " | " + model.name;

    // Without a fault the scenario must work, or the grid tests nothing.
    const Outcome clean = Play(scenario, model, "", Phase::kClean, true);
    ASSERT_TRUE(clean.opened) << row << ": OpenUsb without a fault gave " << clean.open;
    for (size_t i = 0; i < clean.steps.size(); ++i) {
        ASSERT_FALSE(IsFailure(clean.steps[i]->fails, clean.results[i]) || clean.results[i].empty() ||
                     clean.results[i] == "0")
            << row << ": " << clean.steps[i]->call << " without a fault gave " << Quote(clean.results[i]);
    }
    if (scenario.state != nullptr) {
        ASSERT_NE(clean.stateAfter, clean.stateBefore) << row << ": the writes change nothing on the recorder";
    }
    const Outcome untouched = scenario.state != nullptr ? Play(scenario, model, "", Phase::kClean, false) : clean;

    sim::RecorderSimulator loaded(model.recorder);
    Load(loaded, model);
    const int last = scenario.last != nullptr ? scenario.last(model, loaded) : 0;
    std::vector<std::string> listed;
    const std::vector<Fault> faults = ExpandFaults(FaultTemplates(&listed), last);

    const std::string onlyFault = Getenv("FAULT_GRID_FAULT");
    const std::string onlyPhase = Getenv("FAULT_GRID_PHASE");
    const bool verbose = !Getenv("FAULT_GRID_VERBOSE").empty();
    if (verbose) std::printf("%s | no fault: %s\n", row.c_str(), Describe(clean).c_str());
    Tally& tally = TheTally();
    for (const Fault& fault : faults) {
        if (!onlyFault.empty() && fault.name != onlyFault) continue;
        sim::RecorderFaults probe;
        if (!sim::ApplyFault(probe, fault.name)) {
            bool isListed = false;
            for (const std::string& name : listed) isListed = isListed || name == fault.listed;
            EXPECT_FALSE(isListed) << "the simulator lists " << fault.listed << " but does not take " << fault.name;
            tally.skipped += 2;
            bool named = false;
            for (const std::string& name : tally.skippedFaults) named = named || name == fault.listed;
            if (!named) tally.skippedFaults.push_back(fault.listed);
            continue;
        }
        for (const Phase phase : {Phase::kFromOpen, Phase::kAfterOpen}) {
            const bool fromOpen = phase == Phase::kFromOpen;
            if (!onlyPhase.empty() && onlyPhase != (fromOpen ? "open" : "method")) continue;
            const std::string cell =
                row + " | " + fault.name + (fromOpen ? " from OpenUsb" : " after OpenUsb");
            const Outcome faulty = Play(scenario, model, fault.name, phase, true);
            const std::string wrong = Judge(clean, untouched, faulty);
            if (verbose) std::printf("%s: %s\n", cell.c_str(), Describe(faulty).c_str());
            ++tally.run;
            if (wrong.empty()) {
                ++tally.passed;
                continue;
            }
            tally.failed.push_back(cell + ": " + wrong);
            ADD_FAILURE() << cell << ": " << wrong;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FaultGrid, Cells, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return Identifier(std::string(info.param.scenario->name) + "_" +
                                               info.param.model->name);
                         });

// The scenarios' model lists name models of the table.
TEST(FaultGrid, ScenariosNameKnownModels) {
    for (const Scenario& scenario : Scenarios()) {
        for (const std::string& name : scenario.models) EXPECT_NE(FindModel(name), nullptr) << name;
        for (const Step& step : scenario.steps) {
            for (const std::string& name : step.only) EXPECT_NE(FindModel(name), nullptr) << name;
        }
    }
}

}  // namespace
