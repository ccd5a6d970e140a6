// The device-library stand-ins as their tests load them: by path, as the
// bridge loads them, with their settings in the environment for the load
// alone (a stand-in reads them when it is loaded); and the files of a test.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace testing_support {

class LoadedStandIn {
public:
    // `Settings` puts its values into the environment with Apply(); a
    // default one clears them again.
    template <typename Settings>
    LoadedStandIn(const char* path, const Settings& settings) {
        settings.Apply();
        handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(handle_, nullptr) << dlerror();
        Settings{}.Apply();
    }
    ~LoadedStandIn() { Close(); }
    LoadedStandIn(const LoadedStandIn&) = delete;
    LoadedStandIn& operator=(const LoadedStandIn&) = delete;

    void Close() {
        if (handle_ != nullptr) dlclose(handle_);
        handle_ = nullptr;
    }

    template <typename Fn>
    Fn Get(const char* name) {
        void* symbol = handle_ != nullptr ? dlsym(handle_, name) : nullptr;
        EXPECT_NE(symbol, nullptr) << name;
        return reinterpret_cast<Fn>(symbol);
    }

private:
    void* handle_ = nullptr;
};

// A file of the running test's own in the temporary directory
// (PREFIX<suite>_<test>_NAME), removed if an earlier run left it.
inline std::string TestTempPath(const std::string& prefix, const std::string& name) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string file = prefix + test->test_suite_name() + "_" + test->name() + "_" + name;
    for (char& c : file) {
        if (c == '/') c = '_';  // parameterised names have slashes
    }
    const std::string path = ::testing::TempDir() + file;
    std::remove(path.c_str());
    return path;
}

inline std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace testing_support
