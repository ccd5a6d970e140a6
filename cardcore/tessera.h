// Tessera's exports: card operations over the reader library, called with
// the platform's callee-clean convention. The ordinals are fixed (see
// tessera.def) because the card management library binds by ordinal.
// Every export returns 0 for success, a card status word (SW1 x 256 + SW2)
// or one of Tessera's own negative codes (result_codes.h).
#pragma once

#include <stdint.h>

#include "platform/stdcall.h"

#define TESSERA_API YKT_STDCALL

#ifdef __cplusplus
extern "C" {
#endif

typedef intptr_t TesseraHandle;

int32_t TESSERA_API iDOpenPort(int32_t port, int32_t mode);
int32_t TESSERA_API iDClosePort(TesseraHandle handle);
int32_t TESSERA_API ReaderBeep(TesseraHandle handle, int32_t duration);
int32_t TESSERA_API PersonFile(TesseraHandle handle);
int32_t TESSERA_API EraseFile(TesseraHandle handle, unsigned char* diversification);
int32_t TESSERA_API CheckCardType(TesseraHandle handle, unsigned char* value);
int32_t TESSERA_API LoadKey(TesseraHandle handle, int32_t applicationFid, unsigned char* diversification);
int32_t TESSERA_API LoadInitKey(TesseraHandle handle, int32_t applicationFid, unsigned char* diversification);
int32_t TESSERA_API ExecuteCmd(TesseraHandle handle, int32_t slot, const char* command, uint32_t length,
                               char* reply, uint32_t* replyLength);
int32_t TESSERA_API GetCardNO(TesseraHandle handle, char* text);
int32_t TESSERA_API LoadKey_LSK(TesseraHandle handle, int32_t applicationFid, unsigned char* diversification);
int32_t TESSERA_API ReadBaseInfo(TesseraHandle handle, int32_t offset, int32_t length, unsigned char* out);
int32_t TESSERA_API ReadBaseInfoVar(TesseraHandle handle, char* text1, char* text2);
int32_t TESSERA_API ReadPublicInfo(TesseraHandle handle, int32_t offset, int32_t length, unsigned char* out);
int32_t TESSERA_API ReadPublicInfoVar(TesseraHandle handle, char* text1, char* text2, char* text3, char* text4,
                                      char* text5, char* text6);
int32_t TESSERA_API WriteBaseInfo(TesseraHandle handle, int32_t offset, int32_t length, unsigned char* data);
int32_t TESSERA_API WriteBaseInfoVar(TesseraHandle handle, char* text1, char* text2);
int32_t TESSERA_API WritePublicInfo(TesseraHandle handle, int32_t offset, int32_t length, unsigned char* data);
int32_t TESSERA_API WritePublicInfoVar(TesseraHandle handle, char* text1, char* text2, char* text3, char* text4,
                                       char* text5, char* text6);
int32_t TESSERA_API CreditBalance(TesseraHandle handle, int32_t applicationFid, int32_t amount,
                                  unsigned char* diversification);
int32_t TESSERA_API DebitBalance(TesseraHandle handle, int32_t applicationFid, int32_t amount,
                                 unsigned char* diversification);
int32_t TESSERA_API GetBalance(TesseraHandle handle, int32_t applicationFid, int32_t* balance);
int32_t TESSERA_API SetPSAMSlot(TesseraHandle handle, int32_t slot);
int32_t TESSERA_API GetPSAMSlot(TesseraHandle handle, unsigned char* value);
int32_t TESSERA_API GetMuCardInfo(TesseraHandle handle, char* pin, char* number1, char* number2, int32_t* count);
int32_t TESSERA_API MuCardSetCount(TesseraHandle handle, char* pin, int32_t count);
int32_t TESSERA_API GetSAMCardID(TesseraHandle handle, char* number, char* code);
int32_t TESSERA_API GetCardType(TesseraHandle handle, int32_t* type);
int32_t TESSERA_API DebitBalance_ED(TesseraHandle handle, int32_t applicationFid, int32_t amount,
                                    unsigned char* diversification);
int32_t TESSERA_API CreditBalance_ED(TesseraHandle handle, int32_t applicationFid, int32_t amount,
                                     unsigned char* diversification);
int32_t TESSERA_API GetBalance_ED(TesseraHandle handle, int32_t applicationFid, int32_t* balance);
int32_t TESSERA_API PersonFile_TestCard(TesseraHandle handle);
int32_t TESSERA_API PersonFile_ConfigureCard(TesseraHandle handle);
int32_t TESSERA_API CardAuthentication(TesseraHandle handle, int32_t applicationFid,
                                       unsigned char* diversification);

#ifdef __cplusplus
}
#endif
