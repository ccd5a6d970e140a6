// Win32 backends of the platform interfaces: GetTickCount/Sleep/local time,
// COM ports by "\\.\COMn", the registry's SERIALCOMM list, the device
// installation service's list of present devices, the logical drives,
// LoadLibrary, the system default language and the national-language
// code-page conversions.
#pragma once

#include <string>
#include <utility>

#include "platform/device_list.h"
#include "platform/drives.h"
#include "platform/dynamic_library.h"
#include "platform/files.h"
#include "platform/locale_info.h"
#include "platform/serial_port.h"
#include "platform/text_codepages.h"

namespace platform {

// Lists HKLM\HARDWARE\DEVICEMAP\SERIALCOMM (value name -> data) and opens
// ports with CreateFile (read/write, no sharing, existing only, no overlapped I/O).
class Win32SerialSystem : public SerialSystem {
public:
    // `namedPort` ("\\.\COM3", or empty) is what NamedPort gives.
    explicit Win32SerialSystem(std::string namedPort = "") : namedPort_(std::move(namedPort)) {}
    std::optional<std::vector<SerialDeviceEntry>> ListSerialDevices() override;
    std::string NamedPort() override { return namedPort_; }
    // A failure is said as "cannot open \\.\COM7: <the system's message>".
    std::unique_ptr<SerialPort> Open(const std::string& name) override;

private:
    std::string namedPort_;
};

class Win32DeviceList : public DeviceList {
public:
    std::optional<std::vector<PresentDevice>> PresentDevices() override;
};

// The roots of GetLogicalDriveStringsA (read into a 512-character buffer,
// "C:\" and the next 4 characters apart; a longer list gives none), removable
// when GetDriveTypeA says DRIVE_REMOVABLE. FindFile gives root + relative
// when GetFileAttributesA finds a file or directory there (the file system
// ignores case and takes '/' and runs of separators as one '\').
class Win32Drives : public Drives {
public:
    std::vector<DriveRoot> LogicalDrives() override;
    std::optional<std::string> FindFile(const std::string& root, const std::string& relative) override;
};

class Win32LibraryLoader : public LibraryLoader {
public:
    std::unique_ptr<DynamicLibrary> Load(const std::string& fileName) override;
};

// Private files in the user's temporary directory (GetTempPath); files beside
// the program's executable.
class Win32Files : public Files {
public:
    bool WritePrivate(const std::string& name, const std::string& contents) override;
    std::optional<std::string> ReadPrivate(const std::string& name) override;
    std::optional<std::string> ReadBesideProgram(const std::string& name) override;
};

class Win32Locale : public LocaleInfo {
public:
    uint16_t SystemDefaultLanguageId() override;  // GetSystemDefaultLangID
};

class Win32TextCodePages : public TextCodePages {
public:
    std::u16string ToUtf16(unsigned codePage, const std::string& text) override;
    std::string FromUtf16(unsigned codePage, const std::u16string& text, char defaultChar) override;
    std::string MapToSimplified(const std::string& gbkText) override;
};

}  // namespace platform
