#include "bridge/tgate.h"

#include "bridge/family/families.h"
#include "bridge/result_codes.h"

namespace bridge {

namespace {

constexpr uint32_t kClosePauseMs = 100;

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
    : link_(*environment.serial, *environment.clock, environment.usb ? *environment.usb : NoUsbLibraries(),
            environment.devices),
      progress_(environment.progress, environment.downloadMonitor),
      context_{*environment.clock,
               *environment.serial,
               environment.files,
               environment.pacer,
               environment.drives,
               environment.libraries,
               environment.codePages,
               NameConversionModeFor(environment.locale->SystemDefaultLanguageId()),
               link_,
               progress_,
               state_} {
    link_.SetRequestGap(environment.requestGapMs);
    link_.SetNotes(environment.linkNotes);
    state_.profile = &ProfileFor(state_.currentModel, state_.openedModel);
    family_ = MakeFamily(*state_.profile, context_);
}

Tgate::~Tgate() {
    link_.Release();
    family_.reset();  // then the model objects
}

long Tgate::OpenUsb(long etype) {
    progress_.ClearFlag();
    state_.openedModel = state_.currentModel = static_cast<int>(etype);
    state_.profile = &OpeningProfile(state_.currentModel);
    if (state_.profile->currentModel != kAnyModel) state_.currentModel = state_.profile->currentModel;
    // One family serves one connection: a model object an unclosed
    // connection left ends before the new family begins.
    family_.reset();
    family_ = MakeFamily(*state_.profile, context_);
    return family_->Open();
}

long Tgate::CloseUsb() {
    context_.clock.Sleep(kClosePauseMs);
    return family_->Close();
}

}  // namespace bridge
