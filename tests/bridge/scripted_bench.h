// A bridge object opened on a model whose later requests are logged and
// answered from a script: over the serial cable for serial models, over the
// USB library stand-ins for the others, on a fake clock.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bridge/model/model_profile.h"
#include "bridge/tgate.h"
#include "platform/fake_clock.h"
#include "sim/recorder/recorder_sim.h"
#include "tests/support/fake_usb_libraries.h"
#include "tests/bridge/scripted_serial.h"
#include "tests/support/recorder_frame.h"

namespace testing_support {


inline std::vector<uint8_t> Text(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

class Bench {
public:
    explicit Bench(int etype, uint16_t language = 0x0804) : recorder_(1001), serial_(script_, clock_), libraries_(recorder_, clock_), usb_(&libraries_), locale_(language) {
        environment_.clock = &clock_;
        environment_.serial = &serial_;
        environment_.locale = &locale_;
        environment_.usb = &usb_;
        environment_.devices = &devices_;
        usbModel_ = bridge::OpeningProfile(etype).opening == bridge::Opening::UsbDevice;
        gate = std::make_unique<bridge::Tgate>(environment_);
        if (!usbModel_) script_.reads.push_back(Frame(0x8A, {}));
        EXPECT_GT(gate->OpenUsb(etype), 0);
        recorder_.Faults().silent = true;  // from here on only the script answers
        script_.writes.clear();
        libraries_.written.clear();
        clock_.ClearSleeps();
    }
    ~Bench() {
        script_.failWrites = true;
        recorder_.Faults().silent = true;
        gate.reset();
    }

    // The reply to the next request (an empty one: nothing comes).
    void Answer(const std::vector<uint8_t>& reply) {
        if (usbModel_) {
            libraries_.scriptedReplies.push_back(reply);
        } else {
            script_.reads.push_back(reply);
        }
    }
    void Answer(uint8_t command, const std::vector<uint8_t>& payload) { Answer(Frame(command, payload)); }
    // Every frame written since the open.
    const std::vector<std::vector<uint8_t>>& Sent() const { return usbModel_ ? libraries_.written : script_.writes; }
    const std::vector<uint32_t>& Sleeps() const { return clock_.Sleeps(); }

    std::unique_ptr<bridge::Tgate> gate;

private:
    platform::FakeClock clock_;
    sim::RecorderSimulator recorder_;
    testing_support::PortScript script_;
    testing_support::ScriptedSerialSystem serial_;
    testing_support::FakeUsbLibraries libraries_;
    bridge::UsbBinding usb_;
    platform::FixedDeviceList devices_{std::vector<platform::PresentDevice>{}};
    platform::FixedLocale locale_;
    bridge::BridgeEnvironment environment_;
    bool usbModel_ = false;
};

}  // namespace testing_support
