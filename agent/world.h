// The world a real agent's sessions live in: the machine's ports, libraries
// and drives. (A simulating agent's world is in sim_world.h, a library of its
// own, so that the agent's core does not carry the simulator.)
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "agent/agent.h"
#include "bridge/startup.h"
#include "platform/serial_port.h"

namespace agent {

// The machine's own devices, from the bridge's start-up: the USB driver
// binding and the PX library are the process's one copy, shared by every
// session (under the agent's process-wide lock).
//
// The ports a page may name: exactly the administrator's list when there is
// one (ykt-agent --serial-port); otherwise the serial ports the system lists
// with a device behind them, as `tgate ports` shows them, looked up when the
// session is made. Consoles, the agent's own terminal and pseudo-terminals
// are never among those; a name must match byte for byte.
class RealWorldFactory : public WorldFactory {
public:
    using PortLister = std::function<std::vector<platform::PortInfo>()>;
    // `listPorts` stands in for the system's list (tests).
    explicit RealWorldFactory(std::vector<std::string> adminPorts = {}, PortLister listPorts = nullptr);
    std::unique_ptr<SessionWorld> Create(const SessionOptions& options, std::string* error) override;
    // The settings that were malformed at start-up (their defaults apply).
    const std::vector<bridge::SettingProblem>& SettingProblems() const { return startup_.Settings().problems; }

private:
    bool PortAllowed(const std::string& port);

    bridge::BridgeStartup startup_;
    std::vector<std::string> adminPorts_;
    PortLister listPorts_;
};

}  // namespace agent
