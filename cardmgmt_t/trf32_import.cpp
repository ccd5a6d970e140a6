// Windows: trf32's functions as KestrelT.dll imports them, by name.
#include "cardmgmt_t/trf32_binding.h"

namespace kestrel_t {

const Trf32Functions* Trf32() {
    static const Trf32Functions functions{dc_init,        dc_exit,            dc_reset, dc_config_card,
                                          dc_card_prohex, dc_pro_commandlink, dc_beep};
    return &functions;
}

}  // namespace kestrel_t
