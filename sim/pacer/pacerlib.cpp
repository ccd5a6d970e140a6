// The nine functions of the PX device library stand-in, each a thin call
// into the simulated recorder (pacer_sim.h). Nothing thrown leaves them.
#include <type_traits>

#include "bridge/family/pacer_library.h"
#include "sim/pacer/pacer_sim.h"

extern "C" {

PxBool PACERLIB_API PX_Opencomm(int32_t port) {
    try {
        return pacersim::Current().Opencomm(port) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

PxBool PACERLIB_API PX_SearchsignalAuto(char** signalId) {
    try {
        return pacersim::Current().SearchsignalAuto(signalId) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

void PACERLIB_API PX_Closecomm(int32_t port) {
    try {
        pacersim::Current().Closecomm(port);
    } catch (...) {
    }
}

void PACERLIB_API PX_CloseEquipment(void) {
    try {
        pacersim::Current().CloseEquipment();
    } catch (...) {
    }
}

const char* PACERLIB_API PX_GetTermNo(void) {
    try {
        return pacersim::Current().GetTermNo();
    } catch (...) {
        return "";
    }
}

PxBool PACERLIB_API PX_SetTermNo(const char* termNo) {
    try {
        return pacersim::Current().SetTermNo(termNo) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

PxBool PACERLIB_API PX_SetDatetimeWeb(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                                      int32_t second) {
    try {
        return pacersim::Current().SetDatetimeWeb(year, month, day, hour, minute, second) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

PxBool PACERLIB_API PX_ClearRecords(void) {
    try {
        return pacersim::Current().ClearRecords() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

int32_t PACERLIB_API PX_GetRecords(int32_t* count, char* buffer) {
    try {
        return pacersim::Current().GetRecords(count, buffer);
    } catch (...) {
        return -1;
    }
}

}  // extern "C"

static_assert(std::is_same<decltype(&PX_Opencomm), PxOpencommFn>::value, "PX_Opencomm as the bridge calls it");
static_assert(std::is_same<decltype(&PX_SearchsignalAuto), PxSearchsignalAutoFn>::value,
              "PX_SearchsignalAuto as the bridge calls it");
static_assert(std::is_same<decltype(&PX_Closecomm), PxClosecommFn>::value, "PX_Closecomm as the bridge calls it");
static_assert(std::is_same<decltype(&PX_CloseEquipment), PxCloseEquipmentFn>::value,
              "PX_CloseEquipment as the bridge calls it");
static_assert(std::is_same<decltype(&PX_GetTermNo), PxGetTermNoFn>::value, "PX_GetTermNo as the bridge calls it");
static_assert(std::is_same<decltype(&PX_SetTermNo), PxSetTermNoFn>::value, "PX_SetTermNo as the bridge calls it");
static_assert(std::is_same<decltype(&PX_SetDatetimeWeb), PxSetDatetimeWebFn>::value,
              "PX_SetDatetimeWeb as the bridge calls it");
static_assert(std::is_same<decltype(&PX_ClearRecords), PxClearRecordsFn>::value,
              "PX_ClearRecords as the bridge calls it");
static_assert(std::is_same<decltype(&PX_GetRecords), PxGetRecordsFn>::value, "PX_GetRecords as the bridge calls it");
