/* The way into the one simulated reader for the trf32 stand-in: the dcrf32
 * library, which holds the simulated world, exports these with the C calling
 * convention, and the trf32 library forwards its dc_* functions to them.
 * So both libraries, loaded together, drive the same reader and cards, and
 * the control functions (cardsim_control.h, also from dcrf32) place the
 * cards for both. Results follow trf32's conventions (Reader::InitTrf32).
 * Not for tests: they call the trf32 library. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

intptr_t cardsim_trf32_init(int port, long baud);
int cardsim_trf32_exit(intptr_t handle);
int cardsim_trf32_reset(intptr_t handle);
int cardsim_trf32_config_card(intptr_t handle, unsigned char cardType);
int cardsim_trf32_card_prohex(intptr_t handle, unsigned char* length, unsigned char* text);
int cardsim_trf32_commandlink(intptr_t handle, unsigned int length, const unsigned char* command,
                              unsigned char* replyLength, unsigned char* reply, unsigned char t, unsigned char f);
int cardsim_trf32_beep(intptr_t handle, unsigned short duration);

#ifdef __cplusplus
}
#endif
