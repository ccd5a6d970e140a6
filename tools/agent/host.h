// What the agent takes from the operating system it runs on, one file per
// platform (host_posix.cpp, host_win32.cpp): a session's locale, code pages
// and private files; the machine's ports, drives and libraries; waiting for
// the request to stop.
#pragma once

#include <memory>
#include <string>

#include "bridge/family/px/px_device.h"
#include "bridge/tgate.h"
#include "platform/device_list.h"
#include "platform/drives.h"
#include "platform/dynamic_library.h"
#include "platform/files.h"
#include "platform/locale_info.h"
#include "platform/serial_port.h"
#include "platform/text_codepages.h"

namespace agent {

// One session's own services.
class LocalServices {
public:
    LocalServices();
    ~LocalServices();
    platform::LocaleInfo& Locale();
    platform::TextCodePages& CodePages();
    platform::Files& Files();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The process's one copy of the USB driver binding, the PX library, the
// device list and the library loader, shared by every session (under the
// agent's process-wide lock).
class MachineServices {
public:
    MachineServices();
    ~MachineServices();
    bridge::UsbBinding& Usb();
    bridge::PacerLibrary& Pacer();
    platform::DeviceList& Devices();
    platform::LibraryLoader& Loader();
    // The serial ports as a session sees them: `port` is the recorder's port
    // when given, otherwise the bridge's own search finds it.
    std::unique_ptr<platform::SerialSystem> SerialFor(const std::string& port);
    std::unique_ptr<platform::Drives> Drives();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Where the allow-list is unless --allow says: $XDG_CONFIG_HOME/ykt/agent-origins
// (~/.config/...) on Linux, %APPDATA%\ykt\agent-origins on Windows.
std::string DefaultAllowListPath();

// Whether a page may name this port: a serial device, nothing else.
bool SerialPortNameAllowed(const std::string& port);

// Call before any thread starts; then WaitForStopRequest blocks until the
// agent is asked to end (SIGINT or SIGTERM; Ctrl-C or the console closing).
void PrepareForStopRequest();
void WaitForStopRequest();

}  // namespace agent
