// The exported entry points: thin shims over the portable operations.
#include <cstring>

#include "cardcore/result_codes.h"
#include "cardcore/session.h"
#include "cardcore/tessera.h"

using namespace tessera;

extern "C" {

int32_t TESSERA_API iDOpenPort(int32_t port, int32_t mode) { return OpenPort(port, mode); }

int32_t TESSERA_API iDClosePort(TesseraHandle handle) { return ClosePort(handle); }

int32_t TESSERA_API ReaderBeep(TesseraHandle handle, int32_t duration) { return Beep(handle, duration); }

int32_t TESSERA_API CheckCardType(TesseraHandle handle, unsigned char* value) {
    return tessera::CheckCardType(handle, value);
}

int32_t TESSERA_API ExecuteCmd(TesseraHandle handle, int32_t slot, const char* command, uint32_t,
                               char* reply, uint32_t* replyLength) {
    return tessera::ExecuteCmd(handle, slot, command, reply, replyLength);
}

int32_t TESSERA_API SetPSAMSlot(TesseraHandle, int32_t slot) {
    State().psamSlot = static_cast<uint8_t>(slot & 0xFF);
    return kOk;
}

int32_t TESSERA_API GetPSAMSlot(TesseraHandle, unsigned char* value) {
    if (value == nullptr) return kNullArgument;
    *value = State().psamSlot;
    return kOk;
}

int32_t TESSERA_API GetCardType(TesseraHandle handle, int32_t* type) {
    if (type == nullptr) return kNullArgument;
    return tessera::GetCardType(handle, type);
}

// Operations this build does not provide yet keep their ordinals and
// answer kNotAvailable.
int32_t TESSERA_API PersonFile(TesseraHandle) { return kNotAvailable; }
int32_t TESSERA_API EraseFile(TesseraHandle, unsigned char*) { return kNotAvailable; }
int32_t TESSERA_API LoadKey(TesseraHandle, int32_t, unsigned char*) { return kNotAvailable; }
int32_t TESSERA_API LoadInitKey(TesseraHandle, int32_t, unsigned char*) { return kNotAvailable; }
int32_t TESSERA_API GetCardNO(TesseraHandle, char*) { return kNotAvailable; }
int32_t TESSERA_API LoadKey_LSK(TesseraHandle, int32_t, unsigned char*) { return kNotAvailable; }
int32_t TESSERA_API ReadBaseInfo(TesseraHandle, int32_t, int32_t, unsigned char*) { return kNotAvailable; }
int32_t TESSERA_API ReadBaseInfoVar(TesseraHandle, char*, char*) { return kNotAvailable; }
int32_t TESSERA_API ReadPublicInfo(TesseraHandle, int32_t, int32_t, unsigned char*) { return kNotAvailable; }
int32_t TESSERA_API ReadPublicInfoVar(TesseraHandle, char*, char*, char*, char*, char*, char*) {
    return kNotAvailable;
}
int32_t TESSERA_API WriteBaseInfo(TesseraHandle, int32_t, int32_t, unsigned char*) { return kNotAvailable; }
int32_t TESSERA_API WriteBaseInfoVar(TesseraHandle, char*, char*) { return kNotAvailable; }
int32_t TESSERA_API WritePublicInfo(TesseraHandle, int32_t, int32_t, unsigned char*) { return kNotAvailable; }
int32_t TESSERA_API WritePublicInfoVar(TesseraHandle, char*, char*, char*, char*, char*, char*) {
    return kNotAvailable;
}
int32_t TESSERA_API CreditBalance(TesseraHandle, int32_t, int32_t, unsigned char*) { return kNotAvailable; }
int32_t TESSERA_API DebitBalance(TesseraHandle, int32_t, int32_t, unsigned char*) { return kNotAvailable; }
int32_t TESSERA_API GetBalance(TesseraHandle, int32_t, int32_t*) { return kNotAvailable; }
int32_t TESSERA_API GetMuCardInfo(TesseraHandle, char*, char*, char*, int32_t*) { return kNotAvailable; }
int32_t TESSERA_API MuCardSetCount(TesseraHandle, char*, int32_t) { return kNotAvailable; }
int32_t TESSERA_API GetSAMCardID(TesseraHandle, char*, char*) { return kNotAvailable; }
int32_t TESSERA_API DebitBalance_ED(TesseraHandle, int32_t, int32_t, unsigned char*) { return kNotAvailable; }
int32_t TESSERA_API CreditBalance_ED(TesseraHandle, int32_t, int32_t, unsigned char*) { return kNotAvailable; }
int32_t TESSERA_API GetBalance_ED(TesseraHandle, int32_t, int32_t*) { return kNotAvailable; }
int32_t TESSERA_API PersonFile_TestCard(TesseraHandle) { return kNotAvailable; }
int32_t TESSERA_API PersonFile_ConfigureCard(TesseraHandle) { return kNotAvailable; }
int32_t TESSERA_API CardAuthentication(TesseraHandle, int32_t, unsigned char*) { return kNotAvailable; }

}  // extern "C"
