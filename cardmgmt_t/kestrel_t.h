/* KestrelT's exports: a reduced card API over the second reader library,
 * trf32 (trf32.h), without Tessera and without a PSAM. It opens the reader,
 * beeps, chooses the application, and reads the card type, card ID, holder
 * name and user ID of the card in the field with plain SELECT and READ
 * BINARY commands. Callee-clean convention, 32-bit arguments, buffers that
 * belong to the caller and have the sizes given. There is no last-error
 * value: the result alone tells.
 *
 * KestrelT.dll imports trf32.dll. libKestrelT.so loads libtrf32.so on its
 * first call, from its own folder (its run path), LD_LIBRARY_PATH, the
 * program's folder or the system's; without it OpenReader, CloseReader and
 * DevBeep return -1 and the others 1.
 *
 * The names are Kestrel's too (kestrel.h), with other arguments: never
 * include both headers in one file nor link both libraries' exports into one
 * program. A program that needs both calls KestrelT's C++ functions
 * (cardmgmt_t/operations.h) instead of these exports. */
#pragma once

#include <stdint.h>

#include "platform/stdcall.h"

#define KESTRELT_API YKT_STDCALL

#ifdef __cplusplus
extern "C" {
#endif

/* trf32's reader handle, passed through unchanged. */
typedef intptr_t KestrelTHandle;

/* The read buffers: the requested bytes and the card's two status bytes. */
enum {
    KESTRELT_CARD_ID_BYTES = 20,     /* 18 bytes of EF06 from offset 2, 90 00 */
    KESTRELT_PERSON_NAME_BYTES = 32, /* 30 bytes of EF06 from offset 59 (GBK, zero-filled), 90 00 */
    KESTRELT_USER_ID_BYTES = 9       /* 7 bytes of the application's EF15 from offset 1, 90 00 */
};

/* dc_init (100, 0): the handle as trf32 returns it, negative on failure.
 * Both arguments are ignored. */
KestrelTHandle KESTRELT_API OpenReader(int32_t ignored1, int32_t ignored2);
/* dc_exit's and dc_beep's results, sign-extended. DevBeep takes a duration
 * of 0 to 65535 (dc_beep's 16 bits); any other gives 1 and no beep. */
int32_t KESTRELT_API CloseReader(KestrelTHandle handle);
int32_t KESTRELT_API DevBeep(KestrelTHandle handle, int32_t duration);
/* application 1 chooses ADF1, 2 ADF2: 0. Any other value: 1, the choice
 * stays. None is chosen when the library loads. */
int32_t KESTRELT_API SetAppNo(int32_t ignored, int32_t application);

/* 0 with *cardType 1 (the card has EF06) or 2 (any other card); 1 when the
 * card cannot be activated or does not answer, *cardType then 0. */
int32_t KESTRELT_API ReadCardType(KestrelTHandle handle, int32_t* cardType);

/* The reads: 0 when every command was answered with 90 00; the buffer then
 * holds the READ BINARY reply as delivered, data and status bytes, cut to
 * the buffer's size. 1 when the reader fails a command or the card answers
 * one with any other status word, and ReadUserID before a successful
 * SetAppNo (nothing is sent then); the buffer is left as it was. */
int32_t KESTRELT_API ReadCardID(KestrelTHandle handle, unsigned char* cardId20);
int32_t KESTRELT_API ReadPersonName(KestrelTHandle handle, unsigned char* name32);
int32_t KESTRELT_API ReadUserID(KestrelTHandle handle, unsigned char* userId9);

#ifdef __cplusplus
}
#endif
