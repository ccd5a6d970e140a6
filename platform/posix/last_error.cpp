/*
 * Keeps an error code per thread, starting at 0; each thread sees only its own value.
 */
#include "platform/last_error.h"

namespace platform {

namespace {
thread_local uint32_t tLastError = 0;
}  // namespace

void SetThreadLastError(uint32_t code) { tLastError = code; }

uint32_t ThreadLastError() { return tLastError; }

}  // namespace platform
