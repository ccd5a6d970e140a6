// Settings that administrators give the libraries (card keys, PINs, the
// activation key). One lookup on every system: the process environment as
// it is now, then on Windows the string value of the same name under
// HKLM\SOFTWARE\YKT (the 32-bit view on 64-bit Windows, as the libraries
// are 32-bit). The caller owns the built-in value used when neither has the
// setting, and decides what a malformed value means. A registry value of
// the name that is not a string (REG_SZ), or that cannot be read, reads as
// empty text: something is set, so the built-in value must not apply.
#pragma once

#include <optional>
#include <string>

namespace platform {

// nullopt when the setting is not set anywhere. The calling thread's
// last-error value is the same after the lookup as before it.
std::optional<std::string> ReadSetting(const char* name);

}  // namespace platform
