// Opening and closing the reader, and the small reader operations.
#include <cstring>

#include "cardcore/tessera.h"
#include "cardmgmt/exchange.h"
#include "cardmgmt/operations.h"
#include "cardmgmt/state.h"

namespace kestrel {

namespace {

// The reader is always the USB one, opened enabled, whatever the caller's flag.
constexpr int32_t kUsbPort = 100;
constexpr int32_t kEnabledMode = 1;
constexpr int32_t kPsamSlot = 13;

// A failed open releases the reader before the code is left, so that
// nothing the close does can replace the code.
intptr_t Refuse(intptr_t handle, uint32_t code) {
    if (handle > 0) iDClosePort(handle);
    Fail(code);
    return 0;
}

}  // namespace

intptr_t OpenReader(int32_t readerEnabled, const uint8_t* barbackId3, int32_t activateCard) {
    State& state = TheState();
    if (barbackId3 != nullptr) std::memcpy(state.barbackId, barbackId3, sizeof state.barbackId);
    state.readerEnabled = readerEnabled;
    // iDOpenPort's result is the handle unchecked: a reader that did not
    // open shows up as a PSAM failure.
    const intptr_t handle = iDOpenPort(kUsbPort, kEnabledMode);
    SetPSAMSlot(handle, kPsamSlot);
    if (ActivatePsam(handle) != kDone) return Refuse(handle, kPsamFailed);
    if (activateCard == 1 && ActivateTypeB(handle) != kDone) return Refuse(handle, kCardFailed);
    return handle;
}

int32_t CloseReader(DcHandle handle) { return iDClosePort(handle) == 0 ? kDone : kFailed; }

int32_t CardPowerOnNoCheck(DcHandle handle) {
    if (RequireReader() != kDone) return kFailed;
    return ActivateTypeB(handle);
}

int32_t DevBeep(DcHandle handle, int32_t duration) {
    // dc_beep takes 16 bits: a longer beep is refused, not cut.
    if (duration < 0 || duration > 0xFFFF) return Fail(kBadArgument);
    return dc_beep(handle, static_cast<uint16_t>(duration));
}

int32_t ReadCardType(DcHandle handle, int32_t* cardType) { return GetCardType(handle, cardType); }

int32_t RunApdu(DcHandle handle, int32_t channel, uint8_t* command, int32_t length, uint8_t* response,
                int32_t* responseLength) {
    if (RequireReader() != kDone) return kFailed;
    uint32_t own = 0;
    uint32_t* received = responseLength != nullptr ? reinterpret_cast<uint32_t*>(responseLength) : &own;
    return ExchangeApdu(channel, handle, command, length, response, received);
}

int32_t SetAppNo(int32_t application) {
    if (application != 1 && application != 2) return Fail(kBadApplication);
    TheState().application = application == 1 ? kAdf1 : kAdf2;
    return kDone;
}

}  // namespace kestrel
