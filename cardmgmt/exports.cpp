// The exported entry points: thin shims over the portable operations.
#include "cardmgmt/kestrel.h"
#include "cardmgmt/operations.h"

using namespace kestrel;

extern "C" {

KestrelHandle KESTREL_API OpenReader(int32_t, int32_t readerEnabled, unsigned char* barbackId3, int32_t activateCard) {
    return kestrel::OpenReader(readerEnabled, barbackId3, activateCard);
}
int32_t KESTREL_API CloseReader(KestrelHandle handle) { return kestrel::CloseReader(handle); }
int32_t KESTREL_API CardPowerOn_NoCheck(KestrelHandle handle) { return CardPowerOnNoCheck(handle); }
int32_t KESTREL_API DevBeep(KestrelHandle handle, int32_t duration) { return kestrel::DevBeep(handle, duration); }
int32_t KESTREL_API ReadCardType(KestrelHandle handle, int32_t* cardType) {
    return kestrel::ReadCardType(handle, cardType);
}
int32_t KESTREL_API RunAPDU(KestrelHandle handle, int32_t channel, unsigned char* command, int32_t commandLength,
                            unsigned char* response, int32_t* responseLength) {
    return RunApdu(handle, channel, command, commandLength, response, responseLength);
}
int32_t KESTREL_API SetAppNo(int32_t, int32_t application) { return kestrel::SetAppNo(application); }

int32_t KESTREL_API CardPowerOn(KestrelHandle handle, unsigned char* cardUserId7, unsigned char* appUserId7,
                                unsigned char* cardState) {
    return kestrel::CardPowerOn(handle, cardUserId7, appUserId7, cardState);
}

int32_t KESTREL_API SetUserID(int32_t, unsigned char* userId7) { return SetUserId(userId7); }
int32_t KESTREL_API EraseCard(KestrelHandle handle) { return kestrel::EraseCard(handle); }
int32_t KESTREL_API BasedFile(KestrelHandle handle) { return kestrel::BasedFile(handle); }
int32_t KESTREL_API InstallKey(KestrelHandle handle, int32_t fid) { return kestrel::InstallKey(handle, fid); }
int32_t KESTREL_API InitKey(KestrelHandle handle, int32_t fid) { return kestrel::InitKey(handle, fid); }
int32_t KESTREL_API TestCardBasedFile(KestrelHandle handle) { return kestrel::TestCardBasedFile(handle); }

int32_t KESTREL_API ReadBasicInfo(KestrelHandle handle, unsigned char* record) {
    return kestrel::ReadBasicInfo(handle, record);
}
int32_t KESTREL_API WriteBasicInfo(KestrelHandle handle, unsigned char* record) {
    return kestrel::WriteBasicInfo(handle, record);
}
int32_t KESTREL_API ReadOwnerInfo(KestrelHandle handle, unsigned char* record) {
    return kestrel::ReadOwnerInfo(handle, record);
}
int32_t KESTREL_API WriteOwnerInfo(KestrelHandle handle, unsigned char* record) {
    return kestrel::WriteOwnerInfo(handle, record);
}
int32_t KESTREL_API ReadUserID(KestrelHandle handle, unsigned char* userId7) { return ReadUserId(handle, userId7); }
int32_t KESTREL_API ReadBarbackID(KestrelHandle handle, unsigned char* barbackId3) {
    return ReadBarbackId(handle, barbackId3);
}
int32_t KESTREL_API ReadOwnerBasicInfo(KestrelHandle handle, unsigned char* record) {
    return kestrel::ReadOwnerBasicInfo(handle, record);
}
int32_t KESTREL_API ReadCardID(KestrelHandle handle, unsigned char* cardId18) { return ReadCardId(handle, cardId18); }
int32_t KESTREL_API ReadPhotoInfo(KestrelHandle handle, unsigned char* photo) {
    return kestrel::ReadPhotoInfo(handle, photo);
}
int32_t KESTREL_API WritePhotoInfo(KestrelHandle handle, unsigned char* photo) {
    return kestrel::WritePhotoInfo(handle, photo);
}
int32_t KESTREL_API ReadSpareInfo(KestrelHandle handle, unsigned char* record, int32_t kind) {
    return kestrel::ReadSpareInfo(handle, record, kind);
}
int32_t KESTREL_API WriteSpareInfo(KestrelHandle handle, unsigned char* record, int32_t kind) {
    return kestrel::WriteSpareInfo(handle, record, kind);
}
int32_t KESTREL_API ReadTradeInfo(KestrelHandle handle, unsigned char* record, int32_t recordNumber) {
    return kestrel::ReadTradeInfo(handle, record, recordNumber);
}

int32_t KESTREL_API ReadAccntBalance(KestrelHandle handle, int32_t* balance) {
    return kestrel::ReadAccntBalance(handle, Purse::Wallet, balance);
}
int32_t KESTREL_API ReadAccntBalance_ED(KestrelHandle handle, int32_t* balance) {
    return kestrel::ReadAccntBalance(handle, Purse::Deposit, balance);
}
int32_t KESTREL_API UpdateAccntBalance(KestrelHandle handle, int32_t amount) {
    return kestrel::UpdateAccntBalance(handle, Purse::Wallet, amount);
}
int32_t KESTREL_API UpdateAccntBalance_ED(KestrelHandle handle, int32_t amount) {
    return kestrel::UpdateAccntBalance(handle, Purse::Deposit, amount);
}

int32_t KESTREL_API SetConfigureCardID(int32_t, unsigned char* cardId7, int32_t kind) {
    return SetConfigureCardId(cardId7, kind);
}
int32_t KESTREL_API ConfigureCardErase(KestrelHandle handle) { return kestrel::ConfigureCardErase(handle); }
int32_t KESTREL_API ConfigureCardBasedFile(KestrelHandle handle, int32_t kind) {
    return kestrel::ConfigureCardBasedFile(handle, kind);
}
int32_t KESTREL_API ConfigureCardInstallKey(KestrelHandle handle, int32_t fid) {
    return kestrel::ConfigureCardInstallKey(handle, fid);
}
int32_t KESTREL_API ConfigureCardInitKey(KestrelHandle handle, int32_t fid) {
    return kestrel::ConfigureCardInitKey(handle, fid);
}
int32_t KESTREL_API ReadConfigureCardID(KestrelHandle handle, unsigned char* cardId7, int32_t* kind) {
    return ReadConfigureCardId(handle, cardId7, kind);
}
int32_t KESTREL_API WriteConfigureCardID(KestrelHandle handle, unsigned char* cardId7, int32_t kind) {
    return WriteConfigureCardId(handle, cardId7, kind);
}
int32_t KESTREL_API ReadConfigureInfo(KestrelHandle handle, unsigned char* list, int32_t* kind, int32_t* mode) {
    return kestrel::ReadConfigureInfo(handle, list, kind, mode);
}
int32_t KESTREL_API WriteConfigureInfo(KestrelHandle handle, unsigned char* record, int32_t kind, int32_t mode) {
    return kestrel::WriteConfigureInfo(handle, record, kind, mode);
}

}  // extern "C"
