// The worlds the agent's sessions live in: every session of a simulating
// agent gets a simulated recorder of its own on virtual time; a real agent
// gives sessions the machine's ports, libraries and drives.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bridge/startup.h"
#include "platform/serial_port.h"
#include "sim/recorder/record_file.h"
#include "tools/agent/agent.h"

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
