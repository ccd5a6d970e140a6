// POSIX backends of the platform interfaces: monotonic clock, termios serial
// ports with Windows-style timeouts, the serial ports under /sys/class/tty,
// the USB device list under /sys/bus/usb/devices, drives from the mount table,
// dlopen with Windows library names mapped, the language id derived from the
// locale environment, and code pages through iconv and OpenCC.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/device_list.h"
#include "platform/drives.h"
#include "platform/dynamic_library.h"
#include "platform/files.h"
#include "platform/locale_info.h"
#include "platform/serial_port.h"
#include "platform/text_codepages.h"

namespace platform {

// Serial ports on POSIX, named by their device paths: the ttys under
// `sysClassTty` (normally /sys/class/tty) that a device is behind, and the
// port a person named. Open takes a path and says why one does not open.
class PosixSerialSystem : public SerialSystem {
public:
    // `namedPort` (a path, or empty) is what NamedPort gives.
    explicit PosixSerialSystem(std::string namedPort = "",
                               std::string sysClassTty = "/sys/class/tty",
                               std::string devRoot = "/dev");

    PortNaming Naming() const override { return PortNaming::DevicePaths; }
    std::string NamedPort() override { return namedPort_; }
    // An empty name opens nothing and says nothing (the search that gave it
    // has said why).
    std::unique_ptr<SerialPort> Open(const std::string& name) override;
    // The ttys backed by a device (a driver is bound), sorted by path, with
    // the driver and the USB "VID:PID" behind each; the named port first
    // when it is not among them.
    std::vector<PortInfo> ListPorts() override;

private:
    std::string namedPort_;
    std::string sysClassTty_;
    std::string devRoot_;
};

// The private files live in $XDG_RUNTIME_DIR/ykt when that is a directory of
// this user's that nobody else may enter, else in /tmp/ykt-<uid>; the
// directory is made with mode 0700 and must be a real directory of this user
// with no access for others, and files are opened without following links.
// Files beside the program are beside /proc/self/exe.
class PosixFiles : public Files {
public:
    // An empty `privateDirectory` chooses as above.
    explicit PosixFiles(std::string privateDirectory = "");
    bool WritePrivate(const std::string& name, const std::string& contents) override;
    std::optional<std::string> ReadPrivate(const std::string& name) override;
    std::optional<std::string> ReadBesideProgram(const std::string& name) override;

private:
    std::string PrivateDirectory();
    std::string privateDirectory_;
};

// Opens a tty path directly (raw mode, no controlling terminal); nullptr on
// failure, with the reason in `*error` when given ("No such file or
// directory", "not a terminal").
std::unique_ptr<SerialPort> OpenPosixSerialPort(const std::string& path, std::string* error = nullptr);

// The USB devices under `root` (normally "/sys/bus/usb/devices"), one per
// entry that has idVendor and idProduct (interface entries such as "1-1:1.0"
// have neither), sorted by entry name:
//   friendlyName  its `product` attribute
//   description   its `manufacturer` attribute
//   className     the driver bound to its first interface that has one
//                 (interfaces in configuration and interface number order)
//   classId       "idVendor:idProduct" as the attributes spell them ("04b4:5678")
// Attributes are read up to 255 bytes with trailing white space removed; a
// missing one is empty. nullopt when `root` cannot be opened.
class PosixDeviceList : public DeviceList {
public:
    explicit PosixDeviceList(std::string root = "/sys/bus/usb/devices");
    std::optional<std::vector<PresentDevice>> PresentDevices() override;

private:
    std::string root_;
};

// Name of the environment variable that names a directory standing for the
// terminal's removable drive (its files copied to disk, or a mount the scan
// does not recognise as removable); when set and non-empty it is the only drive.
inline constexpr const char* kAppDriveEnvironmentVariable = "TOURGATE_APP_DRIVE";

// Drives on POSIX.
//
// LogicalDrives:
// - With an application drive (the constructor's `appDrive`, or
//   kAppDriveEnvironmentVariable through FromEnvironment) that directory is
//   the only root, removable; a relative path is taken from the working
//   directory at construction. Whether it exists is left to FindFile.
// - Otherwise every mount point of `mountInfo` (/proc/self/mountinfo: the
//   fifth field of each line, with the kernel's octal escapes such as \040
//   for a space undone), in the table's order, with a trailing '/'. A mount
//   point mounted on again appears once, where it first appeared, as the
//   later mount (which hides the earlier) has it. Removable when
//     - its file system lies on a block device whose disk says 1 in its
//       `removable` attribute: the device is <sys>/dev/block/<major:minor>
//       of the line, or, when that is missing, <sys>/class/block/<name> for
//       a source "/dev/<name>"; a partition (a device with a `partition`
//       attribute) belongs to the disk of the directory above it; or
//     - the mount point lies below /media/ or /run/media/, where desktops
//       mount plugged-in media (card readers and USB disks that do not
//       report themselves removable included).
//   No table: no drives.
//
// FindFile(root, relative): `relative` is split at '\' and '/'; empty names
// and "." are skipped, a ".." finds nothing (it would leave the drive). Each
// name is looked up in the directory reached so far as the drive's Windows
// file system would, ignoring ASCII case: the name as written when it
// exists, otherwise the entry equal to it ignoring case (the first in byte
// order when several are); every name but the last must be a directory. The
// result is root (with a '/' added when missing) and the names as spelled on
// disk joined by '/': FindFile("/media/t/", "beatdesk\Beatdesk.exe") gives
// "/media/t/Beatdesk/Beatdesk.exe". No names: the root, when a directory.
class PosixDrives : public Drives {
public:
    explicit PosixDrives(std::string appDrive = "", std::string mountInfo = "/proc/self/mountinfo",
                         std::string sysRoot = "/sys");
    // Uses kAppDriveEnvironmentVariable when set and non-empty.
    static PosixDrives FromEnvironment();

    std::vector<DriveRoot> LogicalDrives() override;
    std::optional<std::string> FindFile(const std::string& root, const std::string& relative) override;

private:
    bool OnRemovableDisk(const std::string& majorMinor, const std::string& source) const;

    std::string appDrive_;
    std::string mountInfo_;
    std::string sysRoot_;
};

// The shared-object name a Windows library file name maps to (see
// platform/dynamic_library.h): a path (with '/') is kept; "X.dll" in any case
// is looked up ignoring case in the table
//   easyusb.dll -> libEasyUSB.so, ch375dll.dll -> libCH375DLL.so,
//   sqlite3.dll -> libsqlite3.so.0
// and otherwise becomes "libX.so" (X keeps its case); any other name is kept.
std::string PosixLibraryFileName(const std::string& windowsName);

// dlopen (RTLD_NOW | RTLD_LOCAL) of PosixLibraryFileName(fileName): a path as
// it is; a bare name first in the running executable's directory, then by the
// system's search.
class PosixLibraryLoader : public LibraryLoader {
public:
    std::unique_ptr<DynamicLibrary> Load(const std::string& fileName) override;
};

// The language id of the locale named by the first non-empty of LC_ALL,
// LC_CTYPE and LANG (the variables that decide the character set, as the
// Windows system locale does); none set: 0x0409.
class PosixLocale : public LocaleInfo {
public:
    uint16_t SystemDefaultLanguageId() override;
};

// The language id of a locale name; only language and territory count
// ("zh_TW.Big5@stroke" is "zh_TW"):
//   zh_TW                   0x0404  Chinese (Traditional, Taiwan)
//   zh_HK                   0x0C04  Chinese (Traditional, Hong Kong)
//   zh_SG                   0x1004  Chinese (Simplified, Singapore)
//   zh_MO                   0x1404  Chinese (Traditional, Macao)
//   zh_CN, any other zh...  0x0804  Chinese (Simplified, PRC)
//   anything else           0x0409  English (United States)
uint16_t LanguageIdFromLocaleName(const std::string& localeName);

// Code pages through iconv (936 as GBK, 950 as BIG5, 0 as the locale's own
// character set); the Simplified-Chinese mapping through OpenCC.
class PosixTextCodePages : public TextCodePages {
public:
    // OpenCC's traditional-to-simplified configuration, t2s.json in OpenCC's
    // data folder (/usr/share/opencc on Debian, found when building).
    PosixTextCodePages();
    // Another OpenCC configuration: a path, or a bare name that OpenCC looks
    // for in the working directory and then in its data folder.
    explicit PosixTextCodePages(std::string simplifiedConfig);

    std::u16string ToUtf16(unsigned codePage, const std::string& text) override;
    std::string FromUtf16(unsigned codePage, const std::u16string& text, char defaultChar) override;
    // Character by character: each GBK character goes to UTF-8, through
    // OpenCC, and back to GBK; the result is taken only when it is exactly
    // as many GBK bytes as the original character, otherwise (a result GBK
    // lacks, a longer or shorter one, OpenCC failing) the original stays.
    // ASCII bytes, and bytes that start no GBK character, are kept as they
    // are. The configuration is loaded on first use, once per process; when
    // it cannot be loaded the text is returned unchanged.
    std::string MapToSimplified(const std::string& gbkText) override;

private:
    std::string simplifiedConfig_;
};

}  // namespace platform
