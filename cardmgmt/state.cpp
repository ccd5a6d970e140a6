#include "cardmgmt/state.h"

#include <cstring>

#include "platform/last_error.h"

namespace kestrel {

State& TheState() {
    static State state;
    return state;
}

void ResetState() { TheState() = State{}; }

int32_t Fail(uint32_t code) {
    platform::SetThreadLastError(code);
    return kFailed;
}

void SetCardIdentity(uint8_t marker, const uint8_t* id7) {
    State& state = TheState();
    state.cardIdentity[0] = marker;
    std::memcpy(state.cardIdentity + 1, id7, 7);
}

int32_t RequireMarker(uint8_t marker) {
    return TheState().cardIdentity[0] == marker ? kDone : Fail(kWrongCardClass);
}

int32_t RequireReader() { return TheState().readerEnabled == 1 ? kDone : Fail(kReaderDisabled); }

int32_t RequireApplication(uint16_t& application) {
    application = TheState().application;
    return application == kNoApplication ? Fail(kBadApplication) : kDone;
}

}  // namespace kestrel
