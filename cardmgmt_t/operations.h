// KestrelT's operations, one per export (kestrel_t.h gives the contracts).
// The export shell forwards to these unchanged. A program that also uses
// Kestrel, whose exports have the same names, calls these directly; this
// header names no reader library, so it goes with dcrf32.h in one file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrel_t {

// trf32's reader handle (Trf32Handle), passed through unchanged.
using Handle = intptr_t;

// Sizes of the read buffers (kestrel_t.h).
constexpr size_t kCardIdBytes = 20;
constexpr size_t kPersonNameBytes = 32;
constexpr size_t kUserIdBytes = 9;

Handle OpenReader();
int32_t CloseReader(Handle handle);
int32_t DevBeep(Handle handle, int32_t duration);
int32_t SetAppNo(int32_t application);
int32_t ReadCardType(Handle handle, int32_t* cardType);
int32_t ReadCardId(Handle handle, uint8_t* cardId20);
int32_t ReadPersonName(Handle handle, uint8_t* name32);
int32_t ReadUserId(Handle handle, uint8_t* userId9);

// Back to the state at load: no application chosen.
void ResetState();

}  // namespace kestrel_t
