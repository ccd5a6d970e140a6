// Model 6001, the PX family: the maker's device library ("Pacerlib.dll",
// contract in bridge/family/pacer_library.h) owns the link and the
// protocol; the PX device object forwards the bridge's operations to it.
#pragma once

#include <cstdint>
#include <string>

#include "bridge/family/pacer_library.h"
#include "platform/dynamic_library.h"
#include "platform/files.h"

namespace bridge {

// Keeps the PX library loaded for the life of the process once a PX device
// object has loaded it (objects come and go, the library stays).
class PacerLibrary {
public:
    explicit PacerLibrary(platform::LibraryLoader* loader) : loader_(loader) {}
    // The library, loaded on first call; nullptr when it cannot be loaded.
    platform::DynamicLibrary* Get();

private:
    platform::LibraryLoader* loader_;
    std::unique_ptr<platform::DynamicLibrary> library_;
};

class PxDevice {
public:
    // `library` and `files` outlive the object; either may be null.
    PxDevice(PacerLibrary* library, platform::Files* files);
    // Ends the connection: PX_CloseEquipment, then PX_Closecomm(1).
    ~PxDevice();
    PxDevice(const PxDevice&) = delete;
    PxDevice& operator=(const PxDevice&) = delete;

    // The open's result: 0 when the link does not open, else whether a
    // recorder answered (0 or 1).
    int PxOpen();
    // 1111 and the terminal number in `text`, or -1111 and an empty text.
    int PxGetTermNo(std::string* text);
    int PxSetTermNo(const std::string& text);
    int PxSetDateTime(long year, long month, long day, long hour, long minute, long second);
    int PxClearRecords();
    // The record count; the lines of Watch.log appended to `text` (none when
    // the count is 0 or less, or the file cannot be read).
    int PxReadRecords(std::string* text);

    const std::string& SignalId() const { return signalId_; }

private:
    template <typename Fn>
    Fn Resolve(Fn& cache, const char* name);

    platform::DynamicLibrary* library_;
    platform::Files* files_;
    std::string signalId_;
    struct EntryPoints {
        PxOpencommFn opencomm = nullptr;
        PxSearchsignalAutoFn searchSignal = nullptr;
        PxClosecommFn closecomm = nullptr;
        PxCloseEquipmentFn closeEquipment = nullptr;
        PxGetTermNoFn getTermNo = nullptr;
        PxSetTermNoFn setTermNo = nullptr;
        PxSetDatetimeWebFn setDateTime = nullptr;
        PxClearRecordsFn clearRecords = nullptr;
        PxGetRecordsFn getRecords = nullptr;
    } entries_;
};

// The record lines of a Watch.log text: lines of at most 63 characters
// (longer ones in pieces), those with ten blanks in a row, each giving
// "B,first 10 characters of A\r\n" from its words A (24 characters at most)
// and B (8 at most).
std::string WatchLogLines(const std::string& log);

}  // namespace bridge
