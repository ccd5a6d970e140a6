// The answers the site lock gives a refused page: what every method of a
// bridge object on which no recorder was opened answers, called the way a
// page calls it, with no serial port on the machine.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/itgate_table.h"
#include "bridge/not_opened.h"
#include "bridge/tgate.h"
#include "platform/fake_clock.h"
#include "platform/locale_info.h"
#include "platform/serial_port.h"

namespace {

using bridge::MethodValue;

// A machine without serial ports.
class NoPorts : public platform::SerialSystem {
public:
    // Open returns no port for any name, so every method that tries to reach a recorder finds
    // nothing to talk to and has to give its unopened answer.
    std::unique_ptr<platform::SerialPort> Open(const std::string&) override { return nullptr; }
};

// Short builders keep the argument table readable: L wraps a number and T wraps a text as the
// values a page passes.
MethodValue L(long n) { return MethodValue::Long(n); }
MethodValue T(const char* t) { return MethodValue::Text(t); }

// Well-formed arguments of each method, as a patrol page passes them.
std::vector<MethodValue> ArgumentsOf(const std::string& method) {
    // Each row pairs a method name with its arguments; a name with no row gets an empty list,
    // which the parameter-count check below then fails for any method that takes parameters.
    const struct {
        const char* method;
        std::vector<MethodValue> args;
    } table[] = {
        {"SetSitus", {T("0A1B,Gate,116.5,39.9,1(1,3)\r\n")}},
        {"SetEvents", {L(0), T("Fire\r\nLeak\r\n")}},
        {"OpenUsb", {L(1101)}},
        {"SetListenersNumber", {T("13800000000"), T("13900000000"), T("1,2")}},
        {"SetTermno", {T("12")}},
        {"SetDefect", {T("12")}},
        {"SetGuard", {T("1,Zhang\r\n")}},
        {"SetDateTime", {L(2026), L(12), L(13), L(8), L(30), L(0)}},
        {"SetModel", {L(5), L(3)}},
        {"SetDomain", {T("10.1.2.3"), T("patrol.example.org"), L(8080)}},
        {"SetDialParam", {T("cmnet"), T("user"), T("password"), T("1234"), T("5678")}},
        {"SetMsgCenterNum", {T("13800000000")}},
        {"SetReceiveNum", {T("13900000000")}},
        {"SetFontLib", {L(0), T(YKT_SOURCE_DIR "/sim/recorder/samples/events.txt")}},
        {"SetParamter", {L(1), T("abc")}},
        {"GetParamter", {L(25)}},
        {"GetRecordsEx", {L(0)}},
        {"TestCommand", {T("05")}},
    };
    // A linear search over the rows, where the first row whose name matches wins.
    for (const auto& row : table) {
        if (method == row.method) return row.args;
    }
    return {};
}

TEST(NotOpenedAnswer, IsWhatAnUnopenedBridgeAnswers) {
    std::set<std::string> seen;
    // Each method gets a fresh clock, port system, locale and gate, so nothing one call leaves
    // behind can change the next call's answer.
    for (const bridge::ItgateMethod& method : bridge::ItgateMethods()) {
        SCOPED_TRACE(method.name);
        platform::FakeClock clock;
        NoPorts serial;
        platform::FixedLocale locale(0x0804);
        bridge::BridgeEnvironment environment;
        environment.clock = &clock;
        environment.serial = &serial;
        environment.locale = &locale;
        bridge::Tgate gate(environment);
        const std::vector<MethodValue> args = ArgumentsOf(method.name);
        // The argument count must match the declared parameters before invoke runs; ASSERT stops
        // the checks for this method if it does not.
        ASSERT_EQ(args.size(), method.params.size());
        const MethodValue answer = method.invoke(gate, args);
        // The table's answer must agree with the declared result kind and with the live answer in
        // kind, number and text.
        const MethodValue& table = bridge::NotOpenedAnswer(method.name);
        EXPECT_EQ(table.kind, method.result.kind);
        EXPECT_EQ(table.kind, answer.kind);
        EXPECT_EQ(table.number, answer.number);
        EXPECT_EQ(table.text, answer.text);
        seen.insert(method.name);
    }
    // seen is a set, so this counts distinct names: adding a method to the list or dropping one
    // from it fails here until the count is changed.
    EXPECT_EQ(seen.size(), 28u);
    // A name the table does not know answers with the number -1001.
    EXPECT_EQ(bridge::NotOpenedAnswer("NoSuchMethod").number, -1001);
}

}  // namespace
