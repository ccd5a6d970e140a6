// Files the bridge keeps for itself: the download file of a recorder that
// hands its records over through a file, kept in a directory only this user
// can reach, and files the host program keeps beside itself.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace platform {

class Files {
public:
    virtual ~Files() = default;
    // Replaces the private file `name` with `contents`; false when it cannot
    // be created safely (then nothing of an earlier one is left to read).
    virtual bool WritePrivate(const std::string& name, const std::string& contents) = 0;
    // nullopt when the private file cannot be opened.
    virtual std::optional<std::string> ReadPrivate(const std::string& name) = 0;
    // The file `name` in the directory of the running program; nullopt when
    // it cannot be read.
    virtual std::optional<std::string> ReadBesideProgram(const std::string& name) = 0;
};

// Files in memory, for tests and simulated machines.
class MemoryFiles : public Files {
public:
    bool WritePrivate(const std::string& name, const std::string& contents) override {
        if (!writable) return false;
        privateFiles[name] = contents;
        return true;
    }
    std::optional<std::string> ReadPrivate(const std::string& name) override {
        const auto found = privateFiles.find(name);
        if (found == privateFiles.end()) return std::nullopt;
        return found->second;
    }
    std::optional<std::string> ReadBesideProgram(const std::string& name) override {
        const auto found = programFiles.find(name);
        if (found == programFiles.end()) return std::nullopt;
        return found->second;
    }
    bool writable = true;
    std::map<std::string, std::string> privateFiles;
    std::map<std::string, std::string> programFiles;
};

}  // namespace platform
