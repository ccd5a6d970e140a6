#include "bridge/tgate.h"

#include "bridge/convert_name.h"
#include "bridge/result_codes.h"

namespace bridge {

namespace {

// How OpenUsb reaches a recorder of a given device model.
enum class OpenAction {
    Serial,         // OpenSerialDevice (wake-up chosen by the model in effect)
    Usb,            // OpenUsbDevice
    Nothing,        // every operation opens its own port (model 2050)
    PxDevice,       // create and open the PX device object
    BeatlogSource,  // create and open the Beatlog database source
    BeatdeskSource, // create and open the Beatdesk database source
    Probe20012002,  // try as 2001, then as 2002 with its wake-up
};

constexpr int kSameModel = 0;  // the model stays as passed

struct OpenRow {
    int etype;
    int modelWhileOpening;  // the current model OpenSerialDevice sees
    int modelAfterwards;
    OpenAction action;
};

// First matching row wins; codes not listed take the USB path.
constexpr OpenRow kOpenTable[] = {
    {1101, kSameModel, kSameModel, OpenAction::Serial},
    {1102, kSameModel, kSameModel, OpenAction::Serial},
    {1103, kSameModel, kSameModel, OpenAction::Serial},
    {1104, 1103, 1103, OpenAction::Serial},
    {1105, 1103, 1103, OpenAction::Serial},
    {1106, 1103, 1103, OpenAction::Usb},
    {1107, 8004, 8004, OpenAction::Serial},
    {2001, kSameModel, kSameModel, OpenAction::Serial},
    {2002, kSameModel, kSameModel, OpenAction::Serial},
    {2003, 2002, 2002, OpenAction::Serial},
    {2050, kSameModel, kSameModel, OpenAction::Nothing},
    {3002, kSameModel, 3001, OpenAction::Serial},  // 3001 only once opened
    {6001, kSameModel, kSameModel, OpenAction::PxDevice},
    {8004, kSameModel, kSameModel, OpenAction::Serial},
    {9000, kSameModel, kSameModel, OpenAction::BeatlogSource},
    {9001, kSameModel, kSameModel, OpenAction::BeatdeskSource},
    {20012002, kSameModel, kSameModel, OpenAction::Probe20012002},
};

const OpenRow* FindOpenRow(long etype) {
    for (const OpenRow& row : kOpenTable) {
        if (row.etype == etype) return &row;
    }
    return nullptr;
}

enum class CloseAction { SerialDevice, Nothing, PxDevice, BeatlogSource, BeatdeskSource };

struct CloseRow {
    int currentModel;
    CloseAction action;
};

// Models not listed close as USB recorders and report the close exchange.
constexpr CloseRow kCloseTable[] = {
    {1101, CloseAction::SerialDevice}, {1102, CloseAction::SerialDevice},
    {1103, CloseAction::SerialDevice}, {2001, CloseAction::SerialDevice},
    {2002, CloseAction::SerialDevice}, {8004, CloseAction::SerialDevice},
    {2050, CloseAction::Nothing},      {6001, CloseAction::PxDevice},
    {9000, CloseAction::BeatlogSource}, {9001, CloseAction::BeatdeskSource},
};

// Model objects cannot be created until their links exist.
std::unique_ptr<PxDevice> CreatePxDevice() { return nullptr; }
std::unique_ptr<BeatlogSource> CreateBeatlogSource() { return nullptr; }
std::unique_ptr<BeatdeskSource> CreateBeatdeskSource() { return nullptr; }

}  // namespace

int NameConversionModeFor(uint16_t languageId) {
    switch (languageId) {
        case 0x0404:  // Taiwan
        case 0x0C04:  // Hong Kong
        case 0x1004:  // Singapore (traditional script settings)
        case 0x1404:  // Macao
        case 0x7C04:  // Chinese (Traditional), neutral
            return 2;
        default:
            return 1;
    }
}

Tgate::Tgate(const BridgeEnvironment& environment)
    : clock_(*environment.clock),
      serial_(*environment.serial),
      usb_(environment.usb ? *environment.usb : ProcessUsbBinding()),
      progressDisplay_(environment.progress),
      downloadMonitor_(environment.downloadMonitor),
      codePages_(environment.codePages),
      nameConversionMode_(NameConversionModeFor(environment.locale->SystemDefaultLanguageId())) {}

Tgate::~Tgate() {
    if (transport_ == TRANSPORT_SERIAL) {
        CloseSerialDevice();
    } else {
        CloseUsbDevice();
    }
    pxDevice_.reset();
    beatlogSource_.reset();
    beatdeskSource_.reset();
}

long Tgate::OpenUsb(long etype) {
    progressFlag_ = 0;
    openedModel_ = currentModel_ = static_cast<int>(etype);

    const OpenRow* row = FindOpenRow(etype);
    if (row == nullptr) return OpenUsbDevice();
    if (row->modelWhileOpening != kSameModel) currentModel_ = row->modelWhileOpening;

    long result = kResultDone;
    switch (row->action) {
        case OpenAction::Serial:
            result = OpenSerialDevice();
            break;
        case OpenAction::Usb:
            result = OpenUsbDevice();
            break;
        case OpenAction::Nothing:
            break;
        case OpenAction::PxDevice:
            // An object left by an unclosed connection is ended before the new one.
            pxDevice_.reset();
            pxDevice_ = CreatePxDevice();
            if (!pxDevice_) result = kResultNoModelObject;
            break;
        case OpenAction::BeatlogSource:
            beatlogSource_.reset();
            beatlogSource_ = CreateBeatlogSource();
            if (!beatlogSource_) result = kResultNoModelObject;
            break;
        case OpenAction::BeatdeskSource:
            beatdeskSource_.reset();
            beatdeskSource_ = CreateBeatdeskSource();
            if (!beatdeskSource_) result = kResultNoModelObject;
            break;
        case OpenAction::Probe20012002:
            if (OpenSerialDevice() > 0) {
                currentModel_ = 2001;
                return kResultOpenedAs2001;
            }
            currentModel_ = 2002;
            return OpenSerialDevice();
    }
    if (row->modelAfterwards != kSameModel) currentModel_ = row->modelAfterwards;
    return result;
}

long Tgate::CloseUsb() {
    clock_.Sleep(100);
    for (const CloseRow& row : kCloseTable) {
        if (row.currentModel != currentModel_) continue;
        switch (row.action) {
            case CloseAction::SerialDevice:
                CloseSerialDevice();
                break;
            case CloseAction::Nothing:
                break;
            case CloseAction::PxDevice:
                pxDevice_.reset();
                break;
            case CloseAction::BeatlogSource:
                beatlogSource_.reset();
                break;
            case CloseAction::BeatdeskSource:
                beatdeskSource_.reset();
                break;
        }
        return kResultDone;
    }
    return CloseUsbDevice();
}

std::string Tgate::NameForRecorder(const std::string& name) {
    if (nameConversionMode_ != 2 || codePages_ == nullptr) return name;
    return ConvertName(name, *codePages_);
}

// The remaining methods talk to the recorder through the record, list and
// settings operations; until those exist each answers its failure value.
long Tgate::SetSitus(const std::string&) { return kResultNoReply; }
long Tgate::SetEvents(long, const std::string&) { return kResultNoReply; }
long Tgate::ErasureEvents() { return kResultNoReply; }
std::string Tgate::GetSitus() { return "error"; }
long Tgate::ErasureSitus() { return kResultNoReply; }
long Tgate::SetListenersNumber(const std::string&, const std::string&, const std::string&) {
    return kResultNoReply;
}
std::string Tgate::GetTermno() { return ""; }
long Tgate::SetTermno(const std::string&) { return kResultNoReply; }
long Tgate::SetDefect(const std::string&) { return kResultNoReply; }
long Tgate::SetGuard(const std::string&) { return kResultNoReply; }
long Tgate::SetDateTime(long, long, long, long, long, long) { return kResultNoReply; }
long Tgate::SetModel(long, long) { return kResultNoReply; }
long Tgate::SetDomain(const std::string&, const std::string&, long) { return kResultNoReply; }
long Tgate::SetDialParam(const std::string&, const std::string&, const std::string&,
                         const std::string&, const std::string&) {
    return kResultNoReply;
}
long Tgate::SetMsgCenterNum(const std::string&) { return kResultNoReply; }
long Tgate::SetReceiveNum(const std::string&) { return kResultNoReply; }
long Tgate::SetFontLib(long, const std::string&) { return kResultNoReply; }
long Tgate::SetParamter(long, const std::string&) { return kResultNoReply; }
std::string Tgate::GetParamter(long) { return "-3001"; }
std::string Tgate::TestCommand(const std::string&) { return ""; }

}  // namespace bridge
