// Which serial port the recorder hangs on. The platform lists the ports as
// the system knows them; the bridge knows the recorders' cables:
// - a port a person named (the tool's --port, a page's choice, the setting
//   kPortSetting on Linux) is the recorder's, without any search;
// - on Windows, the first value of the SERIALCOMM list whose driver device
//   name is a recorder cable driver's gives the COM port number;
// - on Linux, the first tty (by path) driven by the cables' kernel driver.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/serial_port.h"

namespace bridge {

// The setting that names the recorder's port on Linux (a device path such as
// /dev/ttyUSB0, or a pty); it wins over the search.
inline constexpr const char* kPortSetting = "TOURGATE_PORT";

// Driver device names of the recorders' USB-serial cables in the Windows
// list, looked for in this order in each value's name (case-sensitive
// substring).
inline constexpr const char* kRecorderCableDrivers[] = {"\\Device\\cyg_ser", "\\Device\\slabser", "\\Device\\Silabse"};

// Kernel driver of the USB-serial bridge chips inside the recorders' cables.
inline constexpr const char* kRecorderTtyDrivers[] = {"cp210x"};

// The port the recorder hangs on, as the system names it.
struct RecorderPort {
    int number = 0;    // the number the bridge reports: the COM port number; 0 when none was found
    std::string name;  // what Open takes: "\\.\COM7", "/dev/ttyUSB0"
};

// The COM port number of the first recognised recorder cable driver in a
// list of serial devices (driver device name -> "COMn"), or 0: the entries
// are taken in order, the first whose name holds one of
// kRecorderCableDrivers decides; its number is the decimal number after the
// three letters "COM" of its data, and data longer than 6 bytes with the
// terminator ("COM99" and its NUL), i.e. a port beyond COM99, gives 0, as
// does a list that cannot be read or a failed entry before it.
int FindSerialPortIn(const std::optional<std::vector<platform::SerialDeviceEntry>>& entries);

// The ports of `ports` driven by one of kRecorderTtyDrivers, sorted by name.
std::vector<platform::PortInfo> RecorderTtysIn(const std::vector<platform::PortInfo>& ports);

// The recorder's port on `system`:
// - the named port when there is one: number 1 on a system of device paths,
//   the n of "\\.\COMn" on a system of COM numbers (0 for another name);
// - COM numbers: the number n of FindSerialPortIn(ListSerialDevices()) and
//   the system's name for it, ComPortName(n) ("\\.\COMn"), formed also for
//   0 (which does not open);
// - device paths: the first of RecorderTtysIn(ListPorts()), number 1; none:
//   number 0 and no name, and the system's diagnostics say why.
RecorderPort FindRecorderPort(platform::SerialSystem& system);

// The name to open for `name` on `system`. On a system of device paths a
// Windows name "\\.\COMn" stands for the recorder's n-th adapter of
// RecorderTtysIn (the named port for n = 1 when one is named); nullopt when
// there is none of that number (the system's diagnostics say so). Any other
// name is opened as it is.
std::optional<std::string> PortToOpen(platform::SerialSystem& system, const std::string& name);

}  // namespace bridge
