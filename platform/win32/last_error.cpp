#include <windows.h>

#include "platform/last_error.h"

namespace platform {

void SetThreadLastError(uint32_t code) { SetLastError(code); }

uint32_t ThreadLastError() { return GetLastError(); }

}  // namespace platform
