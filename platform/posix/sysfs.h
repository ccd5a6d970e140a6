// Small helpers for reading the kernel's device trees (/sys), shared by the
// POSIX backends that discover devices there.
#pragma once

#include <optional>
#include <string>

namespace platform {

// Basename of the target of symlink `link` ("/sys/.../drivers/cp210x" ->
// "cp210x"); empty when it is not a symlink.
std::string LinkTargetBasename(const std::string& link);

// The text of attribute file `path` without trailing white space, read up to
// 255 bytes (as the Windows device properties are read into 256-byte
// buffers); nullopt when it cannot be opened.
std::optional<std::string> ReadAttribute(const std::string& path);

}  // namespace platform
