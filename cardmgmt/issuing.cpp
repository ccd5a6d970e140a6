// User card issuing: the identity every step uses, the card-class check,
// and the SAM slot switch around key loading. The work is Tessera's.
#include <cstring>

#include "cardcore/tessera.h"
#include "cardmgmt/exchange.h"
#include "cardmgmt/operations.h"
#include "cardmgmt/state.h"

namespace kestrel {

namespace {

constexpr int32_t kPsamSlot = 13;
constexpr uint8_t kKeySamSlot = 14;

// Back to the PSAM in slot 13; its result does not change the outcome.
void BackToPsam(DcHandle handle) {
    SetPSAMSlot(handle, kPsamSlot);
    ActivatePsam(handle);
}

}  // namespace

int32_t SetUserId(const uint8_t* userId7) {
    if (userId7 == nullptr) return kDone;
    State& state = TheState();
    state.cardIdentity[0] = kUserMarker;
    std::memcpy(state.cardIdentity + 1, userId7, 7);
    return kDone;
}

int32_t EraseCard(DcHandle handle) {
    if (RequireMarker(kUserMarker) != kDone) return kFailed;
    return FromTessera(EraseFile(handle, TheState().cardIdentity));
}

int32_t BasedFile(DcHandle handle) {
    if (RequireMarker(kUserMarker) != kDone) return kFailed;
    return FromTessera(PersonFile(handle));
}

int32_t LoadKeysFromSlot14(DcHandle handle, int32_t applicationFid) {
    SetPSAMSlot(handle, kKeySamSlot);
    if (RequireReader() != kDone || PowerSamSlot(handle, kKeySamSlot) != kDone) {
        // 5129, unless the way back to slot 13 fails and leaves its own code.
        Fail(kPsamFailed);
        BackToPsam(handle);
        return kFailed;
    }
    const int32_t loaded = LoadKey(handle, Fid16(applicationFid), TheState().cardIdentity);
    BackToPsam(handle);
    return FromTessera(loaded);
}

int32_t InstallKey(DcHandle handle, int32_t applicationFid) {
    if (RequireMarker(kUserMarker) != kDone) return kFailed;
    return LoadKeysFromSlot14(handle, applicationFid);
}

// LoadInitKey works with the PSAM in slot 13: no switch.
int32_t InitKey(DcHandle handle, int32_t applicationFid) {
    if (RequireMarker(kUserMarker) != kDone) return kFailed;
    return FromTessera(LoadInitKey(handle, Fid16(applicationFid), TheState().cardIdentity));
}

int32_t TestCardBasedFile(DcHandle handle) { return FromTessera(PersonFile_TestCard(handle)); }

}  // namespace kestrel
