#include "tools/agent/world.h"

#include <cstdlib>

#include "platform/fake_clock.h"
#include "sim/recorder/recorder_2050.h"
#include "sim/recorder/recorder_sim.h"
#include "sim/recorder/sim_serial.h"

namespace agent {

namespace {

class SimWorld : public SessionWorld {
public:
    SimWorld(int model, const sim::RecordFile& records, const SimWorldFactory::SerialWrapper& wrap)
        : recorder_(model, model == sim::Recorder2050::kModel ? sim::Recorder2050::kBaud : 57600) {
        recorder_.SetBlocks(records.blocks);
        recorder_.SetBackupBlocks(records.backupBlocks);
        recorder_.SetPageRecords(records.pageRecords);
        recorder_.Lists().SetCollectedSites(records.sites);
        serial_ = std::make_unique<sim::SimSerialSystem>(recorder_, clock_);
        if (wrap) serial_ = wrap(std::move(serial_));
    }
    bridge::BridgeEnvironment Environment() override {
        bridge::BridgeEnvironment environment;
        environment.clock = &clock_;
        environment.serial = serial_.get();
        environment.locale = &local_.Locale();
        environment.codePages = &local_.CodePages();
        environment.files = &local_.Files();
        return environment;
    }
    platform::TextCodePages* CodePages() override { return &local_.CodePages(); }
    bool OwnPort() const override { return true; }

private:
    platform::FakeClock clock_;
    sim::RecorderSimulator recorder_;
    std::unique_ptr<platform::SerialSystem> serial_;
    LocalServices local_;
};

class RealWorld : public SessionWorld {
public:
    RealWorld(MachineServices& machine, const std::string& port, uint32_t requestGapMs)
        : machine_(machine),
          serial_(machine.SerialFor(port)),
          drives_(machine.Drives()),
          ownPort_(!port.empty()),
          requestGapMs_(requestGapMs) {}
    bridge::BridgeEnvironment Environment() override {
        bridge::BridgeEnvironment environment;
        environment.clock = &platform::SystemClock();
        environment.serial = serial_.get();
        environment.locale = &local_.Locale();
        environment.codePages = &local_.CodePages();
        environment.usb = &machine_.Usb();
        environment.devices = &machine_.Devices();
        environment.files = &local_.Files();
        environment.pacer = &machine_.Pacer();
        environment.drives = drives_.get();
        environment.libraries = &machine_.Loader();
        environment.requestGapMs = requestGapMs_;
        return environment;
    }
    platform::TextCodePages* CodePages() override { return &local_.CodePages(); }
    bool OwnPort() const override { return ownPort_; }

private:
    MachineServices& machine_;
    std::unique_ptr<platform::SerialSystem> serial_;
    std::unique_ptr<platform::Drives> drives_;
    bool ownPort_;
    uint32_t requestGapMs_;
    LocalServices local_;
};

}  // namespace

SimWorldFactory::SimWorldFactory(int model, sim::RecordFile records, SerialWrapper wrap)
    : model_(model), records_(std::move(records)), wrap_(std::move(wrap)) {}

std::unique_ptr<SessionWorld> SimWorldFactory::Create(const SessionOptions& options, std::string* error) {
    if (!options.port.empty()) {
        *error = "a simulating agent gives every session its own simulated recorder; it takes no port";
        return nullptr;
    }
    return std::make_unique<SimWorld>(model_, records_, wrap_);
}

RealWorldFactory::RealWorldFactory() {
    if (const char* gap = std::getenv(bridge::kRequestGapSetting)) {
        requestGapMs_ = bridge::ParseRequestGap(gap).value_or(0);
    }
}

std::unique_ptr<SessionWorld> RealWorldFactory::Create(const SessionOptions& options, std::string* error) {
    if (!options.port.empty() && !SerialPortNameAllowed(options.port)) {
        *error = "port must name a serial device (/dev/tty... on Linux, COM1 to COM99 on Windows)";
        return nullptr;
    }
    return std::make_unique<RealWorld>(machine_, options.port, requestGapMs_);
}

}  // namespace agent
