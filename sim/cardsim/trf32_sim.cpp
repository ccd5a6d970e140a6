// The second reader library over the simulated world. The world lives in
// the dcrf32 library (one reader, one set of cards); this library is a
// second face of it and forwards each function there, nothing converted.
#include "cardmgmt_t/trf32.h"

#include "sim/cardsim/trf32_face.h"

extern "C" {

Trf32Handle TRF32_API dc_init(int16_t port, int32_t baud) { return cardsim_trf32_init(port, baud); }

int16_t TRF32_API dc_exit(Trf32Handle handle) { return static_cast<int16_t>(cardsim_trf32_exit(handle)); }

int16_t TRF32_API dc_reset(Trf32Handle handle) { return static_cast<int16_t>(cardsim_trf32_reset(handle)); }

int16_t TRF32_API dc_config_card(Trf32Handle handle, unsigned char cardType) {
    return static_cast<int16_t>(cardsim_trf32_config_card(handle, cardType));
}

int16_t TRF32_API dc_card_prohex(Trf32Handle handle, unsigned char* length, unsigned char* text) {
    return static_cast<int16_t>(cardsim_trf32_card_prohex(handle, length, text));
}

int16_t TRF32_API dc_pro_commandlink(Trf32Handle handle, unsigned int length, unsigned char* command,
                                     unsigned char* replyLength, unsigned char* reply, unsigned char t,
                                     unsigned char f) {
    return static_cast<int16_t>(cardsim_trf32_commandlink(handle, length, command, replyLength, reply, t, f));
}

int16_t TRF32_API dc_beep(Trf32Handle handle, uint16_t duration) {
    return static_cast<int16_t>(cardsim_trf32_beep(handle, duration));
}

}  // extern "C"
