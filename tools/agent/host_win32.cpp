#include <windows.h>

#include <cctype>
#include <cstdlib>
#include <condition_variable>
#include <mutex>

#include "platform/win32/win32_platform.h"
#include "tools/agent/host.h"

namespace agent {

namespace {

// The recorder on the COM port a page named, instead of the registry's
// search for the recorders' cable drivers.
class NamedPortSystem : public platform::Win32SerialSystem {
public:
    explicit NamedPortSystem(std::string port) : port_(std::move(port)) {}
    platform::RecorderPort FindRecorderPort() override {
        platform::RecorderPort found;
        found.number = std::atoi(port_.c_str() + 3);
        found.name = "\\\\.\\" + port_;
        return found;
    }

private:
    std::string port_;
};

std::mutex stopMutex;
std::condition_variable stopAsked;
bool stopping = false;

BOOL WINAPI OnConsoleEvent(DWORD) {
    {
        std::lock_guard<std::mutex> lock(stopMutex);
        stopping = true;
    }
    stopAsked.notify_all();
    return TRUE;
}

}  // namespace

struct LocalServices::Impl {
    platform::Win32Locale locale;
    platform::Win32TextCodePages codePages;
    platform::Win32Files files;
};

LocalServices::LocalServices() : impl_(std::make_unique<Impl>()) {}
LocalServices::~LocalServices() = default;
platform::LocaleInfo& LocalServices::Locale() { return impl_->locale; }
platform::TextCodePages& LocalServices::CodePages() { return impl_->codePages; }
platform::Files& LocalServices::Files() { return impl_->files; }

struct MachineServices::Impl {
    platform::Win32LibraryLoader loader;
    bridge::UsbBinding usb{&loader};
    bridge::PacerLibrary pacer{&loader};
    platform::Win32DeviceList devices;
};

MachineServices::MachineServices() : impl_(std::make_unique<Impl>()) {}
MachineServices::~MachineServices() = default;
bridge::UsbBinding& MachineServices::Usb() { return impl_->usb; }
bridge::PacerLibrary& MachineServices::Pacer() { return impl_->pacer; }
platform::DeviceList& MachineServices::Devices() { return impl_->devices; }
platform::LibraryLoader& MachineServices::Loader() { return impl_->loader; }

std::unique_ptr<platform::SerialSystem> MachineServices::SerialFor(const std::string& port) {
    if (port.empty()) return std::make_unique<platform::Win32SerialSystem>();
    return std::make_unique<NamedPortSystem>(port);
}

std::unique_ptr<platform::Drives> MachineServices::Drives() { return std::make_unique<platform::Win32Drives>(); }

std::string DefaultAllowListPath() {
    const char* appData = std::getenv("APPDATA");
    return std::string(appData ? appData : ".") + "\\ykt\\agent-origins";
}

// "COM1" to "COM99", as the bridge names the recorders' ports.
bool SerialPortNameAllowed(const std::string& port) {
    if (port.size() < 4 || port.size() > 5 || port.compare(0, 3, "COM") != 0) return false;
    for (size_t i = 3; i < port.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(port[i]))) return false;
    }
    return port[3] != '0';
}

void PrepareForStopRequest() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

void WaitForStopRequest() {
    std::unique_lock<std::mutex> lock(stopMutex);
    stopAsked.wait(lock, [] { return stopping; });
}

}  // namespace agent
