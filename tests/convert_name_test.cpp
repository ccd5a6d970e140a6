// Recorder names on Traditional-Chinese systems.
#include <gtest/gtest.h>

#include "bridge/convert_name.h"
#include "bridge/tgate.h"
#include "platform/fake_clock.h"
#include "platform/posix/posix_platform.h"
#include "sim/recorder/recorder_sim.h"
#include "sim/recorder/sim_serial.h"

namespace {

// Records what it is asked and marks each step, so the order shows.
class StepCodePages : public platform::TextCodePages {
public:
    std::u16string ToUtf16(unsigned codePage, const std::string& text) override {
        calls += "to" + std::to_string(codePage) + "(" + std::to_string(text.size()) + ")";
        return std::u16string(text.begin(), text.end());
    }
    std::string FromUtf16(unsigned codePage, const std::u16string& text, char defaultChar) override {
        calls += " from" + std::to_string(codePage) + "'" + defaultChar + "'";
        return std::string(text.begin(), text.end()) + extra;
    }
    std::string MapToSimplified(const std::string& gbk) override {
        calls += " map";
        return "S:" + gbk;
    }
    std::string calls;
    std::string extra;
};

TEST(ConvertName, Big5ThenGbkThenSimplified) {
    StepCodePages pages;
    EXPECT_EQ(bridge::ConvertName("abc", pages), "S:abc");
    EXPECT_EQ(pages.calls, "to950(3) from936'?' map");
}

TEST(ConvertName, EmptyTextIsLeftAlone) {
    StepCodePages pages;
    EXPECT_EQ(bridge::ConvertName("", pages), "");
    EXPECT_EQ(pages.calls, "");
}

TEST(ConvertName, TextIsLimitedTo255Bytes) {
    StepCodePages pages;
    pages.extra = "zz";  // a conversion that grows the text
    const std::string result = bridge::ConvertName(std::string(300, 'x'), pages);
    EXPECT_EQ(pages.calls.substr(0, 10), "to950(255)");
    EXPECT_EQ(result, "S:" + std::string(255, 'x'));
}

TEST(ConvertName, RealBig5BecomesGbk) {
    platform::PosixTextCodePages pages;
    // Big5 of the Traditional word for "data"; GBK holds the same characters.
    EXPECT_EQ(bridge::ConvertName("\xB8\xEA\xAE\xC6", pages), "\xD9\x59\xC1\xCF");
    // Plain ASCII passes through.
    EXPECT_EQ(bridge::ConvertName("Gate 1", pages), "Gate 1");
}

TEST(NameForRecorder, ConvertsOnlyOnTraditionalChineseSystems) {
    struct Case {
        uint16_t language;
        std::string expected;
    };
    for (const Case& c : {Case{0x0404, "S:abc"}, Case{0x0804, "abc"}, Case{0x0409, "abc"}}) {
        platform::FakeClock clock;
        sim::RecorderSimulator recorder(1101);
        sim::SimSerialSystem serial(recorder, clock);
        platform::FixedLocale locale(c.language);
        StepCodePages pages;
        bridge::BridgeEnvironment environment;
        environment.clock = &clock;
        environment.serial = &serial;
        environment.locale = &locale;
        environment.codePages = &pages;
        bridge::Tgate gate(environment);
        EXPECT_EQ(gate.NameForRecorder("abc"), c.expected) << std::hex << c.language;
    }
}

}  // namespace
