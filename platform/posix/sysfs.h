// Small helpers for reading the kernel's device trees (/sys), shared by the
// POSIX backends that discover devices there.
#pragma once

#include <string>

namespace platform {

// Basename of the target of symlink `link` ("/sys/.../drivers/cp210x" ->
// "cp210x"); empty when it is not a symlink.
std::string LinkTargetBasename(const std::string& link);

}  // namespace platform
