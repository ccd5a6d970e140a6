// What the agent takes from the operating system it runs on, one file per
// platform (host_posix.cpp, host_win32.cpp): where its allow-list is, which
// port names a page may give, waiting for the request to stop. The bridge's
// world comes from its start-up (bridge/startup.h).
#pragma once

#include <string>

namespace agent {

// Where the allow-list is unless --allow says: $XDG_CONFIG_HOME/ykt/agent-origins
// (~/.config/...) on Linux, %APPDATA%\ykt\agent-origins on Windows.
std::string DefaultAllowListPath();

// Whether a page may name this port: a serial device, nothing else.
bool SerialPortNameAllowed(const std::string& port);

// The name a page gives for a port the system lists (PortInfo::name): the
// device path on Linux; "COM3" for "\\.\COM3" on Windows.
std::string PageNameOfPort(const std::string& systemName);

// Call before any thread starts; then WaitForStopRequest blocks until the
// agent is asked to end (SIGINT or SIGTERM; Ctrl-C or the console closing).
void PrepareForStopRequest();
void WaitForStopRequest();

}  // namespace agent
