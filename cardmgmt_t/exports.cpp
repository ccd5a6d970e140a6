// The exported entry points: thin shims over the portable operations.
#include "cardmgmt_t/kestrel_t.h"
#include "cardmgmt_t/operations.h"

extern "C" {

KestrelTHandle KESTRELT_API OpenReader(int32_t, int32_t) { return kestrel_t::OpenReader(); }
int32_t KESTRELT_API CloseReader(KestrelTHandle handle) { return kestrel_t::CloseReader(handle); }
int32_t KESTRELT_API DevBeep(KestrelTHandle handle, int32_t duration) { return kestrel_t::DevBeep(handle, duration); }
int32_t KESTRELT_API SetAppNo(int32_t, int32_t application) { return kestrel_t::SetAppNo(application); }
int32_t KESTRELT_API ReadCardType(KestrelTHandle handle, int32_t* cardType) {
    return kestrel_t::ReadCardType(handle, cardType);
}
int32_t KESTRELT_API ReadCardID(KestrelTHandle handle, unsigned char* cardId20) {
    return kestrel_t::ReadCardId(handle, cardId20);
}
int32_t KESTRELT_API ReadPersonName(KestrelTHandle handle, unsigned char* name32) {
    return kestrel_t::ReadPersonName(handle, name32);
}
int32_t KESTRELT_API ReadUserID(KestrelTHandle handle, unsigned char* userId9) {
    return kestrel_t::ReadUserId(handle, userId9);
}

}  // extern "C"
