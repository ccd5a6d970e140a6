// The reader library as Tessera and Kestrel use it: a desktop reader with a
// contactless slot (type B cards) and contact slots (SAMs). Every function
// returns a 16-bit status, 0 = success, except dc_init, which returns a
// handle (negative = failure). Written from what the card libraries rely on.
#pragma once

#include <stdint.h>

#include "platform/stdcall.h"

#define DCRF32_API YKT_STDCALL

#ifdef __cplusplus
extern "C" {
#endif

// A pointer-sized value; negative means dc_init failed.
typedef intptr_t DcHandle;

// port: 100 = USB, 0..18 = serial port number minus one.
DcHandle DCRF32_API dc_init(int16_t port, int32_t baud);
int16_t DCRF32_API dc_exit(DcHandle handle);
// Writes a short version text into `version` (10 bytes).
int16_t DCRF32_API dc_getver(DcHandle handle, unsigned char* version);
int16_t DCRF32_API dc_reset(DcHandle handle, uint16_t n);
// cardType 'B' (0x42): type B contactless cards.
int16_t DCRF32_API dc_config_card(DcHandle handle, unsigned char cardType);
// 0 when a card answered; answer bytes 1-4 are its identifier (14 bytes written).
int16_t DCRF32_API dc_request_b(DcHandle handle, unsigned char mode, unsigned char afi, unsigned char n,
                                unsigned char* answer);
int16_t DCRF32_API dc_attrib(DcHandle handle, unsigned char* identifier, unsigned char cid);
// Chooses the contact slot that dc_cpureset and dc_cpuapdu address.
int16_t DCRF32_API dc_setcpu(DcHandle handle, unsigned char slot);
// Resets the contact card; writes the ATR (up to 17 bytes) and its length.
int16_t DCRF32_API dc_cpureset(DcHandle handle, unsigned char* length, unsigned char* atr);
// One APDU to the contactless card. The reply ends with SW1 SW2 and its
// length (one byte) counts them.
int16_t DCRF32_API dc_pro_commandlink(DcHandle handle, unsigned int length, unsigned char* command,
                                      unsigned char* replyLength, unsigned char* reply, unsigned char t,
                                      unsigned char f);
// One APDU to the contact card of the slot last chosen by dc_setcpu.
int16_t DCRF32_API dc_cpuapdu(DcHandle handle, unsigned int length, unsigned char* command,
                              unsigned char* replyLength, unsigned char* reply);
int16_t DCRF32_API dc_beep(DcHandle handle, uint16_t duration);

#ifdef __cplusplus
}
#endif
