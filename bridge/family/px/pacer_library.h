// The PX device library as the bridge calls it: "Pacerlib.dll", the maker's
// library behind recorders of model 6001. It owns the link and the recorder
// protocol; the bridge loads it by file name at run time, resolves each
// function by name and only forwards operations. Written from what the
// bridge passes and relies on:
//
//   PX_Opencomm(0)                      -> bool: the link is open
//   PX_SearchsignalAuto(&text)          -> bool: a recorder answered; the
//                                          library sets `text` to its signal
//                                          id (up to 15 characters, the
//                                          library's storage); it may leave
//                                          the pointer as it was or null
//   PX_Closecomm(1)                        result ignored
//   PX_CloseEquipment()                    result ignored
//   PX_GetTermNo()                      -> the terminal number, "" when none
//                                          (the library's storage, valid until
//                                          its next call)
//   PX_SetTermNo(text)                  -> bool
//   PX_SetDatetimeWeb(y, m, d, h, mi, s) -> bool (the values as given)
//   PX_ClearRecords()                   -> bool
//   PX_GetRecords(&count, buffer)       -> the record count, also in `count`;
//                                          <= 0: nothing to read. The records
//                                          are then in the file "Watch.log" in
//                                          the host program's directory.
//                                          `buffer` has 128 bytes.
//
// "bool" is an 8-bit value, non-zero for success; the bridge reads the low
// byte only. Integers are 32-bit, texts are narrow and NUL-terminated. All
// use the callee-clean calling convention. The stand-in in sim/pacer/
// implements exactly these signatures.
//
// Watch.log, as the bridge reads it: lines of at most 63 characters (longer
// ones in pieces, each judged as a line); a line without ten blanks in a row
// is skipped; from the others two blank-delimited words are read as
// "%24s%8s" (A, B), and the record line is B "," and the first 10
// characters of A.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/stdcall.h"

#define PACERLIB_API YKT_STDCALL

extern "C" {
typedef uint8_t PxBool;

typedef PxBool(PACERLIB_API* PxOpencommFn)(int32_t port);
typedef PxBool(PACERLIB_API* PxSearchsignalAutoFn)(char** signalId);
typedef void(PACERLIB_API* PxClosecommFn)(int32_t port);
typedef void(PACERLIB_API* PxCloseEquipmentFn)(void);
typedef const char*(PACERLIB_API* PxGetTermNoFn)(void);
typedef PxBool(PACERLIB_API* PxSetTermNoFn)(const char* termNo);
typedef PxBool(PACERLIB_API* PxSetDatetimeWebFn)(int32_t year, int32_t month, int32_t day, int32_t hour,
                                                 int32_t minute, int32_t second);
typedef PxBool(PACERLIB_API* PxClearRecordsFn)(void);
// `buffer` points to kPacerRecordBufferSize bytes.
typedef int32_t(PACERLIB_API* PxGetRecordsFn)(int32_t* count, char* buffer);
}

namespace bridge {

// File name as the bridge loads it (natively the loader maps it to
// libPacerlib.so, see platform/dynamic_library.h).
inline constexpr const char* kPacerLibrary = "Pacerlib.dll";
// The record file PX_GetRecords leaves in the host program's directory.
inline constexpr const char* kPacerWatchLog = "Watch.log";

// Sizes the bridge works with.
inline constexpr size_t kPacerRecordBufferSize = 128;  // PX_GetRecords' buffer
inline constexpr size_t kPacerSignalIdSize = 16;       // signal id, with its NUL
inline constexpr size_t kPacerWatchLineMax = 63;       // characters of one Watch.log line read

}  // namespace bridge
