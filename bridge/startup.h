// The start-up of a program that hosts bridge objects (the tgate tool, the
// COM server, ykt-agent), one per platform (bridge/posix/startup.cpp,
// bridge/win32/startup.cpp): the bridge's settings, read once, the objects
// the process shares (the library loader, the USB driver binding, the PX
// device library, the device list), and for each bridge object its world
// (serial ports, locale, code pages, files, drives) as a BridgeEnvironment.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bridge/family/px/px_device.h"
#include "bridge/tgate.h"
#include "bridge/transport/port_discovery.h"
#include "platform/serial_port.h"
#include "platform/text_codepages.h"

namespace bridge {

// A bridge setting that is set to a value the bridge does not take.
struct SettingProblem {
    std::string name;          // kRequestGapSetting
    std::string value;         // as it was set
    std::string expected;      // "a number of milliseconds from 0 to 10000"
    std::string defaultValue;  // what applies instead unless the program refuses to run: "0"
    // NAME must be EXPECTED, not "VALUE"
    std::string Message() const;
    // The same, and "; the default DEFAULT applies".
    std::string MessageWithDefault() const;
};

// The bridge's settings, each read once through the settings seam
// (platform/settings.h: the environment, then on Windows HKLM\SOFTWARE\YKT).
struct BridgeSettings {
    uint32_t requestGapMs = 0;  // kRequestGapSetting (ParseRequestGap)
    // Linux only: the recorder's port (kPortSetting) and the directory that
    // stands for the terminal's drive (platform::kAppDriveEnvironmentVariable);
    // set and non-empty, or empty.
    std::string recorderPort;
    std::string appDrive;
    // A malformed setting keeps its default above and is told here.
    std::vector<SettingProblem> problems;
};

// The settings this platform's bridge takes: the request gap everywhere,
// the recorder's port and the application drive on Linux.
BridgeSettings ReadBridgeSettings();

// The request gap setting alone: its value, or 0 when it is not set; a
// malformed value gives 0 and is added to `*problems`.
uint32_t ReadRequestGapSetting(std::vector<SettingProblem>* problems);

// The services one bridge object uses (the COM server's objects share one):
// its serial ports, locale, code pages, private files and drives.
class BridgeWorld {
public:
    virtual ~BridgeWorld() = default;
    // Everything filled in: the system clock, these services, the start-up's
    // shared objects and settings. A program changes fields of its copy
    // afterwards where it differs (a simulated clock and line, a progress
    // window, a download monitor).
    virtual BridgeEnvironment Environment() = 0;
    virtual platform::SerialSystem& Serial() = 0;
    virtual platform::TextCodePages& CodePages() = 0;
};

// One per process, built at start-up and kept while any bridge object lives:
// the settings, and the process's one library loader, USB driver binding, PX
// device library and device list, which every bridge object shares (one
// caller at a time).
class BridgeStartup {
public:
    // Reads the settings (ReadBridgeSettings).
    BridgeStartup();
    // Takes them as given.
    explicit BridgeStartup(BridgeSettings settings);
    ~BridgeStartup();
    BridgeStartup(const BridgeStartup&) = delete;
    BridgeStartup& operator=(const BridgeStartup&) = delete;

    // The settings; a program that refuses malformed ones checks `problems`.

    const BridgeSettings& Settings() const { return settings_; }

    // A world for a new bridge object. `port` names the recorder's port (a
    // device path on Linux, "COMn" on Windows) and wins over the port
    // setting; empty: the setting, or else the bridge's search.
    std::unique_ptr<BridgeWorld> NewWorld(const std::string& port = "");

private:
    struct Shared;  // per platform
    BridgeSettings settings_;
    std::unique_ptr<Shared> shared_;
};

}  // namespace bridge
