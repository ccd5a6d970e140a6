// Fixtures of the tests on POSIX: a pseudo-terminal pair, a throwaway
// directory, a /sys/class/tty-like tree and serial adapters in one;
// scoped environment variables (scoped_env.h).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/scoped_env.h"

namespace testing_support {

// A pseudo-terminal pair: the master plays the recorder, the slave path is
// what the port under test opens.
class PtyPair {
public:
    PtyPair() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        char name[128];
        if (ptsname_r(master_, name, sizeof(name)) == 0) slavePath_ = name;
    }
    ~PtyPair() { CloseMaster(); }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool ok() const { return master_ >= 0 && !slavePath_.empty(); }
    int master() const { return master_; }
    const std::string& slavePath() const { return slavePath_; }

    void Send(const std::string& bytes) {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Reads what the port wrote, waiting briefly for it to come through.
    std::string Receive(size_t expected) {
        std::string out;
        const auto start = std::chrono::steady_clock::now();
        const int flags = fcntl(master_, F_GETFL);
        fcntl(master_, F_SETFL, flags | O_NONBLOCK);
        while (out.size() < expected &&
               std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                       .count() < 1000) {
            char buf[256];
            const ssize_t n = read(master_, buf, sizeof(buf));
            if (n > 0) {
                out.append(buf, static_cast<size_t>(n));
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        fcntl(master_, F_SETFL, flags);
        return out;
    }
    void CloseMaster() {
        if (master_ >= 0) close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    std::string slavePath_;
};

// A throwaway directory tree, removed again at the end of the test.
class TempDir {
public:
    TempDir() {
        std::string pattern = ::testing::TempDir() + "platform_posix_XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data()) != nullptr) path_ = buf.data();
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Builds /sys/class/tty-like entries: E/device/driver -> .../drivers/<driver>.
class FakeSysfs {
public:
    explicit FakeSysfs(const std::string& root) : root_(root + "/class/tty") {
        mkdir((root + "/class").c_str(), 0755);
        mkdir(root_.c_str(), 0755);
    }
    // `usbId` "vvvv:pppp": the tty sits on a USB device with those ids.
    void AddTty(const std::string& name, const std::string& driver, const std::string& usbId = "") {
        const std::string entry = root_ + "/" + name;
        mkdir(entry.c_str(), 0755);
        if (driver.empty()) return;  // a virtual tty without a device
        mkdir((entry + "/device").c_str(), 0755);
        if (!usbId.empty()) {
            std::ofstream(entry + "/idVendor") << usbId.substr(0, 4) << "\n";
            std::ofstream(entry + "/idProduct") << usbId.substr(5) << "\n";
        }
        const std::string target = "../../../../bus/usb-serial/drivers/" + driver;
        ASSERT_EQ(symlink(target.c_str(), (entry + "/device/driver").c_str()), 0);
    }
    const std::string& dir() const { return root_; }

private:
    std::string root_;
};

// Serial adapters as a Linux machine shows them: the live pty as a cp210x
// adapter with the USB ids 10c4:ea60, "~gone" (a cp210x whose device node
// does not exist; it sorts after the pty), an ftdi_sio ttyUSB5 and tty1
// without a device. Their nodes are looked for in the pty's directory.
struct PtyAdapters {
    PtyAdapters() {
        if (!pty.ok() || tmp.path().empty()) return;
        ptsDir = pty.slavePath().substr(0, pty.slavePath().rfind('/'));
        sysfs = std::make_unique<FakeSysfs>(tmp.path());
        sysfs->AddTty(pty.slavePath().substr(ptsDir.size() + 1), "cp210x", "10c4:ea60");
        sysfs->AddTty("~gone", "cp210x");
        sysfs->AddTty("ttyUSB5", "ftdi_sio");
        sysfs->AddTty("tty1", "");
    }
    bool ok() const { return sysfs != nullptr; }

    PtyPair pty;
    TempDir tmp;
    std::string ptsDir;
    std::unique_ptr<FakeSysfs> sysfs;
};

}  // namespace testing_support
