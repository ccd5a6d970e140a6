#include <windows.h>

#include "platform/win32/win32_platform.h"

namespace platform {

namespace {

std::optional<std::string> ReadAll(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string contents;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) contents.append(buffer, got);
    CloseHandle(file);
    return contents;
}

// The user's temporary directory, with its trailing backslash.
std::string TemporaryDirectory() {
    char path[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathA(sizeof path, path);
    return n > 0 && n <= MAX_PATH ? std::string(path, n) : std::string();
}

}  // namespace

bool Win32Files::WritePrivate(const std::string& name, const std::string& contents) {
    const std::string directory = TemporaryDirectory();
    if (directory.empty()) return false;
    const std::string path = directory + name;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DeleteFileA(path.c_str());  // nothing stale may be read back
        return false;
    }
    DWORD written = 0;
    const bool ok = contents.empty() ||
                    (WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr) &&
                     written == contents.size());
    CloseHandle(file);
    if (!ok) DeleteFileA(path.c_str());
    return ok;
}

std::optional<std::string> Win32Files::ReadPrivate(const std::string& name) {
    const std::string directory = TemporaryDirectory();
    if (directory.empty()) return std::nullopt;
    return ReadAll(directory + name);
}

std::optional<std::string> Win32Files::ReadBesideProgram(const std::string& name) {
    char path[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return std::nullopt;
    std::string directory(path, n);
    directory = directory.substr(0, directory.rfind('\\') + 1);
    return ReadAll(directory + name);
}

}  // namespace platform
