// The bridge object: one connection to one patrol recorder at a time. The
// COM class, the command-line tool and the agent are thin shells over it.
// Every method returns its outcome (a count, a result code from
// result_codes.h, or a text) and never throws.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/family/recorder_family.h"
#include "bridge/link/recorder_link.h"
#include "bridge/model/model_profile.h"
#include "bridge/progress.h"
#include "bridge/transport/usb_binding.h"
#include "platform/clock.h"
#include "platform/device_list.h"
#include "platform/locale_info.h"
#include "platform/serial_port.h"
#include "platform/text_codepages.h"

namespace bridge {

// What a bridge object needs from the world around it.
struct BridgeEnvironment {
    platform::Clock* clock = nullptr;
    platform::SerialSystem* serial = nullptr;
    platform::LocaleInfo* locale = nullptr;
    platform::TextCodePages* codePages = nullptr;  // for ConvertName; none: names pass unchanged
    // The process's one binding to the USB driver libraries; none: a machine
    // where they cannot be loaded.
    UsbBinding* usb = nullptr;
    platform::DeviceList* devices = nullptr;  // for the USB probe; none: the list cannot be read
    // The download file of model 2050 and the PX log beside the program;
    // none: such downloads fail.
    platform::Files* files = nullptr;
    // The process's PX device library (model 6001); none: it cannot be loaded.
    PacerLibrary* pacer = nullptr;
    // The drives of models 9000 and 9001 and the loader of their SQLite
    // library; none: those terminals are never found.
    platform::Drives* drives = nullptr;
    platform::LibraryLoader* libraries = nullptr;
    // The least pause (ms) between the end of a serial read and the next
    // request; 0 sends each request as soon as the reply before it is whole.
    uint32_t requestGapMs = 0;
    ProgressDisplay* progress = nullptr;  // the window of GetRecordsEx(non-zero); none: no window
    // Told about the progress of every download, whatever the progress flag
    // says (the command-line tool's terminal bar); none: nobody is told.
    ProgressDisplay* downloadMonitor = nullptr;
    // Told what the frame link decides on its own (stale replies dropped,
    // the pause a recorder needs): the tool's trace; none: nobody is told.
    LinkNotes* linkNotes = nullptr;
};

// The bridge object: the method table over the family that serves the
// connection. OpenUsb chooses the model's profile row and the family that
// serves it (bridge/family/); every other method is that family's. The
// object owns the link and the family; both outlive a CloseUsb.
class Tgate {
public:
    explicit Tgate(const BridgeEnvironment& environment);
    ~Tgate();  // the object's release: closes the link, destroys model objects
    Tgate(const Tgate&) = delete;
    Tgate& operator=(const Tgate&) = delete;

    // ITgate, in dispatch order. Text arguments arrive as narrow text in the
    // system ANSI code page; a missing text is empty.
    long SetSitus(const std::string& value) { return family_->SetSitus(value); }
    long SetEvents(long etype, const std::string& value) { return family_->SetEvents(etype, value); }
    long OpenUsb(long etype);
    long CloseUsb();
    long ErasureEvents() { return family_->ErasureEvents(); }
    std::string GetSitus() { return family_->GetSitus(); }
    long ErasureSitus() { return family_->ErasureSitus(); }
    long SetListenersNumber(const std::string& localNumber, const std::string& centerNumber,
                            const std::string& listenersNumber) {
        return family_->SetListenersNumber(localNumber, centerNumber, listenersNumber);
    }
    std::string GetTermno() { return family_->GetTermno(); }
    long SetTermno(const std::string& termno) { return family_->SetTermno(termno); }
    long SetDefect(const std::string& value) { return family_->SetDefect(value); }
    std::string GetRecords() { return family_->GetRecords(); }
    long ErasureRecords() { return family_->ErasureRecords(); }
    long SetGuard(const std::string& value) { return family_->SetGuard(value); }
    long SetDateTime(long y, long m, long d, long h, long mi, long s) {
        return family_->SetDateTime(y, m, d, h, mi, s);
    }
    long SetModel(long imodel, long shuttime) { return family_->SetModel(imodel, shuttime); }
    long SetDomain(const std::string& dns, const std::string& domain, long port) {
        return family_->SetDomain(dns, domain, port);
    }
    long SetDialParam(const std::string& apn, const std::string& userid, const std::string& password,
                      const std::string& pin1, const std::string& pin2) {
        return family_->SetDialParam(apn, userid, password, pin1, pin2);
    }
    long SetMsgCenterNum(const std::string& value) { return family_->SetMsgCenterNum(value); }
    long SetReceiveNum(const std::string& value) { return family_->SetReceiveNum(value); }
    long SetFontLib(long itype, const std::string& filename) { return family_->SetFontLib(itype, filename); }
    long SetParamter(long param, const std::string& value) { return family_->SetParamter(param, value); }
    std::string GetParamter(long param) { return family_->GetParamter(param); }
    std::string GetRecordsEx(long showprogress) { return family_->GetRecordsEx(showprogress); }
    long GetRecordCount() { return family_->GetRecordCount(); }
    std::string TestCommand(const std::string& sendcmd) { return family_->TestCommand(sendcmd); }
    std::string GetBackupRecords() { return family_->GetBackupRecords(); }
    long ErasureBackupRecords() { return family_->ErasureBackupRecords(); }

    // A recorder name as it must be sent: ConvertName'd when the name
    // conversion mode is 2, otherwise unchanged.
    std::string NameForRecorder(const std::string& name) const { return context_.NameForRecorder(name); }

    // State, for the shells and for tests.
    int NameConversionMode() const { return context_.nameConversionMode; }
    int OpenedModel() const { return state_.openedModel; }
    int CurrentModel() const { return state_.currentModel; }
    int Transport() const { return link_.Selector(); }
    bool PortOpen() { return link_.PortOpen(); }
    const ModelProfile& Profile() const { return *state_.profile; }
    int EventKindFlag() const { return state_.eventKindFlag; }
    int ProgressFlag() const { return progress_.Flag(); }

private:
    ConnectionState state_;
    RecorderLink link_;
    DownloadProgress progress_;
    FamilyContext context_;
    std::unique_ptr<RecorderFamily> family_;  // serves the connection OpenUsb chose
};

// The setting that gives BridgeEnvironment::requestGapMs, and its value:
// decimal milliseconds, 0 to 10000. nullopt for anything else (the shells
// refuse it rather than guess).
inline constexpr const char* kRequestGapSetting = "TOURGATE_REQUEST_GAP_MS";
std::optional<uint32_t> ParseRequestGap(const std::string& text);

// 2 when `languageId` is a Traditional-Chinese system language, else 1.
int NameConversionModeFor(uint16_t languageId);

}  // namespace bridge
