// The exported entry points: thin shims over the portable operations.
#include <cstring>

#include "cardcore/info_file.h"
#include "cardcore/key_loading.h"
#include "cardcore/multi_use.h"
#include "cardcore/personalise.h"
#include "cardcore/purse.h"
#include "cardcore/iso_commands.h"
#include "cardcore/reader_session.h"
#include "cardcore/result_codes.h"
#include "cardcore/tessera.h"

using namespace tessera;

extern "C" {

int32_t TESSERA_API iDOpenPort(int32_t port, int32_t mode) { return OpenPort(port, mode); }

int32_t TESSERA_API iDClosePort(TesseraHandle handle) { return ClosePort(handle); }

int32_t TESSERA_API ReaderBeep(TesseraHandle handle, int32_t duration) { return Beep(handle, duration); }

int32_t TESSERA_API CheckCardType(TesseraHandle handle, unsigned char* value) {
    return tessera::CheckCardType(handle, value);
}

int32_t TESSERA_API ExecuteCmd(TesseraHandle handle, int32_t slot, const char* command, uint32_t,
                               char* reply, uint32_t* replyLength) {
    return tessera::ExecuteCmd(handle, slot, command, reply, replyLength);
}

int32_t TESSERA_API SetPSAMSlot(TesseraHandle, int32_t slot) {
    State().psamSlot = static_cast<uint8_t>(slot & 0xFF);
    return kOk;
}

int32_t TESSERA_API GetPSAMSlot(TesseraHandle, unsigned char* value) {
    if (value == nullptr) return kNullArgument;
    *value = State().psamSlot;
    return kOk;
}

int32_t TESSERA_API GetCardType(TesseraHandle handle, int32_t* type) {
    if (type == nullptr) return kNullArgument;
    return tessera::GetCardType(handle, type);
}

int32_t TESSERA_API PersonFile(TesseraHandle handle) { return PersonaliseUserCard(handle); }
int32_t TESSERA_API PersonFile_TestCard(TesseraHandle handle) { return PersonaliseTestCard(handle); }
int32_t TESSERA_API PersonFile_ConfigureCard(TesseraHandle handle) { return PersonaliseConfigurationCard(handle); }
int32_t TESSERA_API EraseFile(TesseraHandle handle, unsigned char* diversification) {
    return EraseApplications(handle, diversification);
}

int32_t TESSERA_API LoadKey(TesseraHandle handle, int32_t fid, unsigned char* diversification) {
    return tessera::LoadKey(handle, fid, diversification);
}
int32_t TESSERA_API LoadKey_LSK(TesseraHandle handle, int32_t fid, unsigned char* diversification) {
    return LoadKeyLsk(handle, fid, diversification);
}
int32_t TESSERA_API LoadInitKey(TesseraHandle handle, int32_t fid, unsigned char* diversification) {
    return tessera::LoadInitKey(handle, fid, diversification);
}

int32_t TESSERA_API GetCardNO(TesseraHandle handle, char* text) { return GetCardNumber(handle, text); }
int32_t TESSERA_API ReadPublicInfo(TesseraHandle handle, int32_t offset, int32_t length, unsigned char* out) {
    return ReadInfoFile(handle, kPublicInfoFile, offset, length, out);
}
int32_t TESSERA_API ReadBaseInfo(TesseraHandle handle, int32_t offset, int32_t length, unsigned char* out) {
    return ReadInfoFile(handle, kBaseInfoFile, offset, length, out);
}
int32_t TESSERA_API WritePublicInfo(TesseraHandle handle, int32_t offset, int32_t length, unsigned char* data) {
    return WriteInfoFile(handle, kPublicInfoFile, offset, length, data);
}
int32_t TESSERA_API WriteBaseInfo(TesseraHandle handle, int32_t offset, int32_t length, unsigned char* data) {
    return WriteInfoFile(handle, kBaseInfoFile, offset, length, data);
}
int32_t TESSERA_API ReadPublicInfoVar(TesseraHandle handle, char* text1, char* text2, char* text3, char* text4,
                                      char* text5, char* text6) {
    char* const texts[] = {text1, text2, text3, text4, text5, text6};
    return ReadInfoFields(handle, kPublicInfoFile, texts, 6);
}
int32_t TESSERA_API WritePublicInfoVar(TesseraHandle handle, char* text1, char* text2, char* text3, char* text4,
                                       char* text5, char* text6) {
    const char* const texts[] = {text1, text2, text3, text4, text5, text6};
    return WriteInfoFields(handle, kPublicInfoFile, texts, 6);
}
int32_t TESSERA_API ReadBaseInfoVar(TesseraHandle handle, char* text1, char* text2) {
    char* const texts[] = {text1, text2};
    return ReadInfoFields(handle, kBaseInfoFile, texts, 2);
}
int32_t TESSERA_API WriteBaseInfoVar(TesseraHandle handle, char* text1, char* text2) {
    const char* const texts[] = {text1, text2};
    return WriteInfoFields(handle, kBaseInfoFile, texts, 2);
}

int32_t TESSERA_API GetBalance(TesseraHandle handle, int32_t fid, int32_t* balance) {
    return tessera::GetBalance(handle, fid, Purse::Wallet, balance);
}
int32_t TESSERA_API GetBalance_ED(TesseraHandle handle, int32_t fid, int32_t* balance) {
    return tessera::GetBalance(handle, fid, Purse::Deposit, balance);
}
int32_t TESSERA_API CreditBalance(TesseraHandle handle, int32_t fid, int32_t amount, unsigned char* diversification) {
    return Credit(handle, fid, Purse::Wallet, amount, diversification);
}
int32_t TESSERA_API CreditBalance_ED(TesseraHandle handle, int32_t fid, int32_t amount,
                                    unsigned char* diversification) {
    return Credit(handle, fid, Purse::Deposit, amount, diversification);
}
int32_t TESSERA_API DebitBalance(TesseraHandle handle, int32_t fid, int32_t amount, unsigned char* diversification) {
    return Debit(handle, fid, Purse::Wallet, amount, diversification);
}
int32_t TESSERA_API DebitBalance_ED(TesseraHandle handle, int32_t fid, int32_t amount,
                                   unsigned char* diversification) {
    return Debit(handle, fid, Purse::Deposit, amount, diversification);
}
int32_t TESSERA_API CardAuthentication(TesseraHandle handle, int32_t fid, unsigned char* diversification) {
    return AuthenticateCard(handle, fid, diversification);
}

int32_t TESSERA_API GetMuCardInfo(TesseraHandle handle, char* pin, char* number1, char* number2, int32_t* count) {
    return GetMultiUseInfo(handle, pin, number1, number2, count);
}
int32_t TESSERA_API MuCardSetCount(TesseraHandle handle, char* pin, int32_t count) {
    return SetMultiUseCount(handle, pin, count);
}
int32_t TESSERA_API GetSAMCardID(TesseraHandle handle, char* number, char* code) {
    return GetSamId(handle, number, code);
}

}  // extern "C"
