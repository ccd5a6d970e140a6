// The two USB driver libraries as the bridge calls them: "EasyUSB.DLL" for
// PDIUSBD12-based recorders and "CH375DLL.DLL" for CH375-based ones. Both are
// outside this system; the bridge loads one of them by file name at run time
// and resolves each function by name. Written from what the bridge relies on:
//
//   EasyUSB   WriteData(pipe 3, frame, length, 1000)    -> bytes written, 0 = failure
//             ReadData(pipe 2, buffer, capacity, timeout) -> bytes read, the whole
//                                                         reply frame in one call
//   CH375DLL  CH375OpenDevice(0)                        -> handle; 0 or -1 = no device
//             CH375CloseDevice(0)
//             CH375WriteData(0, frame, &length)          length in: frame length,
//                                                         out: bytes written
//             CH375ReadData(0, buffer, &length)          length in: capacity,
//                                                         out: bytes read
//             CH375SetTimeout(0, writeMs, readMs)
//
// All take 32-bit integers and pointers with the callee-clean calling
// convention. The stand-ins in sim/usb/ implement exactly these signatures.
#pragma once

#include <stdint.h>

#include "platform/stdcall.h"

#define USBLIB_API YKT_STDCALL

extern "C" {
typedef int32_t(USBLIB_API* EasyUsbWriteDataFn)(int32_t pipe, const uint8_t* data, int32_t length,
                                                int32_t timeoutMs);
// A negative timeout reaches the library unchanged (the bridge passes the
// timeout of its exchange as it is).
typedef int32_t(USBLIB_API* EasyUsbReadDataFn)(int32_t pipe, uint8_t* buffer, int32_t capacity,
                                               int32_t timeoutMs);

typedef intptr_t(USBLIB_API* Ch375OpenDeviceFn)(uint32_t index);
typedef void(USBLIB_API* Ch375CloseDeviceFn)(uint32_t index);
// The results are non-zero for success; the bridge reads the length cell.
typedef int32_t(USBLIB_API* Ch375WriteDataFn)(uint32_t index, const void* buffer, uint32_t* length);
typedef int32_t(USBLIB_API* Ch375ReadDataFn)(uint32_t index, void* buffer, uint32_t* length);
typedef int32_t(USBLIB_API* Ch375SetTimeoutFn)(uint32_t index, uint32_t writeMs, uint32_t readMs);
}

namespace bridge {

// File names as the bridge loads them (the platform's loader maps them to
// its own naming where it has another, see platform/dynamic_library.h).
inline constexpr const char* kEasyUsbLibrary = "EasyUSB.DLL";
inline constexpr const char* kCh375Library = "CH375DLL.DLL";

}  // namespace bridge
