// Control functions of the USB library stand-ins, exported by the native
// builds (libEasyUSB.so, libCH375DLL.so) for in-process tests; the Windows
// DLLs export only the driver functions.
#pragma once

#include <stdint.h>

extern "C" {
// Throws the state away and reads the settings again, as a fresh load would
// (logged as "reload NAME model M").
void usbsim_reload(void);
// The library's virtual timeline in microseconds since it was loaded; with
// a host clock (usbsim_set_clock), the host clock's time.
uint64_t usbsim_now_micros(void);

// A virtual clock lent by the host: its time, and a way to let time pass on
// it. Both functions get `context` back.
typedef struct UsbSimClock {
    void* context;
    uint64_t (*now_micros)(void* context);               // the host's time, microseconds
    void (*pass_micros)(void* context, uint64_t micros);  // moves the host's time on
} UsbSimClock;
// From now on the library's timeline is the host's clock (the struct is
// copied): a write passes its line time on it, a read waits on it up to its
// timeout for a reply that is due and leaves one that is not queued, and
// time the host spends between calls counts for the recorder too. A null
// pointer gives the library its own timeline back, going on from the host's
// time of then. Without a call the library keeps its own timeline, which
// moves only inside its calls. The clock stays through usbsim_reload() and
// goes with the library when it is unloaded.
void usbsim_set_clock(const UsbSimClock* clock);

typedef void (*UsbSimReloadFn)(void);
typedef uint64_t (*UsbSimNowMicrosFn)(void);
typedef void (*UsbSimSetClockFn)(const UsbSimClock* clock);
}
