// CH375DLL stand-in: device 0 leads to the simulated recorder once opened;
// each write carries a frame to it, each read brings back one whole reply
// frame within the read timeout.
#include <cstdint>
#include <string>
#include <type_traits>

#include "bridge/transport/usb_libraries.h"
#include "sim/usb/usb_sim.h"

namespace usbsim {
namespace {
// "nodevice": no recorder is plugged in (open answers -1);
// "nullhandle": the driver answers the open with a null handle.
const char* const kOwnFaults[] = {"nodevice", "nullhandle", nullptr};
}  // namespace
// The name goes into the log lines, and the fault list lets ApplyFaults keep these names for
// HasOwnFault instead of passing them to the recorder.
const LibraryInfo kThisLibrary = {"CH375DLL", kOwnFaults};
}  // namespace usbsim

namespace {
// Only index 0 exists; every other index is refused by the open and by Usable.
constexpr uint32_t kDevice = 0;
// 1 is the handle of a successful open, -1 means no device, and the nullhandle fault gives 0.
constexpr intptr_t kHandle = 1;
constexpr intptr_t kNoDevice = -1;
// Keeps the count within int range, so the cast in Transfer stays non-negative.
constexpr uint32_t kLargestTransfer = INT32_MAX;

// E.g. "CH375ReadData 0 64 " for a 64-byte cell, with "null" in place of the count when the cell
// is missing.
std::string CallText(const char* function, uint32_t index, const uint32_t* length) {
    return std::string(function) + " " + std::to_string(index) + " " +
           (length != nullptr ? std::to_string(*length) : std::string("null")) + " ";
}

// Transfers and timeout settings need device 0 opened and not closed since.
bool Usable(const usbsim::Library& library, uint32_t index) { return index == kDevice && library.device.open; }

// The common shape of a transfer: the length cell carries the count in and
// the bytes moved out; the result is 1 when something moved.
template <typename Move>
int32_t Transfer(const char* function, uint32_t index, const void* buffer, uint32_t* length, Move&& move) {
    usbsim::Library& library = usbsim::Current();
    const std::string call = CallText(function, index, length);
    // Without a cell there is nowhere to report a count, so nothing is moved.
    if (length == nullptr) {
        library.Log(call + "-> 0");
        return 0;
    }
    uint32_t moved = 0;
    // An unusable device, a null buffer or a zero count skips the move, so 0 is reported back in
    // the cell.
    if (Usable(library, index) && buffer != nullptr && *length > 0 && *length <= kLargestTransfer) {
        moved = static_cast<uint32_t>(move(library, static_cast<int>(*length)));
    }
    *length = moved;
    library.Log(call + usbsim::ResultText(moved, static_cast<const uint8_t*>(buffer), static_cast<int>(moved)));
    return moved != 0 ? 1 : 0;
}
}  // namespace

extern "C" {

intptr_t USBLIB_API CH375OpenDevice(uint32_t index) {
    try {
        usbsim::Library& library = usbsim::Current();
        intptr_t handle = kHandle;
        if (index != kDevice || library.HasOwnFault("nodevice")) {
            handle = kNoDevice;
        } else if (library.HasOwnFault("nullhandle")) {
            handle = 0;
        }
        // Only a real handle marks the device open; a refused or null open leaves its state as it
        // was.
        if (handle == kHandle) library.device.open = true;
        library.Log("CH375OpenDevice " + std::to_string(index) + " -> " + std::to_string(handle));
        return handle;
    } catch (...) {
        return kNoDevice;
    }
}

void USBLIB_API CH375CloseDevice(uint32_t index) {
    try {
        usbsim::Library& library = usbsim::Current();
        // Closing any other index changes nothing but is still logged.
        if (index == kDevice) library.device.open = false;
        library.Log("CH375CloseDevice " + std::to_string(index));
    } catch (...) {
    }
}

int32_t USBLIB_API CH375SetTimeout(uint32_t index, uint32_t writeMs, uint32_t readMs) {
    try {
        usbsim::Library& library = usbsim::Current();
        const bool usable = Usable(library, index);
        // Timeouts for an unopened device are not stored, so the values already in Library::Device
        // stay in force.
        if (usable) {
            library.device.writeTimeoutMs = writeMs;
            library.device.readTimeoutMs = readMs;
        }
        library.Log("CH375SetTimeout " + std::to_string(index) + " " + std::to_string(writeMs) + " " +
                    std::to_string(readMs) + " -> " + (usable ? "1" : "0"));
        return usable ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

int32_t USBLIB_API CH375WriteData(uint32_t index, const void* buffer, uint32_t* length) {
    try {
        return Transfer("CH375WriteData", index, buffer, length, [&](usbsim::Library& library, int count) {
            // The write timeout only counts when the link drops the bytes; UsbLink::Write then
            // waits that long.
            return library.Link().Write(static_cast<const uint8_t*>(buffer), count, library.device.writeTimeoutMs);
        });
    } catch (...) {
        return 0;
    }
}

int32_t USBLIB_API CH375ReadData(uint32_t index, void* buffer, uint32_t* length) {
    try {
        return Transfer("CH375ReadData", index, buffer, length, [&](usbsim::Library& library, int capacity) {
            return library.Link().Read(static_cast<uint8_t*>(buffer), capacity, library.device.readTimeoutMs);
        });
    } catch (...) {
        return 0;
    }
}

}  // extern "C"

static_assert(std::is_same<decltype(&CH375OpenDevice), Ch375OpenDeviceFn>::value, "as the bridge calls it");
static_assert(std::is_same<decltype(&CH375CloseDevice), Ch375CloseDeviceFn>::value, "as the bridge calls it");
static_assert(std::is_same<decltype(&CH375WriteData), Ch375WriteDataFn>::value, "as the bridge calls it");
static_assert(std::is_same<decltype(&CH375ReadData), Ch375ReadDataFn>::value, "as the bridge calls it");
static_assert(std::is_same<decltype(&CH375SetTimeout), Ch375SetTimeoutFn>::value, "as the bridge calls it");
