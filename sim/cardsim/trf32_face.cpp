// The trf32 face of the simulated reader, as the dcrf32 library exports it
// for the trf32 stand-in: each function forwards to the one reader.
#include "sim/cardsim/trf32_face.h"

#include "sim/cardsim/world.h"

namespace {
cardsim::Reader& R() { return cardsim::TheWorld().reader; }
}  // namespace

extern "C" {

intptr_t cardsim_trf32_init(int port, long baud) { return R().InitTrf32(port, baud); }

int cardsim_trf32_exit(intptr_t handle) { return R().ExitTrf32(handle); }

int cardsim_trf32_reset(intptr_t handle) { return R().ResetTrf32(handle); }

int cardsim_trf32_config_card(intptr_t handle, unsigned char cardType) {
    return R().ConfigCardTrf32(handle, cardType);
}

int cardsim_trf32_card_prohex(intptr_t handle, unsigned char* length, unsigned char* text) {
    return R().CardProHex(handle, length, text);
}

int cardsim_trf32_commandlink(intptr_t handle, unsigned int length, const unsigned char* command,
                              unsigned char* replyLength, unsigned char* reply, unsigned char t, unsigned char f) {
    return R().CommandLinkTrf32(handle, length, command, replyLength, reply, t, f);
}

int cardsim_trf32_beep(intptr_t handle, unsigned short duration) { return R().BeepTrf32(handle, duration); }

}  // extern "C"
