// A recorder family: one way of serving the bridge's methods. OpenUsb picks
// the model's profile row, and the row's family column picks the one
// implementation that serves the connection (families.h); the bridge object
// holds it and forwards every method to it. Per-model differences inside a
// family stay columns of the profile row.
//
//   frames/     FrameRecorders: the frame protocol over a serial port or a
//               USB library (every model but the four below)
//   model2050/  Model2050Recorder: its own byte protocol, a port per operation
//   px/         PxRecorder: the maker's device library (model 6001)
//   terminals/  BeatlogTerminal (9000), BeatdeskTerminal (9001): the
//               databases of the hand-held terminals' applications
// The families with links of their own serve the methods their recorders
// have a branch for and leave every other to the frame recorders they
// derive from (without_lists.h for 2050 and 6001).
//
// Every method returns its outcome (a count, a result code from
// result_codes.h, or a text) and never throws.
#pragma once

#include <string>

#include "bridge/link/recorder_link.h"
#include "bridge/model/model_profile.h"
#include "bridge/progress.h"
#include "platform/clock.h"
#include "platform/drives.h"
#include "platform/dynamic_library.h"
#include "platform/files.h"
#include "platform/serial_port.h"
#include "platform/text_codepages.h"

namespace bridge {

class PacerLibrary;

// What the bridge object keeps from one OpenUsb to the next, whichever
// family serves the connection.
struct ConnectionState {
    int openedModel = 0;                    // etype exactly as passed to OpenUsb
    int currentModel = 0;                   // after OpenUsb's remapping
    const ModelProfile* profile = nullptr;  // the row of the current and opened model
    int eventKindFlag = 0;                  // event type 3001 (0) or 30011 (1)
};

// The world the families work in, and the bridge object's parts they share.
struct FamilyContext {
    platform::Clock& clock;
    platform::SerialSystem& serial;
    platform::Files* files;                  // none: file-based downloads fail
    PacerLibrary* pacer;                     // none: the PX library cannot be loaded
    platform::Drives* drives;                // none: no terminal drive is ever found
    platform::LibraryLoader* libraries;      // none: no SQLite library
    platform::TextCodePages* codePages;      // none: names pass unchanged
    int nameConversionMode;                  // 2: names pass through ConvertName
    RecorderLink& link;
    DownloadProgress& progress;
    ConnectionState& state;

    // A recorder name as it must be sent: ConvertName'd when the name
    // conversion mode is 2, otherwise unchanged.
    std::string NameForRecorder(const std::string& name) const;
};

class RecorderFamily {
public:
    virtual ~RecorderFamily() = default;

    // OpenUsb once the profile is chosen, CloseUsb after its pause.
    virtual long Open() = 0;
    virtual long Close() = 0;

    // Records.
    virtual std::string GetRecords() = 0;
    virtual std::string GetRecordsEx(long showprogress) = 0;
    virtual long GetRecordCount() = 0;
    virtual std::string GetBackupRecords() = 0;
    virtual long ErasureRecords() = 0;
    virtual long ErasureBackupRecords() = 0;

    // Terminal number, clock, modes, raw commands.
    virtual std::string GetTermno() = 0;
    virtual long SetTermno(const std::string& termno) = 0;
    virtual long SetDateTime(long y, long m, long d, long h, long mi, long s) = 0;
    virtual long SetModel(long imodel, long shuttime) = 0;
    virtual std::string TestCommand(const std::string& sendcmd) = 0;

    // Communication settings and numbered parameters.
    virtual long SetDomain(const std::string& dns, const std::string& domain, long port) = 0;
    virtual long SetDialParam(const std::string& apn, const std::string& userid, const std::string& password,
                              const std::string& pin1, const std::string& pin2) = 0;
    virtual long SetMsgCenterNum(const std::string& value) = 0;
    virtual long SetReceiveNum(const std::string& value) = 0;
    virtual long SetParamter(long param, const std::string& value) = 0;
    virtual std::string GetParamter(long param) = 0;

    // Site, event and telephone lists.
    virtual long SetSitus(const std::string& value) = 0;
    virtual long ErasureSitus() = 0;
    virtual std::string GetSitus() = 0;
    virtual long SetEvents(long etype, const std::string& value) = 0;
    virtual long ErasureEvents() = 0;
    virtual long SetListenersNumber(const std::string& localNumber, const std::string& centerNumber,
                                    const std::string& listenersNumber) = 0;

    // Defect and guard tables, font library.
    virtual long SetDefect(const std::string& value) = 0;
    virtual long SetGuard(const std::string& value) = 0;
    virtual long SetFontLib(long itype, const std::string& filename) = 0;
};

}  // namespace bridge
