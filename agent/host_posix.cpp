/*
 * Finds the allow-list's default path from the environment, admits only device names under
 * /dev/tty, and handles a stop by blocking SIGINT and SIGTERM so that no handler runs and sigwait
 * collects them instead.
 */
#include <pthread.h>
#include <signal.h>

#include <cstdlib>

#include "agent/host.h"

namespace agent {

std::string DefaultAllowListPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // An unset or empty XDG_CONFIG_HOME falls back to HOME, and without HOME to the working
    // directory.
    if (config && *config) return std::string(config) + "/ykt/agent-origins";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : ".") + "/.config/ykt/agent-origins";
}

bool SerialPortNameAllowed(const std::string& port) {
    // Refusing ".." keeps a name like /dev/tty/../sda from leaving /dev.
    return port.rfind("/dev/tty", 0) == 0 && port.find("..") == std::string::npos;
}

std::string PageNameOfPort(const std::string& systemName) { return systemName; }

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
