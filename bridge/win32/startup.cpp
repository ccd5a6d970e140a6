// The bridge's start-up on Windows: the Win32 backends of platform/.
#include "bridge/startup.h"

#include <utility>

#include "platform/clock.h"
#include "platform/win32/win32_platform.h"

namespace bridge {

namespace {

class Win32World : public BridgeWorld {
public:
    // `port` is "COMn" or empty.
    Win32World(BridgeEnvironment shared, const std::string& port)
        : shared_(shared), serial_(port.empty() ? "" : "\\\\.\\" + port) {}

    BridgeEnvironment Environment() override {
        BridgeEnvironment environment = shared_;
        environment.serial = &serial_;
        environment.locale = &locale_;
        environment.codePages = &codePages_;
        environment.files = &files_;
        environment.drives = &drives_;
        return environment;
    }
    platform::SerialSystem& Serial() override { return serial_; }
    platform::TextCodePages& CodePages() override { return codePages_; }

private:
    BridgeEnvironment shared_;
    platform::Win32SerialSystem serial_;
    platform::Win32Locale locale_;
    platform::Win32TextCodePages codePages_;
    platform::Win32Files files_;
    platform::Win32Drives drives_;
};

}  // namespace

// Windows finds the recorder's port in the registry and its terminals'
// drives among the logical drives: only the request gap is a setting.
BridgeSettings ReadBridgeSettings() {
    BridgeSettings settings;
    settings.requestGapMs = ReadRequestGapSetting(&settings.problems);
    return settings;
}

struct BridgeStartup::Shared {
    platform::Win32LibraryLoader loader;
    UsbBinding usb{&loader};
    PacerLibrary pacer{&loader};
    platform::Win32DeviceList devices;
};

BridgeStartup::BridgeStartup() : BridgeStartup(ReadBridgeSettings()) {}

BridgeStartup::BridgeStartup(BridgeSettings settings)
    : settings_(std::move(settings)), shared_(std::make_unique<Shared>()) {}

BridgeStartup::~BridgeStartup() = default;

std::unique_ptr<BridgeWorld> BridgeStartup::NewWorld(const std::string& port) {
    BridgeEnvironment shared;
    shared.clock = &platform::SystemClock();
    shared.usb = &shared_->usb;
    shared.devices = &shared_->devices;
    shared.pacer = &shared_->pacer;
    shared.libraries = &shared_->loader;
    shared.requestGapMs = settings_.requestGapMs;
    return std::make_unique<Win32World>(shared, port);
}

}  // namespace bridge
