// The bridge object: one connection to one patrol recorder. The COM class
// and the command-line tool are thin shells over it. Every method returns
// its outcome (a count, a result code from result_codes.h, or a text) and
// never throws.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/family/model2050.h"
#include "bridge/link/frame_link.h"
#include "bridge/model/model_profile.h"
#include "bridge/model_objects.h"
#include "bridge/progress.h"
#include "bridge/transport/usb_transports.h"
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
};

// A fixed table of `Entries` records of `Width` bytes, zero at construction.
template <int Entries, int Width>
class FixedTable {
public:
    FixedTable() : bytes_(static_cast<size_t>(Entries) * Width, 0) {}
    uint8_t* Entry(int index) { return &bytes_[static_cast<size_t>(index) * Width]; }
    static constexpr int kEntries = Entries;
    static constexpr int kWidth = Width;

private:
    std::vector<uint8_t> bytes_;
};

class Tgate {
public:
    explicit Tgate(const BridgeEnvironment& environment);
    ~Tgate();  // the object's release: closes the link, destroys model objects
    Tgate(const Tgate&) = delete;
    Tgate& operator=(const Tgate&) = delete;

    // ITgate, in dispatch order. Text arguments arrive as narrow text in the
    // system ANSI code page; a missing text is empty.
    long SetSitus(const std::string& value);
    long SetEvents(long etype, const std::string& value);
    long OpenUsb(long etype);
    long CloseUsb();
    long ErasureEvents();
    std::string GetSitus();
    long ErasureSitus();
    long SetListenersNumber(const std::string& localNumber, const std::string& centerNumber,
                            const std::string& listenersNumber);
    std::string GetTermno();
    long SetTermno(const std::string& termno);
    long SetDefect(const std::string& value);
    std::string GetRecords();
    long ErasureRecords();
    long SetGuard(const std::string& value);
    long SetDateTime(long y, long m, long d, long h, long mi, long s);
    long SetModel(long imodel, long shuttime);
    long SetDomain(const std::string& dns, const std::string& domain, long port);
    long SetDialParam(const std::string& apn, const std::string& userid, const std::string& password,
                      const std::string& pin1, const std::string& pin2);
    long SetMsgCenterNum(const std::string& value);
    long SetReceiveNum(const std::string& value);
    long SetFontLib(long itype, const std::string& filename);
    long SetParamter(long param, const std::string& value);
    std::string GetParamter(long param);
    std::string GetRecordsEx(long showprogress);
    long GetRecordCount();
    std::string TestCommand(const std::string& sendcmd);
    std::string GetBackupRecords();
    long ErasureBackupRecords();

    // Frame protocol: send one frame, wait for the matching reply. Results:
    // reply length (> 0) or -3001. The 5-argument form expects frame[4] ^ 0x80.
    int Exchange(const uint8_t* frame, int frameLength, uint8_t* reply, int replyCapacity, int timeout);
    int Exchange(const uint8_t* frame, int frameLength, uint8_t* reply, int replyCapacity,
                 int expectedCommand, int timeout);
    int Exchange(const uint8_t* frame, int frameLength, uint8_t* reply, int replyCapacity,
                 int expectedCommand, int timeout, int attempts);
    // Pulls one block of an upload: acknowledge, then read (repeat on a bad block).
    int BlockRead(uint8_t* reply, int capacity, int expectedCommand);

    // Serial link (the port handle lives in the serial transport).
    bool OpenSerialPort(const std::string& name, uint32_t baud, platform::Parity parity,
                        uint8_t dataBits, platform::StopBits stopBits);
    int OpenSerialDevice();
    int CloseSerialDevice();
    int SerialWrite(const uint8_t* bytes, int count);
    int FindSerialPort();

    // USB links.
    int OpenUsbDevice();
    int CloseUsbDevice();
    int ProbeUsbTransport();

    // A recorder name as it must be sent: ConvertName'd when the name
    // conversion mode is 2, otherwise unchanged.
    std::string NameForRecorder(const std::string& name);

    // State, for the shells and for tests.
    int NameConversionMode() const { return nameConversionMode_; }
    int OpenedModel() const { return openedModel_; }
    int CurrentModel() const { return currentModel_; }
    int Transport() const { return links_.Selector(); }
    bool PortOpen() { return links_.Serial().IsOpen(); }
    const ModelProfile& Profile() const { return *profile_; }
    int EventKindFlag() const { return eventKindFlag_; }
    int ProgressFlag() const { return progressFlag_; }

private:
    // The frame link over the transport the selector picks.
    FrameLink Link() { return FrameLink(links_.Current(), clock_); }
    void SelectProfile(const ModelProfile& profile) { profile_ = &profile; }
    // Greets a serial recorder on the open port, after the wake-up it needs.
    int GreetSerialRecorder(WakeUp wakeUp);
    // A port that a closed 3002 session left open (its close frame went out
    // already) is closed without another one.
    void CloseLeftoverPort();
    // Lists: the text parsed into the site and event tables and list items,
    // and the frames that carry them.
    int ParseSites(const std::string& text);
    int ParseEvents(const std::string& text);
    std::vector<std::vector<uint8_t>> ListParse(const std::string& text, int max);
    long ListUpload(const std::vector<std::vector<uint8_t>>& items, uint8_t command);
    long SiteUpload(int count, uint8_t command);
    long CompactSiteUpload(int count, int perFrame);
    long PositionSiteUpload(int count, uint8_t command);
    long ClearList(uint8_t command);
    long PositionSites(const std::string& text);
    // Tables: the guard table from text, its frames.
    int ParseGuards(const std::string& text, bool decimal);
    // Model 2050: the port its operations open, once a port a closed 3002
    // session left open has been let go.
    std::string Model2050Port();
    // Settings: the server address frames, the 1002 time list, the parameter
    // list read index by index, the parameter lists downloaded in blocks.
    long SendServerAddress(const std::string& host, long port);
    long SendTimeList(const std::string& value);
    std::string ReadParameterList(uint8_t command);
    std::string DownloadParameterList(uint8_t command);
    // The block-count request, every block by BlockRead, decoded into lines.
    std::string DownloadBlocks(const DownloadRow& row);
    // Progress of a download, shown only inside GetRecordsEx(non-zero).
    void ProgressRange(int blocks);
    void ProgressPosition(int block);

    platform::Clock& clock_;
    platform::SerialSystem& serialSystem_;
    platform::DeviceList* devices_;
    platform::Files* files_;
    PacerLibrary* pacer_;
    platform::Drives* drives_;
    platform::LibraryLoader* libraries_;
    ProgressDisplay* progressDisplay_;
    ProgressDisplay* downloadMonitor_;
    platform::TextCodePages* codePages_;

    // The object's state, in the order the design lists it.
    int nameConversionMode_;                        // 2: names pass through ConvertName
    TransportSet links_;                            // the port handle and the transport selector
    bool portAfterClose_ = false;                   // the port outlived its link's close frame
    int eventKindFlag_ = 0;                         // event type 3001 (0) or 30011 (1)
    int progressFlag_ = 0;                          // non-zero while progress is shown
    ProgressDisplay* progressBar_ = nullptr;        // the shown progress display, or none
    std::unique_ptr<PxDevice> pxDevice_;            // model 6001 connection
    std::unique_ptr<BeatlogSource> beatlogSource_;  // model 9000 connection
    std::unique_ptr<BeatdeskSource> beatdeskSource_;  // model 9001 connection
    int openedModel_ = 0;                           // etype exactly as passed to OpenUsb
    int currentModel_ = 0;                          // after OpenUsb's remapping
    const ModelProfile* profile_;                   // the row of the current and opened model
    Model2050 model2050_;                           // model 2050's operations (no state between calls)
    FixedTable<1024, 26> defectTable_;
    FixedTable<5000, 29> siteTable_;
    FixedTable<5000, 16> guardTable_;
    FixedTable<32, 16> eventTable_;
};

// The setting that gives BridgeEnvironment::requestGapMs, and its value:
// decimal milliseconds, 0 to 10000. nullopt for anything else (the shells
// refuse it rather than guess).
inline constexpr const char* kRequestGapSetting = "TOURGATE_REQUEST_GAP_MS";
std::optional<uint32_t> ParseRequestGap(const std::string& text);

// 2 when `languageId` is a Traditional-Chinese system language, else 1.
int NameConversionModeFor(uint16_t languageId);

}  // namespace bridge
