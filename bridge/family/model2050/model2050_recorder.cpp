// Model 2050's own operations.
#include <cstdio>

#include "bridge/family/model2050/model2050_recorder.h"
#include "bridge/result_codes.h"
#include "bridge/transport/port_discovery.h"

namespace bridge {

namespace {

constexpr uint32_t kModel2050PauseMs = 1000;
const char kReadError[] = "readerror";
constexpr long kModel2050Termno = 999999;

}  // namespace

Model2050Recorder::Model2050Recorder(FamilyContext& context)
    : WithoutLists(context), protocol_(context.serial, context.clock, context.files) {}

std::string Model2050Recorder::Port() {
    context_.link.CloseLeftoverPort();  // the operation opens that same port itself
    return FindRecorderPort(context_.serial).name;
}

long Model2050Recorder::Open() { return kResultDone; }   // every operation opens the port itself
long Model2050Recorder::Close() { return kResultDone; }  // and closes it again

std::string Model2050Recorder::GetRecords() {
    context_.clock.Sleep(kModel2050PauseMs);
    if (protocol_.Download(Port()) < 1) return kReadError;
    // The lines as the download wrote them; a missing file reads as no records.
    platform::Files* files = context_.files;
    return files != nullptr ? files->ReadPrivate(kModel2050DownloadFile).value_or("") : "";
}

long Model2050Recorder::ErasureRecords() {
    context_.clock.Sleep(kModel2050PauseMs);
    return protocol_.Erase(Port());
}

std::string Model2050Recorder::GetTermno() {
    const std::string port = Port();
    if (protocol_.Handshake(port) == 0) return "";
    bool ok = false;
    const long number = protocol_.GetTermNo(port, &ok);
    if (!ok) return "";  // a failed read, not terminal number 0
    char text[32];
    std::snprintf(text, sizeof text, "%06ld", number);
    return text;
}

long Model2050Recorder::SetTermno(const std::string& termno) {
    // Six BCD digits: a number of digits only, at most 999999, or refused unsent.
    long number = 0;
    if (!DecimalText(termno, kModel2050Termno, &number)) return kResultOutOfRange;
    return protocol_.SetTermNo(Port(), number);
}

long Model2050Recorder::SetDateTime(long y, long m, long d, long h, long mi, long s) {
    // The frame carries the year mod 100 in BCD, as the other recorders' do.
    if (!CalendarDateTime(y, m, d, h, mi, s)) return kResultOutOfRange;
    return protocol_.SetDateTime(Port(), y, m, d, h, mi, s);
}

long Model2050Recorder::SetParamter(long, const std::string& value) { return protocol_.SetParam(Port(), value); }

std::string Model2050Recorder::GetParamter(long) {
    std::string text;
    return protocol_.GetParam(Port(), &text) > 0 ? text : "";
}

}  // namespace bridge
