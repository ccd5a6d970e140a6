// tgate's simulated recorders: `tgate sim MODEL`, a recorder served on a new
// pseudo-terminal in real time, and the recorder behind `tgate --sim MODEL`,
// on virtual time, on its serial line or behind the stand-in of a USB driver
// library or of the PX device library.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bridge/family/px/px_device.h"
#include "bridge/tgate.h"
#include "bridge/transport/usb_binding.h"
#include "platform/device_list.h"
#include "platform/dynamic_library.h"
#include "platform/fake_clock.h"
#include "platform/serial_port.h"
#include "sim/recorder/recorder_sim.h"

namespace tools {

// A model code: decimal, 1 to 99999999.
bool ParseModel(const char* text, int* model);

// tgate sim MODEL [--paced] [--fault NAME]... [--records FILE]
void PrintSimUsage(std::FILE* out);
int ServeSimulator(int argc, char** argv);

// The library bindings over the stand-ins, made once the bridge's start-up
// has run; they end before the bridge's world does.
struct SimulatedLibraries {
    std::unique_ptr<bridge::UsbBinding> usb;
    std::unique_ptr<bridge::PacerLibrary> pacer;
};

// The recorder the calls of `tgate --sim MODEL` run against.
class SimulatedRecorder {
public:
    // False, after saying why on stderr, for an unknown fault or a record
    // file that cannot be read. `usbLibrary` empty: on the serial line.
    bool Build(int model, const std::vector<std::string>& faults, const std::string& recordsFile,
               const std::string& usbLibrary);
    // Puts the recorder's clock, line and libraries into the environment.
    SimulatedLibraries Attach(bridge::BridgeEnvironment& environment);
    // What the simulator holds (--dump).
    std::string Describe() const { return recorder_->Describe(); }

private:
    std::unique_ptr<platform::FakeClock> clock_;
    std::unique_ptr<sim::RecorderSimulator> recorder_;
    std::unique_ptr<platform::SerialSystem> serial_;
    std::unique_ptr<platform::LibraryLoader> usbLoader_;
    std::unique_ptr<platform::LibraryLoader> pacerLoader_;
    std::unique_ptr<platform::DeviceList> devices_;
};

}  // namespace tools
