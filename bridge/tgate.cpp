#include "bridge/tgate.h"

#include "bridge/convert_name.h"
#include "bridge/result_codes.h"
#include "bridge/transport/port_discovery.h"

namespace bridge {

namespace {

// The binding of a machine where no USB driver library can be loaded.
UsbBinding& NoUsbLibraries() {
    static UsbBinding binding(nullptr);
    return binding;
}

}  // namespace

std::optional<uint32_t> ParseRequestGap(const std::string& text) {
    if (text.empty() || text.size() > 5) return std::nullopt;
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value > 10000) return std::nullopt;
    return value;
}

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
      serialSystem_(*environment.serial),
      devices_(environment.devices),
      files_(environment.files),
      pacer_(environment.pacer),
      drives_(environment.drives),
      libraries_(environment.libraries),
      progressDisplay_(environment.progress),
      downloadMonitor_(environment.downloadMonitor),
      codePages_(environment.codePages),
      nameConversionMode_(NameConversionModeFor(environment.locale->SystemDefaultLanguageId())),
      links_(*environment.serial, *environment.clock, environment.usb ? *environment.usb : NoUsbLibraries()),
      profile_(&ProfileFor(currentModel_, openedModel_)),
      model2050_(*environment.serial, *environment.clock, environment.files) {
    links_.Serial().SetRequestGap(environment.requestGapMs);
}

Tgate::~Tgate() {
    if (links_.Selector() == TRANSPORT_SERIAL) {
        if (portAfterClose_) {
            CloseLeftoverPort();
        } else {
            CloseSerialDevice();
        }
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
    SelectProfile(OpeningProfile(currentModel_));
    if (profile_->currentModel != kAnyModel) currentModel_ = profile_->currentModel;

    switch (profile_->opening) {
        case Opening::SerialDevice:
            return OpenSerialDevice();
        case Opening::UsbDevice:
            return OpenUsbDevice();
        case Opening::Nothing:
            return kResultDone;
        case Opening::ModelObject:
            break;
        case Opening::SerialAs2001Or2002: {
            // Greeted without a wake-up first; a silent recorder is taken for
            // the other model, woken and greeted again.
            const bool answered = OpenSerialDevice() > 0;
            currentModel_ = answered ? kDualOpening.answered : kDualOpening.woken;
            SelectProfile(ProfileFor(currentModel_, openedModel_));
            return answered ? kResultOpenedAs2001 : OpenSerialDevice();
        }
    }

    // An object left by an unclosed connection is ended before the new one.
    switch (profile_->family) {
        case Family::PxDevice:
            pxDevice_.reset();
            pxDevice_ = std::make_unique<PxDevice>(pacer_, files_);
            return pxDevice_->PxOpen();  // the object stays, whatever the open answers
        case Family::BeatlogSource:
        {
            beatlogSource_.reset();
            beatlogSource_ = std::make_unique<BeatlogSource>(drives_, libraries_, codePages_, clock_);
            const long opened = beatlogSource_->Open();
            // Without its drive or its library the source has nothing to serve.
            if (opened != BeatlogSource::kOpened) beatlogSource_.reset();
            return opened;
        }
        case Family::BeatdeskSource:
            beatdeskSource_.reset();
            beatdeskSource_ = std::make_unique<BeatdeskSource>(drives_, libraries_, codePages_, clock_);
            return beatdeskSource_->Open();
        default:
            return kResultNoModelObject;
    }
}

long Tgate::CloseUsb() {
    clock_.Sleep(100);
    switch (profile_->closing) {
        case Closing::SerialDevice:
            CloseSerialDevice();
            return kResultDone;
        case Closing::UsbDevice:
            return CloseUsbDevice();
        case Closing::Nothing:
            return kResultDone;
        case Closing::ModelObject:
            break;
    }
    switch (profile_->family) {
        case Family::PxDevice:
            pxDevice_.reset();
            break;
        case Family::BeatlogSource:
            beatlogSource_.reset();
            break;
        case Family::BeatdeskSource:
            beatdeskSource_.reset();
            break;
        default:
            break;
    }
    return kResultDone;
}

std::string Tgate::Model2050Port() {
    CloseLeftoverPort();  // the operation opens that same port itself
    return FindRecorderPort(serialSystem_).name;
}

std::string Tgate::NameForRecorder(const std::string& name) {
    if (nameConversionMode_ != 2 || codePages_ == nullptr) return name;
    return ConvertName(name, *codePages_);
}

}  // namespace bridge
