// The DesAlgo library: the C entry points of cardcore/desalgo.h over the
// portable engine. Callers do not read the results; 0 means done, -1 means
// the arguments were refused and nothing was written.
#include "cardcore/desalgo.h"

#include "sim/desalgo/des_core.h"

extern "C" {

int DESALGO_API TrippleDES(unsigned char* input, unsigned char* key, unsigned char* output, int mode) {
    if (input == nullptr || key == nullptr || output == nullptr) return -1;
    if (mode == 1) {
        des::TripleEncrypt(key, input, output);
    } else if (mode == 0) {
        des::TripleDecrypt(key, input, output);
    } else {
        return -1;
    }
    return 0;
}

int DESALGO_API SingleDES(unsigned char* input, unsigned char* key, unsigned char* output, int mode) {
    if (input == nullptr || key == nullptr || output == nullptr) return -1;
    if (mode == 1) {
        des::EncryptBlock(key, input, output);
    } else if (mode == 0) {
        des::DecryptBlock(key, input, output);
    } else {
        return -1;
    }
    return 0;
}

int DESALGO_API GetMAC(unsigned char* mac, unsigned char* key, int keyKind, unsigned char* data, int length,
                       int ivFlag, unsigned char* iv) {
    if (mac == nullptr || key == nullptr || length < 0 || (data == nullptr && length > 0)) return -1;
    if (keyKind != 1 && keyKind != 2) return -1;
    const bool useIv = ivFlag == 1;
    if (useIv && iv == nullptr) return -1;
    des::Mac(key, keyKind == 2 ? 16 : 8, useIv ? iv : nullptr, data, static_cast<size_t>(length), mac);
    return 0;
}

}  // extern "C"
