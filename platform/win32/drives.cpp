#include <windows.h>

#include <cstring>

#include "platform/win32/win32_platform.h"

namespace platform {

std::vector<DriveRoot> Win32Drives::LogicalDrives() {
    // "C:\<NUL>E:\<NUL><NUL>": each root 4 characters after the one before.
    // The size passed leaves out the closing NUL.
    char buffer[512] = {};
    const DWORD length = GetLogicalDriveStringsA(sizeof buffer - 1, buffer);
    if (length == 0 || length >= sizeof buffer - 1) return {};
    std::vector<DriveRoot> drives;
    for (const char* root = buffer; root < buffer + length && *root != '\0'; root += std::strlen(root) + 1) {
        drives.push_back({root, GetDriveTypeA(root) == DRIVE_REMOVABLE});
    }
    return drives;
}

std::optional<std::string> Win32Drives::FindFile(const std::string& root, const std::string& relative) {
    const std::string path = root + relative;
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    return path;
}

}  // namespace platform
