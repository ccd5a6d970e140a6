#include <pthread.h>
#include <signal.h>

#include <cstdlib>

#include "platform/posix/posix_platform.h"
#include "tools/agent/host.h"

namespace agent {

struct LocalServices::Impl {
    platform::PosixLocale locale;
    platform::PosixTextCodePages codePages;
    platform::PosixFiles files;
};

LocalServices::LocalServices() : impl_(std::make_unique<Impl>()) {}
LocalServices::~LocalServices() = default;
platform::LocaleInfo& LocalServices::Locale() { return impl_->locale; }
platform::TextCodePages& LocalServices::CodePages() { return impl_->codePages; }
platform::Files& LocalServices::Files() { return impl_->files; }

struct MachineServices::Impl {
    platform::PosixLibraryLoader loader;
    bridge::UsbBinding usb{&loader};
    bridge::PacerLibrary pacer{&loader};
    platform::PosixDeviceList devices;
};

MachineServices::MachineServices() : impl_(std::make_unique<Impl>()) {}
MachineServices::~MachineServices() = default;
bridge::UsbBinding& MachineServices::Usb() { return impl_->usb; }
bridge::PacerLibrary& MachineServices::Pacer() { return impl_->pacer; }
platform::DeviceList& MachineServices::Devices() { return impl_->devices; }
platform::LibraryLoader& MachineServices::Loader() { return impl_->loader; }

std::unique_ptr<platform::SerialSystem> MachineServices::SerialFor(const std::string& port) {
    return std::make_unique<platform::PosixSerialSystem>(
        port.empty() ? platform::PosixSerialSystem::FromEnvironment() : platform::PosixSerialSystem(port));
}

std::unique_ptr<platform::Drives> MachineServices::Drives() {
    return std::make_unique<platform::PosixDrives>(platform::PosixDrives::FromEnvironment());
}

std::string DefaultAllowListPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config) return std::string(config) + "/ykt/agent-origins";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : ".") + "/.config/ykt/agent-origins";
}

bool SerialPortNameAllowed(const std::string& port) {
    return port.rfind("/dev/tty", 0) == 0 && port.find("..") == std::string::npos;
}

namespace {

sigset_t StopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

}  // namespace

// The signals are blocked in every thread and taken by sigwait alone.
void PrepareForStopRequest() {
    const sigset_t signals = StopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void WaitForStopRequest() {
    const sigset_t signals = StopSignals();
    int signal = 0;
    sigwait(&signals, &signal);
}

}  // namespace agent
