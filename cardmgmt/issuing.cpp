// User card issuing: the identity every step uses, the card-class check,
// and the SAM slot switch around key loading. The work is Tessera's.
//
// InstallKey and InitKey undo each other. InstallKey writes the keys the
// PSAM derives from CardIdentity under the card's transport keys (a
// fresh card's); InitKey writes the fixed initial keys back under the
// installed DF master key, so it can only succeed on a card whose keys are
// installed, and it replaces the keys every record write and CardPowerOn
// authenticate with. It therefore has no place in issuing: a card issued
// with InitKey after InstallKey cannot be written. Its use is taking a
// used card back to its transport keys (after which any identity can erase
// it, or InstallKey keys it again with its files and purse kept).

#include "cardcore/status_words.h"
#include "cardcore/tessera.h"
#include "cardmgmt/card_files.h"
#include "cardmgmt/exchange.h"
#include "cardmgmt/operations.h"
#include "cardmgmt/state.h"
#include "platform/last_error.h"

namespace kestrel {

namespace {

constexpr int32_t kPsamSlot = 13;
constexpr uint8_t kKeySamSlot = 14;
constexpr uint16_t kDf03 = 0xDF03;

// Back to the PSAM in slot 13; its result does not change the outcome.
void BackToPsam(DcHandle handle) {
    SetPSAMSlot(handle, kPsamSlot);
    ActivatePsam(handle);
}

enum class Issuing { Yes, No, Unknown };

// A code the card (or the PSAM) answered with, not one of Kestrel's own.
bool CardAnswered(uint32_t code) { return code >= card::sw::kLowest && code <= card::sw::kHighest; }

// Whether the card in the field is being issued for CardIdentity: its basic
// information record is not written yet (marker byte 0, a free read) and
// the DF already holds the keys InstallKey puts there (it accepts the
// access step of a record write: EXTERNAL AUTHENTICATE with key 01, derived
// by the PSAM with the file's key reference). Nothing is written. Unknown
// when the reader, not the card, failed; its code is left.
Issuing BeingIssued(DcHandle handle, uint16_t fid) {
    // The file whose write key the DF's script installs.
    const CardFile file = fid == kDf03 ? CardFile::BasicInfo : CardFile::OwnerInfo;
    const uint16_t application = fid == kDf03 ? kNoApplication : fid;
    const uint8_t* identity = TheState().cardIdentity;
    uint8_t marker = 0;
    if (ReadFile(CardFile::BasicInfo, kNoApplication, handle, &marker, 0, 1, identity) != kDone) {
        return CardAnswered(platform::ThreadLastError()) ? Issuing::No : Issuing::Unknown;
    }
    if (marker != 0) return Issuing::No;
    CardFileDesc desc;
    if (Describe(file, application, desc) != kDone) return Issuing::Unknown;
    if (SelectPath(handle, desc) == kDone && AuthorizeAccess(handle, desc, Access::Write, identity) == kDone) {
        return Issuing::Yes;
    }
    return CardAnswered(platform::ThreadLastError()) ? Issuing::No : Issuing::Unknown;
}

}  // namespace

int32_t SetUserId(const uint8_t* userId7) {
    if (userId7 != nullptr) SetCardIdentity(kUserMarker, userId7);
    return kDone;
}

int32_t EraseForIdentity(DcHandle handle, uint8_t marker) {
    if (RequireMarker(marker) != kDone) return kFailed;
    return FromTessera(EraseFile(handle, TheState().cardIdentity));
}

int32_t EraseCard(DcHandle handle) { return EraseForIdentity(handle, kUserMarker); }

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

// LoadInitKey works with the PSAM in slot 13: no switch. A card being
// issued is refused before any key is written: initial keys would lock
// the records that come next out.
int32_t LoadInitialKeys(DcHandle handle, int32_t applicationFid) {
    const uint16_t fid = static_cast<uint16_t>(Fid16(applicationFid));
    if (fid == kAdf1 || fid == kAdf2 || fid == kDf03) {
        const uint32_t before = platform::ThreadLastError();
        switch (BeingIssued(handle, fid)) {
        case Issuing::Yes:
            return Fail(kKeysInstalled);
        case Issuing::Unknown:
            return kFailed;
        case Issuing::No:
            platform::SetThreadLastError(before);  // the probe's refusals are no failure of InitKey's
            break;
        }
    }
    return FromTessera(LoadInitKey(handle, fid, TheState().cardIdentity));
}

int32_t InitKey(DcHandle handle, int32_t applicationFid) {
    if (RequireMarker(kUserMarker) != kDone) return kFailed;
    return LoadInitialKeys(handle, applicationFid);
}

int32_t TestCardBasedFile(DcHandle handle) { return FromTessera(PersonFile_TestCard(handle)); }

}  // namespace kestrel
