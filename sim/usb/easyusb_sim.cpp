// EasyUSB stand-in: pipe 3 carries frames to the simulated recorder, pipe 2
// brings its replies back, one whole frame per read.
#include <string>
#include <type_traits>

#include "bridge/transport/usb_libraries.h"
#include "sim/usb/usb_sim.h"

namespace usbsim {
namespace {
const char* const kNoOwnFaults[] = {nullptr};
}
const LibraryInfo kThisLibrary = {"EasyUSB", kNoOwnFaults};
}  // namespace usbsim

namespace {
constexpr int32_t kWritePipe = 3;
constexpr int32_t kReadPipe = 2;

std::string CallText(const char* function, int32_t pipe, int32_t length, int32_t timeoutMs) {
    return std::string(function) + " " + std::to_string(pipe) + " " + std::to_string(length) + " " +
           std::to_string(timeoutMs) + " ";
}
}  // namespace

extern "C" {

int32_t USBLIB_API WriteData(int32_t pipe, const uint8_t* data, int32_t length, int32_t timeoutMs) {
    try {
        usbsim::Library& library = usbsim::Current();
        int32_t written = 0;
        if (pipe == kWritePipe && length > 0 && data != nullptr) {
            written = library.Link().Write(data, length, static_cast<uint32_t>(timeoutMs));
        }
        library.Log(CallText("WriteData", pipe, length, timeoutMs) + usbsim::ResultText(written, data, written));
        return written;
    } catch (...) {
        return 0;
    }
}

// A negative timeout is the unsigned 32-bit number it also is: a wait of
// weeks, in effect "until the reply comes".
int32_t USBLIB_API ReadData(int32_t pipe, uint8_t* buffer, int32_t capacity, int32_t timeoutMs) {
    try {
        usbsim::Library& library = usbsim::Current();
        int32_t read = 0;
        if (pipe == kReadPipe && capacity > 0 && buffer != nullptr) {
            read = library.Link().Read(buffer, capacity, static_cast<uint32_t>(timeoutMs));
        }
        library.Log(CallText("ReadData", pipe, capacity, timeoutMs) + usbsim::ResultText(read, buffer, read));
        return read;
    } catch (...) {
        return 0;
    }
}

}  // extern "C"

static_assert(std::is_same<decltype(&WriteData), EasyUsbWriteDataFn>::value, "WriteData as the bridge calls it");
static_assert(std::is_same<decltype(&ReadData), EasyUsbReadDataFn>::value, "ReadData as the bridge calls it");
