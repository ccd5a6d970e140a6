/*
 * Finds the allow-list under APPDATA, admits port names COM1 to COM99, and handles a stop with a
 * console control handler that sets a flag under a mutex and wakes WaitForStopRequest, which
 * returns on Ctrl-C or the console closing.
 */
#include <windows.h>

#include <cctype>
#include <cstdlib>
#include <condition_variable>
#include <mutex>

#include "agent/host.h"

namespace agent {

namespace {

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
    // A leading zero is refused, so "COM0" and "COM05" never pass.
    return port[3] != '0';
}

std::string PageNameOfPort(const std::string& systemName) {
    const std::string device = "\\\\.\\";
    return systemName.compare(0, device.size(), device) == 0 ? systemName.substr(device.size()) : systemName;
}

void PrepareForStopRequest() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

void WaitForStopRequest() {
    std::unique_lock<std::mutex> lock(stopMutex);
    // The predicate covers spurious wakeups and a stop that came before the wait began.
    stopAsked.wait(lock, [] { return stopping; });
}

}  // namespace agent
