// CardPowerOn: activates the presented card, reads its identity and tells
// the caller what kind of card it is and which application is this site's.
//
// Card states:
//   1, 2  application 1 / 2 carries the expected barback ID, card authenticated
//   3     the basic information file cannot be read but the card answers
//   4     basic information begins 00 00: not issued
//   5     issued, both applications blank
//   6     ADF1 blank, ADF2 another site's    7  ADF1 another site's, ADF2 blank
//   8     both applications other sites'     9  failed before the card was classified
#include <cstring>

#include "cardcore/tessera.h"
#include "cardmgmt/card_files.h"
#include "cardmgmt/exchange.h"
#include "cardmgmt/operations.h"
#include "cardmgmt/state.h"

namespace kestrel {

namespace {

enum CardState : uint8_t {
    kAdf1Here = 1,
    kAdf2Here = 2,
    kNoFileSystem = 3,
    kNotIssued = 4,
    kBothBlank = 5,
    kAdf1Blank = 6,
    kAdf2Blank = 7,
    kOtherSites = 8,
    kUnclassified = 9,
};

bool AllZero(const uint8_t* bytes, int n) {
    for (int i = 0; i < n; ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

// What an application's owner record says: blank, or the expected barback
// ID in bytes 1-3 (the user ID's first three bytes).
struct Application {
    bool blank = false;
    bool ours = false;
};

int32_t ReadApplication(DcHandle handle, uint16_t adf, const uint8_t identity[8], uint8_t userId[7],
                        Application& found) {
    if (ReadFile(CardFile::OwnerInfo, adf, handle, userId, 1, 7, identity) != kDone) return kFailed;
    found.blank = AllZero(userId, 7);
    found.ours = std::memcmp(userId, TheState().barbackId, 3) == 0;
    return kDone;
}

uint8_t UnmatchedState(bool adf1Blank, bool adf2Blank) {
    if (adf1Blank && adf2Blank) return kBothBlank;
    if (adf1Blank) return kAdf1Blank;
    if (adf2Blank) return kAdf2Blank;
    return kOtherSites;
}

// Tessera authenticates the card for the matching application.
int32_t Authenticate(DcHandle handle, uint16_t adf, uint8_t identity[8]) {
    return CardAuthentication(handle, adf, identity) == 0 ? kDone : Fail(kCardFailed);
}

// Steps after activation.
int32_t Recognise(DcHandle handle, uint8_t cardUserId[7], uint8_t appUserId[7], uint8_t& state) {
    uint8_t identity[8] = {};
    if (ReadFile(CardFile::BasicInfo, kNoApplication, handle, identity, 0, 8, TheState().cardIdentity) != kDone) {
        // No basic information: a card without the file system, if it answers at all.
        Command challenge{0x00, 0x84, 0x00, 0x00, 0x08};
        if (Send(handle, kCardChannel, challenge) != kDone) return kFailed;
        state = kNoFileSystem;
        return kDone;
    }
    if (identity[0] == 0) {
        if (identity[1] != 0) return Fail(kWrongCardClass);
        state = kNotIssued;
        return kDone;
    }
    if (identity[0] != kUserMarker) return Fail(kWrongCardClass);
    std::memcpy(cardUserId, identity + 1, 7);
    Application adf1, adf2;
    if (ReadApplication(handle, kAdf1, identity, appUserId, adf1) != kDone) return kFailed;
    if (adf1.ours) {
        state = kAdf1Here;
        return Authenticate(handle, kAdf1, identity);
    }
    if (ReadApplication(handle, kAdf2, identity, appUserId, adf2) != kDone) return kFailed;
    if (adf2.ours) {
        state = kAdf2Here;
        return Authenticate(handle, kAdf2, identity);
    }
    state = UnmatchedState(adf1.blank, adf2.blank);
    return kDone;
}

}  // namespace

int32_t CardPowerOn(DcHandle handle, uint8_t* cardUserId7, uint8_t* appUserId7, uint8_t* cardState) {
    uint8_t ownState = 0, ownCardUserId[7] = {}, ownAppUserId[7] = {};
    uint8_t& state = cardState != nullptr ? *cardState : ownState;
    state = kUnclassified;
    if (RequireReader() != kDone) return kFailed;
    if (ActivateTypeB(handle) != kDone) return kFailed;
    return Recognise(handle, cardUserId7 != nullptr ? cardUserId7 : ownCardUserId,
                     appUserId7 != nullptr ? appUserId7 : ownAppUserId, state);
}

}  // namespace kestrel
