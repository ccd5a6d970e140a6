// The reader library over the simulated world: each function forwards to
// the reader, nothing is converted.
#include "cardcore/dcrf32.h"

#include "sim/cardsim/world.h"

namespace {
cardsim::Reader& R() { return cardsim::TheWorld().reader; }
}  // namespace

extern "C" {

DcHandle DCRF32_API dc_init(int16_t port, int32_t baud) { return R().Init(port, baud); }

int16_t DCRF32_API dc_exit(DcHandle handle) { return R().Exit(handle); }

int16_t DCRF32_API dc_getver(DcHandle handle, unsigned char* version) { return R().GetVersion(handle, version); }

int16_t DCRF32_API dc_reset(DcHandle handle, uint16_t n) { return R().ResetField(handle, n); }

int16_t DCRF32_API dc_config_card(DcHandle handle, unsigned char cardType) { return R().ConfigCard(handle, cardType); }

int16_t DCRF32_API dc_request_b(DcHandle handle, unsigned char mode, unsigned char afi, unsigned char n,
                                unsigned char* answer) {
    return R().RequestB(handle, mode, afi, n, answer);
}

int16_t DCRF32_API dc_attrib(DcHandle handle, unsigned char* identifier, unsigned char cid) {
    return R().Attrib(handle, identifier, cid);
}

int16_t DCRF32_API dc_setcpu(DcHandle handle, unsigned char slot) { return R().SetCpu(handle, slot); }

int16_t DCRF32_API dc_cpureset(DcHandle handle, unsigned char* length, unsigned char* atr) {
    return R().CpuReset(handle, length, atr);
}

int16_t DCRF32_API dc_pro_commandlink(DcHandle handle, unsigned int length, unsigned char* command,
                                      unsigned char* replyLength, unsigned char* reply, unsigned char t,
                                      unsigned char f) {
    return R().CommandLink(handle, length, command, replyLength, reply, t, f);
}

int16_t DCRF32_API dc_cpuapdu(DcHandle handle, unsigned int length, unsigned char* command,
                              unsigned char* replyLength, unsigned char* reply) {
    return R().CpuApdu(handle, length, command, replyLength, reply);
}

int16_t DCRF32_API dc_beep(DcHandle handle, uint16_t duration) { return R().Beep(handle, duration); }

}  // extern "C"
