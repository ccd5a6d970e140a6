// Kestrel's operations, one per export (kestrel.h gives the contracts).
// The export shell forwards to these unchanged; the command-line tool and
// the tests call them through the exports too.
#pragma once

#include <cstdint>

#include "cardcore/dcrf32.h"

namespace kestrel {

// Reader and card session.
intptr_t OpenReader(int32_t readerEnabled, const uint8_t* barbackId3, int32_t activateCard);
int32_t CloseReader(DcHandle handle);
int32_t CardPowerOnNoCheck(DcHandle handle);
int32_t DevBeep(DcHandle handle, int32_t duration);
int32_t ReadCardType(DcHandle handle, int32_t* cardType);
int32_t RunApdu(DcHandle handle, int32_t channel, uint8_t* command, int32_t length, uint8_t* response,
                int32_t* responseLength);
int32_t SetAppNo(int32_t application);

// Card recognition: state 1-9 (see recognition.cpp).
int32_t CardPowerOn(DcHandle handle, uint8_t* cardUserId7, uint8_t* appUserId7, uint8_t* cardState);

// User card issuing.
int32_t SetUserId(const uint8_t* userId7);
int32_t EraseCard(DcHandle handle);
int32_t BasedFile(DcHandle handle);
int32_t InstallKey(DcHandle handle, int32_t applicationFid);
int32_t InitKey(DcHandle handle, int32_t applicationFid);
int32_t TestCardBasedFile(DcHandle handle);
// Erases the card's applications for CardIdentity, when it carries the
// class `marker` (else kFailed with 5128).
int32_t EraseForIdentity(DcHandle handle, uint8_t marker);
// Key loading with the key-loading SAM in slot 14, back to the PSAM in
// slot 13 whatever the outcome (no marker check).
int32_t LoadKeysFromSlot14(DcHandle handle, int32_t applicationFid);
// Initial keys with the PSAM in slot 13, refused with 5133 on a card being
// issued (keys installed for CardIdentity, basic information not written);
// no marker check.
int32_t LoadInitialKeys(DcHandle handle, int32_t applicationFid);

// Cardholder records.
int32_t ReadBasicInfo(DcHandle handle, uint8_t* record72);
int32_t WriteBasicInfo(DcHandle handle, uint8_t* record72);
int32_t ReadOwnerInfo(DcHandle handle, uint8_t* record224);
int32_t WriteOwnerInfo(DcHandle handle, uint8_t* record224);
int32_t ReadUserId(DcHandle handle, uint8_t* userId7);
int32_t ReadBarbackId(DcHandle handle, uint8_t* barbackId3);
int32_t ReadOwnerBasicInfo(DcHandle handle, uint8_t* record121);
int32_t ReadCardId(DcHandle handle, uint8_t* cardId18);
int32_t ReadPhotoInfo(DcHandle handle, uint8_t* photo5120);
int32_t WritePhotoInfo(DcHandle handle, const uint8_t* photo5120);
int32_t ReadSpareInfo(DcHandle handle, uint8_t* record64, int32_t kind);
int32_t WriteSpareInfo(DcHandle handle, const uint8_t* record64, int32_t kind);
int32_t ReadTradeInfo(DcHandle handle, uint8_t* record23, int32_t recordNumber);

// Account balance.
enum class Purse { Wallet, Deposit };
int32_t ReadAccntBalance(DcHandle handle, Purse purse, int32_t* balance);
int32_t UpdateAccntBalance(DcHandle handle, Purse purse, int32_t amount);

// Configuration cards.
int32_t SetConfigureCardId(const uint8_t* cardId7, int32_t kind);
int32_t ConfigureCardErase(DcHandle handle);
int32_t ConfigureCardBasedFile(DcHandle handle, int32_t kind);
int32_t ConfigureCardInstallKey(DcHandle handle, int32_t applicationFid);
int32_t ConfigureCardInitKey(DcHandle handle, int32_t applicationFid);
int32_t ReadConfigureCardId(DcHandle handle, uint8_t* cardId7, int32_t* kind);
int32_t WriteConfigureCardId(DcHandle handle, const uint8_t* cardId7, int32_t kind);
int32_t ReadConfigureInfo(DcHandle handle, uint8_t* list, int32_t* kind, int32_t* mode);
int32_t WriteConfigureInfo(DcHandle handle, uint8_t* record, int32_t kind, int32_t mode);

}  // namespace kestrel
