// What a bridge object stands on in the tests, on a fake clock: the
// simulated recorder of a model on the serial cable and the user's
// language; for the USB models the same recorder also behind the USB
// library stand-ins, with the device list the machine shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bridge/tgate.h"
#include "bridge/transport/usb_binding.h"
#include "platform/device_list.h"
#include "platform/fake_clock.h"
#include "platform/locale_info.h"
#include "sim/recorder/recorder_sim.h"
#include "sim/recorder/sim_serial.h"
#include "tests/support/fake_usb_libraries.h"

namespace testing_support {

struct SimBench {
    explicit SimBench(int recorderModel, uint16_t language = 0x0804)
        : recorder(recorderModel), serial(recorder, clock), locale(language) {
        environment.clock = &clock;
        environment.serial = &serial;
        environment.locale = &locale;
    }
    SimBench(const SimBench&) = delete;
    SimBench& operator=(const SimBench&) = delete;

    platform::FakeClock clock;
    sim::RecorderSimulator recorder;
    sim::SimSerialSystem serial;
    platform::FixedLocale locale;
    bridge::BridgeEnvironment environment;
};

struct UsbSimBench : SimBench {
    explicit UsbSimBench(int recorderModel, const std::vector<std::string>& deviceNames = {})
        : SimBench(recorderModel), libraries(recorder, clock), usb(&libraries), devices(NamedDevices(deviceNames)) {
        environment.usb = &usb;
        environment.devices = &devices;
    }

    FakeUsbLibraries libraries;
    bridge::UsbBinding usb;
    platform::FixedDeviceList devices;
};

}  // namespace testing_support
