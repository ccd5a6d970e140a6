/*
 * Builds the session worlds of a simulating agent. Each SimWorld owns a fake clock, a
 * RecorderSimulator loaded with the factory's blocks, page records and sites, and a simulated
 * serial system on that clock, optionally wrapped. Environment hands these to the bridge in place
 * of the machine's clock and serial, takes the rest from a local world, and clears the other
 * devices. The factory refuses options that name a port.
 */
#include "agent/sim_world.h"

#include <utility>

#include "platform/fake_clock.h"
#include "sim/recorder/recorder_2050.h"
#include "sim/recorder/recorder_sim.h"
#include "sim/recorder/sim_serial.h"

namespace agent {

namespace {

class SimWorld : public SessionWorld {
public:
    SimWorld(int model, const sim::RecordFile& records, const SimWorldFactory::SerialWrapper& wrap,
             std::unique_ptr<bridge::BridgeWorld> local)
        : recorder_(model, model == sim::Recorder2050::kModel ? sim::Recorder2050::kBaud : 57600),
          local_(std::move(local)) {
        recorder_.SetBlocks(records.blocks);
        recorder_.SetBackupBlocks(records.backupBlocks);
        recorder_.SetPageRecords(records.pageRecords);
        recorder_.Lists().SetCollectedSites(records.sites);
        // Built after the recorder is loaded, on clock_, which is declared first and so built
        // first.
        serial_ = std::make_unique<sim::SimSerialSystem>(recorder_, clock_);
        // The wrapper receives the simulated system and returns the one the bridge will use.
        if (wrap) serial_ = wrap(std::move(serial_));
    }
    // The simulated recorder on virtual time, and of the machine only the
    // locale, the code pages and the private files.
    bridge::BridgeEnvironment Environment() override {
        bridge::BridgeEnvironment environment = local_->Environment();
        environment.clock = &clock_;
        environment.serial = serial_.get();
        // No USB, devices, pacer, drives or libraries are given, and requestGapMs is zero, so no
        // pause is asked for between requests.
        environment.usb = nullptr;
        environment.devices = nullptr;
        environment.pacer = nullptr;
        environment.drives = nullptr;
        environment.libraries = nullptr;
        environment.requestGapMs = 0;
        return environment;
    }
    platform::TextCodePages* CodePages() override { return &local_->CodePages(); }
    // Each simulated recorder belongs to this session alone; NeedsProcessLock passes this to
    // SharesProcessState.
    bool OwnPort() const override { return true; }

private:
    platform::FakeClock clock_;
    sim::RecorderSimulator recorder_;
    std::unique_ptr<platform::SerialSystem> serial_;
    std::unique_ptr<bridge::BridgeWorld> local_;
};

}  // namespace

SimWorldFactory::SimWorldFactory(int model, sim::RecordFile records, SerialWrapper wrap)
    : model_(model), records_(std::move(records)), wrap_(std::move(wrap)) {}

std::unique_ptr<SessionWorld> SimWorldFactory::Create(const SessionOptions& options, std::string* error) {
    if (!options.port.empty()) {
        *error = "a simulating agent gives every session its own simulated recorder; it takes no port";
        return nullptr;
    }
    // Every session gets its own recorder and clock built from the same records, so sessions share
    // no recorder state.
    return std::make_unique<SimWorld>(model_, records_, wrap_, startup_.NewWorld());
}

}  // namespace agent
