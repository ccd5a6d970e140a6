// The world of a simulating agent (ykt-agent --sim, and the tests): every
// session gets a simulated recorder of its own on virtual time.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "agent/agent.h"
#include "bridge/startup.h"
#include "platform/serial_port.h"
#include "sim/recorder/record_file.h"

namespace agent {

class SimWorldFactory : public WorldFactory {
public:
    // Wraps each session's simulated serial system (tests watch the line).
    using SerialWrapper =
        std::function<std::unique_ptr<platform::SerialSystem>(std::unique_ptr<platform::SerialSystem>)>;

    SimWorldFactory(int model, sim::RecordFile records, SerialWrapper wrap = nullptr);
    std::unique_ptr<SessionWorld> Create(const SessionOptions& options, std::string* error) override;

private:
    int model_;
    sim::RecordFile records_;
    SerialWrapper wrap_;
    // Gives each session its locale, code pages and files; a simulated
    // world takes no settings and none of the machine's devices.
    bridge::BridgeStartup startup_{bridge::BridgeSettings{}};
};

}  // namespace agent
