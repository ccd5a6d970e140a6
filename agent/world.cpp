/*
 * Creates the session worlds of a real agent. Each RealWorld wraps a BridgeWorld from the start-up
 * and records whether the page named its own port. Create checks a named port with PortAllowed:
 * against the administrator's list if there is one, otherwise against the name rule and the ports
 * the system lists. A session with no port named gets a world without one.
 */
#include "agent/world.h"

#include <algorithm>
#include <utility>

#include "agent/host.h"

namespace agent {

namespace {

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

RealWorldFactory::RealWorldFactory(std::vector<std::string> adminPorts, PortLister listPorts)
    : adminPorts_(std::move(adminPorts)), listPorts_(std::move(listPorts)) {}

bool RealWorldFactory::PortAllowed(const std::string& port) {
    // An administrator's list is matched exactly and replaces every other check.
    if (!adminPorts_.empty()) return std::find(adminPorts_.begin(), adminPorts_.end(), port) != adminPorts_.end();
    // A name the rule rejects is refused without listing ports.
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
