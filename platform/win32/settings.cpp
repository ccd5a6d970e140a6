#include <windows.h>

#include <cstring>

#include "platform/settings.h"

namespace platform {
namespace {

// The libraries are 32-bit: on 64-bit Windows the registry redirects this
// to the 32-bit view, HKLM\SOFTWARE\WOW6432Node\YKT. That is where settings
// for them belong (the 32-bit regedit and `reg add /reg:32` write there).
constexpr const char* kSettingsKey = "SOFTWARE\\YKT";

// The process environment as it is now, not the C runtime's copy made at
// start-up: a host may set a variable after it has started. The value may
// change between the size query and the read, hence the loop.
std::optional<std::string> FromEnvironment(const char* name) {
    DWORD size = GetEnvironmentVariableA(name, nullptr, 0);  // counts the terminating NUL
    while (size != 0) {
        std::string value(size, '\0');
        SetLastError(ERROR_SUCCESS);
        const DWORD n = GetEnvironmentVariableA(name, value.data(), size);
        if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        if (n < size) {
            value.resize(n);
            return value;
        }
        size = n;  // it grew: n is the size it needs now
    }
    return std::nullopt;
}

// The REG_SZ value `name`. A value of another type, or one that cannot be
// read, comes back empty: the administrator did set something, and no
// caller may take its built-in value instead.
std::optional<std::string> FromRegistry(const char* name) {
    for (;;) {
        DWORD size = 0;
        LSTATUS rc = RegGetValueA(HKEY_LOCAL_MACHINE, kSettingsKey, name, RRF_RT_REG_SZ, nullptr, nullptr, &size);
        if (rc == ERROR_FILE_NOT_FOUND) return std::nullopt;
        if (rc != ERROR_SUCCESS) return std::string();
        std::string value(size, '\0');
        rc = RegGetValueA(HKEY_LOCAL_MACHINE, kSettingsKey, name, RRF_RT_REG_SZ, nullptr, value.data(), &size);
        if (rc == ERROR_MORE_DATA) continue;  // it grew between the calls
        if (rc == ERROR_FILE_NOT_FOUND) return std::nullopt;
        if (rc != ERROR_SUCCESS) return std::string();
        // The text ends at its first NUL, as an environment value does.
        value.resize(std::strlen(value.c_str()));
        return value;
    }
}

}  // namespace

// The caller's last-error value survives the lookup: a library that reads
// a setting on its way must not leave the system's "not found" behind for
// a caller that reads GetLastError after it.
std::optional<std::string> ReadSetting(const char* name) {
    const DWORD callersError = GetLastError();
    std::optional<std::string> value = FromEnvironment(name);
    if (!value) value = FromRegistry(name);
    SetLastError(callersError);
    return value;
}

}  // namespace platform
