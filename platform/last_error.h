// The calling thread's last-error value: the way a library tells its caller
// why a call failed without a result code of its own (the card management
// library's exports return 0 or 1). Windows: SetLastError/GetLastError, so
// a Windows caller reads the value with GetLastError on the same thread.
// Elsewhere: a thread-local value, starting at 0 on every thread. Either
// way the value is per thread and stays until the next set.
#pragma once

#include <cstdint>

namespace platform {

void SetThreadLastError(uint32_t code);
uint32_t ThreadLastError();

}  // namespace platform
