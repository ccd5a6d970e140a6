/* The second reader library, trf32, as KestrelT uses it: a desktop reader
 * with a contactless slot for type B cards. Every function but dc_init
 * returns a status, 0 = success, negative = failure; dc_init returns a
 * handle, negative = failure. Written from what KestrelT relies on. Its
 * names are dcrf32's, some with other arguments: never include both headers
 * in one file. */
#pragma once

#include <stdint.h>

#include "platform/stdcall.h"

#define TRF32_API YKT_STDCALL

#ifdef __cplusplus
extern "C" {
#endif

/* A pointer-sized value; negative means dc_init failed. */
typedef intptr_t Trf32Handle;

/* KestrelT opens port 100 (USB) with baud 0. */
Trf32Handle TRF32_API dc_init(int16_t port, int32_t baud);
int16_t TRF32_API dc_exit(Trf32Handle handle);
/* The handle only: the field goes off and on. */
int16_t TRF32_API dc_reset(Trf32Handle handle);
/* cardType 'B' (0x42): type B contactless cards. */
int16_t TRF32_API dc_config_card(Trf32Handle handle, unsigned char cardType);
/* Brings the card in the field to the protocol state. `text` is a zeroed
 * buffer of 2048 bytes for the card's answer, `length` a one-byte cell. */
int16_t TRF32_API dc_card_prohex(Trf32Handle handle, unsigned char* length, unsigned char* text);
/* One APDU to the contactless card. The reply ends with SW1 SW2 and its
 * length (one byte) counts them; `reply` has room for 256 bytes. KestrelT
 * passes t = 7 (time-out) and f = 56 (frame size). */
int16_t TRF32_API dc_pro_commandlink(Trf32Handle handle, unsigned int length, unsigned char* command,
                                     unsigned char* replyLength, unsigned char* reply, unsigned char t,
                                     unsigned char f);
int16_t TRF32_API dc_beep(Trf32Handle handle, uint16_t duration);

#ifdef __cplusplus
}
#endif
