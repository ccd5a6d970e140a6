// Control functions of the USB library stand-ins, exported by the native
// builds (libEasyUSB.so, libCH375DLL.so) for in-process tests; the Windows
// DLLs export only the driver functions.
#pragma once

#include <stdint.h>

extern "C" {
// Throws the state away and reads the settings again, as a fresh load would
// (logged as "reload NAME model M").
void usbsim_reload(void);
// The library's virtual timeline in microseconds since it was loaded.
uint64_t usbsim_now_micros(void);

typedef void (*UsbSimReloadFn)(void);
typedef uint64_t (*UsbSimNowMicrosFn)(void);
}
