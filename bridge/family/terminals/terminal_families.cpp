// Models 9000 and 9001: the operations their database sources serve, and
// what each answers without its source.
#include "bridge/family/terminals/terminal_families.h"
#include "bridge/result_codes.h"

namespace bridge {

namespace {

constexpr uint32_t kBeforeGuardsMs = 100;
constexpr long kNoSource = kResultNoModelObject;
constexpr long kUnused = 0;  // the method is not the source's on this terminal

// Columns: GetRecords, ErasureRecords, GetTermno, SetTermno, SetParamter,
// SetSitus, ErasureSitus, GetSitus, SetEvents, ErasureEvents, SetGuard.
constexpr SourcelessAnswers kBeatlogWithoutSource = {"", 0, "", kUnused, kNoSource, kNoSource, kNoSource, "", 0,
                                                     kNoSource, 0};
constexpr SourcelessAnswers kBeatdeskWithoutSource = {"", 0, "", kResultNoTermnoSource, kUnused, kNoSource,
                                                      kNoSource, "", 0, kNoSource, 0};

}  // namespace

// Model 9000.

long BeatlogTerminal::Open() {
    source_ = std::make_unique<BeatlogSource>(context_.drives, context_.libraries, context_.codePages, context_.clock);
    const long opened = source_->Open();
    // Without its drive or its library the source has nothing to serve.
    if (opened != BeatlogSource::kOpened) source_.reset();
    return opened;
}

long BeatlogTerminal::Close() {
    source_.reset();
    return kResultDone;
}

std::string BeatlogTerminal::GetRecords() {
    return source_ ? source_->ExportRecords() : kBeatlogWithoutSource.getRecords;
}
long BeatlogTerminal::ErasureRecords() {
    return source_ ? source_->DeleteRecords() : kBeatlogWithoutSource.erasureRecords;
}
std::string BeatlogTerminal::GetTermno() { return source_ ? source_->Termno() : kBeatlogWithoutSource.getTermno; }
long BeatlogTerminal::SetParamter(long, const std::string& value) {
    return source_ ? source_->ReplacePlan(value) : kBeatlogWithoutSource.setParamter;
}
long BeatlogTerminal::SetSitus(const std::string& value) {
    return source_ ? source_->SetSites(value) : kBeatlogWithoutSource.setSitus;
}
long BeatlogTerminal::ErasureSitus() { return source_ ? source_->DeleteSites() : kBeatlogWithoutSource.erasureSitus; }
std::string BeatlogTerminal::GetSitus() { return source_ ? source_->ExportSites() : kBeatlogWithoutSource.getSitus; }
long BeatlogTerminal::SetEvents(long etype, const std::string& value) {
    return source_ ? source_->ReplaceEvents(etype, value) : kBeatlogWithoutSource.setEvents;
}
// Replacing with no names: the type-0 events.
long BeatlogTerminal::ErasureEvents() {
    return source_ ? source_->ReplaceEvents(0, "") : kBeatlogWithoutSource.erasureEvents;
}
long BeatlogTerminal::SetGuard(const std::string& value) {
    context_.clock.Sleep(kBeforeGuardsMs);  // every SetGuard pauses first
    return source_ ? source_->SetGuards(value) : kBeatlogWithoutSource.setGuard;
}

// Model 9001.

long BeatdeskTerminal::Open() {
    source_ = std::make_unique<BeatdeskSource>(context_.drives, context_.libraries, context_.codePages, context_.clock);
    return source_->Open();
}

long BeatdeskTerminal::Close() {
    source_.reset();
    return kResultDone;
}

std::string BeatdeskTerminal::GetRecords() {
    return source_ ? source_->ExportRecords() : kBeatdeskWithoutSource.getRecords;
}
long BeatdeskTerminal::ErasureRecords() {
    return source_ ? source_->DeleteRecords() : kBeatdeskWithoutSource.erasureRecords;
}
std::string BeatdeskTerminal::GetTermno() { return source_ ? source_->Termno() : kBeatdeskWithoutSource.getTermno; }
long BeatdeskTerminal::SetTermno(const std::string& termno) {
    return source_ ? source_->SetTermno(termno) : kBeatdeskWithoutSource.setTermno;
}
long BeatdeskTerminal::SetSitus(const std::string& value) {
    return source_ ? source_->SetSites(value) : kBeatdeskWithoutSource.setSitus;
}
long BeatdeskTerminal::ErasureSitus() {
    return source_ ? source_->DeleteCodes() : kBeatdeskWithoutSource.erasureSitus;
}
std::string BeatdeskTerminal::GetSitus() { return source_ ? source_->ExportCodes() : kBeatdeskWithoutSource.getSitus; }
long BeatdeskTerminal::SetEvents(long, const std::string& value) {
    return source_ ? source_->ReplaceEvents(value) : kBeatdeskWithoutSource.setEvents;
}
// Replacing with no names: all events.
long BeatdeskTerminal::ErasureEvents() {
    return source_ ? source_->ReplaceEvents("") : kBeatdeskWithoutSource.erasureEvents;
}
long BeatdeskTerminal::SetGuard(const std::string& value) {
    context_.clock.Sleep(kBeforeGuardsMs);  // every SetGuard pauses first
    return source_ ? source_->SetGuards(value) : kBeatdeskWithoutSource.setGuard;
}

}  // namespace bridge
