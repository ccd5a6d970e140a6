// The state behind our stand-ins for the two USB driver libraries
// (EasyUSB, CH375DLL): one simulated recorder behind the pipes, on the
// library's own virtual timeline or on a host's virtual clock
// (usbsim_set_clock, usbsim_control.h), whole frames per call. Nothing sleeps.
//
// Settings, read from the environment when the library is loaded (and again
// by usbsim_reload()):
//
//   YKT_USB_SIM_MODEL    model code of the recorder, decimal (default 1001)
//   YKT_USB_SIM_RECORDS  record file (sim/recorder/record_file.h) with its
//                        blocks, backup blocks and page records; unreadable:
//                        no records, and a "records error" line in the log
//   YKT_USB_SIM_FAULTS   comma-separated fault names for sim::ApplyFault
//                        (silent, late, corrupt, wrongcmd, drop, sleepy,
//                        failblock=N, badblock=N, corruptblock=N,
//                        lateblock=N, lateopen, latecount, latepage=N,
//                        latereply=K, needspause) or of the
//                        library itself (CH375DLL: nodevice = open answers
//                        -1, nullhandle = open answers 0); unknown names
//                        (also the other library's own) are logged and
//                        ignored
//   YKT_USB_SIM_LOG      file that every call is appended to, one line
//                        each, flushed at once
//
// Log lines (BYTES: the bytes written or read, hex upper case, separated by
// single spaces; a call that moved nothing ends after its result):
//
//   load EasyUSB model 1001                       library loaded
//   reload EasyUSB model 1001                     usbsim_reload()
//   records FILE: 3 blocks, 0 backup blocks, 0 page records
//   records error: MESSAGE
//   fault NAME                                    a fault in effect
//   fault unknown NAME                            ignored
//   model invalid TEXT                            default model used
//   unload EasyUSB                                library unloaded
//   WriteData PIPE LENGTH TIMEOUT -> RESULT BYTES...
//   ReadData PIPE CAPACITY TIMEOUT -> RESULT BYTES...
//   CH375OpenDevice INDEX -> HANDLE
//   CH375CloseDevice INDEX
//   CH375SetTimeout INDEX WRITEMS READMS -> RESULT
//   CH375WriteData INDEX LENGTH -> LENGTHOUT BYTES...   (result is 1 when
//   CH375ReadData INDEX LENGTH -> LENGTHOUT BYTES...     LENGTHOUT is not 0)
//
// A null length cell shows as "null". Times in the arguments are as the
// caller passed them (a negative EasyUSB timeout stays negative).
//
// The library is meant to be called from one thread at a time, as the bridge
// does (its exchanges are serialised).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/recorder/recorder_sim.h"
#include "sim/usb/usbsim_control.h"

namespace usbsim {

// What differs between the two libraries: the name in the log and the
// fault names the library handles itself. Plain constant data, so that it is
// still there when the library logs its unloading.
struct LibraryInfo {
    const char* name;
    const char* const* ownFaults;  // ends with nullptr
};
// Defined once in each library.
extern const LibraryInfo kThisLibrary;

// Environment lookup of the platform (getenv, GetEnvironmentVariableA);
// nullopt when the variable is not set.
std::optional<std::string> EnvironmentValue(const char* name);

// The host's clock set by usbsim_set_clock, or nullptr: the library's own
// timeline then.
const UsbSimClock* HostClock();
void SetHostClock(const UsbSimClock* clock);

// A recorder behind a USB link that carries whole frames, on a timeline in
// microseconds: the host's clock when one is set, otherwise its own.
class UsbLink {
public:
    // Time one byte takes on a full-speed USB link (and on the recorder's
    // side of it, so that its notion of time matches ours).
    static constexpr uint64_t kByteMicros = 100;

    explicit UsbLink(int model);

    // Hands the bytes to the recorder once they have crossed the link;
    // returns `length`, or 0 (after waiting `timeoutMs`) when the link is gone.
    int Write(const uint8_t* bytes, int length, uint32_t timeoutMs);
    // Waits up to `timeoutMs` for the recorder's next reply frame. If its
    // first byte is due in that time, the timeline moves on to when the whole
    // frame is due and up to `capacity` bytes of it are returned (the rest of
    // that frame is lost, later frames stay queued); otherwise the timeline
    // moves on by the timeout and 0 is returned.
    int Read(uint8_t* buffer, int capacity, uint32_t timeoutMs);

    uint64_t Micros() const;
    sim::RecorderSimulator& Recorder() { return recorder_; }
    // Goes on on its own timeline from `micros` (when the host's clock goes).
    void ContinueFrom(uint64_t micros) { now_ = micros; }

private:
    void WaitUntil(uint64_t micros);

    sim::RecorderSimulator recorder_;
    uint64_t now_ = 0;  // the own timeline
};

// Everything a loaded library holds: its settings, the link and the log.
class Library {
public:
    // Reads the settings from the environment and logs the load as `verb`
    // ("load", "reload").
    explicit Library(const char* verb);

    UsbLink& Link() { return *link_; }
    bool HasOwnFault(const std::string& name) const;

    // The CH375 library's device: opened or not, and its timeouts.
    struct Device {
        bool open = false;
        uint32_t writeTimeoutMs = 1000;
        uint32_t readTimeoutMs = 1000;
    };
    Device device;

    // Appends one line to the log file, if there is one.
    void Log(const std::string& line) const;

private:
    void ApplyFaults(const std::string& names);

    std::string logPath_;
    std::unique_ptr<UsbLink> link_;
    std::vector<std::string> ownFaults_;
};

// The library's state: made when it is loaded, gone when it is unloaded.
Library& Current();
void Load();
void Reload();
void Unload();

// "-> RESULT" plus the bytes in hex, the tail of a call's log line.
std::string ResultText(long long result, const uint8_t* bytes, int count);

}  // namespace usbsim
