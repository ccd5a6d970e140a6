// The bridge's start-up on Linux: the POSIX backends of platform/.
#include "bridge/startup.h"

#include <utility>

#include "platform/clock.h"
#include "platform/posix/posix_platform.h"
#include "platform/settings.h"

namespace bridge {

namespace {

// A setting's value when it is set and not empty; otherwise empty.
std::string NonEmptySetting(const char* name) { return platform::ReadSetting(name).value_or(""); }

class PosixWorld : public BridgeWorld {
public:
    PosixWorld(BridgeEnvironment shared, const std::string& port, const std::string& appDrive)
        : shared_(shared), serial_(port), drives_(appDrive) {}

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
    platform::PosixSerialSystem serial_;
    platform::PosixLocale locale_;
    platform::PosixTextCodePages codePages_;
    platform::PosixFiles files_;
    platform::PosixDrives drives_;
};

}  // namespace

BridgeSettings ReadBridgeSettings() {
    BridgeSettings settings;
    settings.requestGapMs = ReadRequestGapSetting(&settings.problems);
    settings.recorderPort = NonEmptySetting(kPortSetting);
    settings.appDrive = NonEmptySetting(platform::kAppDriveEnvironmentVariable);
    return settings;
}

struct BridgeStartup::Shared {
    platform::PosixLibraryLoader loader;
    UsbBinding usb{&loader};
    PacerLibrary pacer{&loader};
    platform::PosixDeviceList devices;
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
    return std::make_unique<PosixWorld>(shared, port.empty() ? settings_.recorderPort : port, settings_.appDrive);
}

}  // namespace bridge
