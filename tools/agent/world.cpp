#include "tools/agent/world.h"

#include <algorithm>
#include <utility>

#include "platform/fake_clock.h"
#include "sim/recorder/recorder_2050.h"
#include "sim/recorder/recorder_sim.h"
#include "sim/recorder/sim_serial.h"
#include "tools/agent/host.h"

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
        serial_ = std::make_unique<sim::SimSerialSystem>(recorder_, clock_);
        if (wrap) serial_ = wrap(std::move(serial_));
    }
    // The simulated recorder on virtual time, and of the machine only the
    // locale, the code pages and the private files.
    bridge::BridgeEnvironment Environment() override {
        bridge::BridgeEnvironment environment = local_->Environment();
        environment.clock = &clock_;
        environment.serial = serial_.get();
        environment.usb = nullptr;
        environment.devices = nullptr;
        environment.pacer = nullptr;
        environment.drives = nullptr;
        environment.libraries = nullptr;
        environment.requestGapMs = 0;
        return environment;
    }
    platform::TextCodePages* CodePages() override { return &local_->CodePages(); }
    bool OwnPort() const override { return true; }

private:
    platform::FakeClock clock_;
    sim::RecorderSimulator recorder_;
    std::unique_ptr<platform::SerialSystem> serial_;
    std::unique_ptr<bridge::BridgeWorld> local_;
};

class RealWorld : public SessionWorld {
public:
    RealWorld(std::unique_ptr<bridge::BridgeWorld> world, bool ownPort)
        : world_(std::move(world)), ownPort_(ownPort) {}
    bridge::BridgeEnvironment Environment() override { return world_->Environment(); }
    platform::TextCodePages* CodePages() override { return &world_->CodePages(); }
    bool OwnPort() const override { return ownPort_; }

private:
    std::unique_ptr<bridge::BridgeWorld> world_;
    bool ownPort_;
};

}  // namespace

SimWorldFactory::SimWorldFactory(int model, sim::RecordFile records, SerialWrapper wrap)
    : model_(model), records_(std::move(records)), wrap_(std::move(wrap)) {}

std::unique_ptr<SessionWorld> SimWorldFactory::Create(const SessionOptions& options, std::string* error) {
    if (!options.port.empty()) {
        *error = "a simulating agent gives every session its own simulated recorder; it takes no port";
        return nullptr;
    }
    return std::make_unique<SimWorld>(model_, records_, wrap_, startup_.NewWorld());
}

RealWorldFactory::RealWorldFactory(std::vector<std::string> adminPorts, PortLister listPorts)
    : adminPorts_(std::move(adminPorts)), listPorts_(std::move(listPorts)) {}

bool RealWorldFactory::PortAllowed(const std::string& port) {
    if (!adminPorts_.empty()) return std::find(adminPorts_.begin(), adminPorts_.end(), port) != adminPorts_.end();
    if (!SerialPortNameAllowed(port)) return false;
    // The list without any port named: a named port would be listed too.
    const std::vector<platform::PortInfo> listed =
        listPorts_ ? listPorts_() : startup_.NewWorld()->Serial().ListPorts();
    return std::any_of(listed.begin(), listed.end(),
                       [&port](const platform::PortInfo& info) { return PageNameOfPort(info.name) == port; });
}

std::unique_ptr<SessionWorld> RealWorldFactory::Create(const SessionOptions& options, std::string* error) {
    if (!options.port.empty() && !PortAllowed(options.port)) {
        *error = adminPorts_.empty()
                     ? "port must be one of this computer's serial ports with a device behind it, as `tgate ports` "
                       "lists them (/dev/ttyUSB0 on Linux, COM3 on Windows)"
                     : "port must be one of the ports the administrator allows (ykt-agent --serial-port)";
        return nullptr;
    }
    // A page's port wins over the port setting; without one the bridge's
    // search runs (or the setting names the port).
    return std::make_unique<RealWorld>(startup_.NewWorld(options.port), !options.port.empty());
}

}  // namespace agent
