// The bridge's start-up on Linux: its settings, read once through the
// settings seam, and the environment it builds for each bridge object.
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "bridge/startup.h"
#include "platform/clock.h"
#include "platform/posix/posix_platform.h"
#include "tests/support/posix_fixtures.h"

namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;

// Each row sets the gap variable before BridgeStartup is constructed. Valid text becomes the gap.
// Anything malformed falls back to 0 and records exactly one problem. For example, "10001" is one
// past the top of the 0 to 10000 range, and "5 " is rejected because of its trailing space.
TEST(BridgeStartup, TheRequestGapIsReadOnceAndAMalformedValueIsReported) {
    const struct {
        const char* value;  // nullptr: not set
        uint32_t gap;
        bool malformed;
    } cases[] = {
        {nullptr, 0, false}, {"0", 0, false},    {"250", 250, false}, {"10000", 10000, false},
        {"", 0, true},       {"abc", 0, true},   {"10001", 0, true},  {"-1", 0, true},
        {"5 ", 0, true},
    };
    for (const auto& c : cases) {
        // Labels the case in failure output, printing unset for a null value rather than building
        // a string from a null pointer.
        const std::string what = c.value ? std::string("\"") + c.value + "\"" : "unset";
        ScopedEnv env;
        // A null value leaves the variable unset, which matches the table's first row.
        env.Set(bridge::kRequestGapSetting, c.value);
        bridge::BridgeStartup startup;
        env.Set(bridge::kRequestGapSetting, "7");  // read once: later changes do not count
        EXPECT_EQ(startup.Settings().requestGapMs, c.gap) << what;
        // A world built later must carry the gap captured at construction, not the "7" written
        // afterwards.
        EXPECT_EQ(startup.NewWorld()->Environment().requestGapMs, c.gap) << what;
        if (!c.malformed) {
            EXPECT_TRUE(startup.Settings().problems.empty()) << what;
            continue;
        }
        ASSERT_EQ(startup.Settings().problems.size(), 1u) << what;
        const bridge::SettingProblem& problem = startup.Settings().problems.front();
        EXPECT_EQ(problem.name, "TOURGATE_REQUEST_GAP_MS");
        // The problem keeps the raw text, so an empty gap is recorded as "" and counts as
        // malformed rather than unset, unlike the empty port and drive in the Linux test.
        EXPECT_EQ(problem.value, c.value);
        EXPECT_EQ(problem.Message(), std::string("TOURGATE_REQUEST_GAP_MS must be a number of milliseconds from 0 "
                                                 "to 10000, not \"") + c.value + "\"");
        // The default note is appended to Message, so both texts match up to the semicolon.
        EXPECT_EQ(problem.MessageWithDefault(), problem.Message() + "; the default 0 applies");
    }
}

// An explicit BridgeSettings bypasses the environment: the malformed gap and the port variable set
// below are ignored, and no problem is reported.
TEST(BridgeStartup, GivenSettingsAreTakenAsTheyAre) {
    ScopedEnv env;
    env.Set(bridge::kRequestGapSetting, "abc");
    env.Set(bridge::kPortSetting, "/dev/ttyUSB9");
    bridge::BridgeSettings settings;
    settings.requestGapMs = 40;
    bridge::BridgeStartup startup(settings);
    EXPECT_TRUE(startup.Settings().problems.empty());
    const std::unique_ptr<bridge::BridgeWorld> world = startup.NewWorld();
    EXPECT_EQ(world->Environment().requestGapMs, 40u);
    // An empty NamedPort shows that the port variable was not read, because the given settings
    // left recorderPort at its default.
    EXPECT_EQ(world->Serial().NamedPort(), "");
}

// Both variables are copied verbatim into Settings, and the world built from them uses them. The
// second half shows that an empty value counts as unset and is not reported as a problem.
TEST(BridgeStartup, ThePortAndTheApplicationDriveAreSettingsOnLinux) {
    TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    {
        ScopedEnv env;
        env.Set(bridge::kPortSetting, "/dev/pts/77");
        env.Set(platform::kAppDriveEnvironmentVariable, tmp.path().c_str());
        bridge::BridgeStartup startup;
        EXPECT_EQ(startup.Settings().recorderPort, "/dev/pts/77");
        EXPECT_EQ(startup.Settings().appDrive, tmp.path());
        const std::unique_ptr<bridge::BridgeWorld> world = startup.NewWorld();
        EXPECT_EQ(world->Serial().NamedPort(), "/dev/pts/77");
        // A port passed to NewWorld is used instead of the configured one.
        EXPECT_EQ(startup.NewWorld("/dev/ttyUSB3")->Serial().NamedPort(), "/dev/ttyUSB3");
        const std::vector<platform::DriveRoot> drives = world->Environment().drives->LogicalDrives();
        ASSERT_EQ(drives.size(), 1u);
        // The application drive becomes the only logical drive, and its root gains a trailing
        // slash.
        EXPECT_EQ(drives[0].root, tmp.path() + "/");
    }
    // Set but empty: not set.
    ScopedEnv env;
    env.Set(bridge::kPortSetting, "");
    env.Set(platform::kAppDriveEnvironmentVariable, "");
    bridge::BridgeStartup startup;
    EXPECT_EQ(startup.Settings().recorderPort, "");
    EXPECT_EQ(startup.Settings().appDrive, "");
    EXPECT_TRUE(startup.Settings().problems.empty());
}

// Two worlds come from one startup. Per-world services such as serial and drives differ, while
// usb, pacer, devices and libraries are shared between them. Progress and download monitor stay
// null.
TEST(BridgeStartup, EachObjectGetsItsOwnServicesAndSharesTheProcesssOnes) {
    ScopedEnv env;
    env.Set(bridge::kRequestGapSetting, nullptr);
    bridge::BridgeStartup startup;
    const std::unique_ptr<bridge::BridgeWorld> first = startup.NewWorld();
    const std::unique_ptr<bridge::BridgeWorld> second = startup.NewWorld();
    const bridge::BridgeEnvironment a = first->Environment();
    const bridge::BridgeEnvironment b = second->Environment();
    // The clock is the process's system clock, while serial and codePages point at the services
    // owned by the world that built the environment.
    EXPECT_EQ(a.clock, &platform::SystemClock());
    EXPECT_EQ(a.serial, &first->Serial());
    EXPECT_EQ(a.codePages, &first->CodePages());
    // Casting to const void* lets fields of different pointer types go through one null check.
    for (const void* field : {static_cast<const void*>(a.locale), static_cast<const void*>(a.files),
                              static_cast<const void*>(a.drives), static_cast<const void*>(a.usb),
                              static_cast<const void*>(a.devices), static_cast<const void*>(a.pacer),
                              static_cast<const void*>(a.libraries)}) {
        EXPECT_NE(field, nullptr);
    }
    EXPECT_NE(a.serial, b.serial);
    EXPECT_NE(a.drives, b.drives);
    EXPECT_EQ(a.usb, b.usb);
    EXPECT_EQ(a.pacer, b.pacer);
    EXPECT_EQ(a.devices, b.devices);
    EXPECT_EQ(a.libraries, b.libraries);
    EXPECT_EQ(a.progress, nullptr);
    EXPECT_EQ(a.downloadMonitor, nullptr);
}

}  // namespace
