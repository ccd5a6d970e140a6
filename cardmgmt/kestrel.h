/* Kestrel's exports: card management over Tessera and the reader library,
 * called with the platform's callee-clean convention. Unless a function
 * says otherwise it returns 0 for success and 1 for failure, and on a
 * failure Kestrel itself detected it leaves a code in the calling thread's
 * last-error value (on Windows read with GetLastError; natively through
 * platform/last_error.h, in the process that links the library's core).
 * Buffers belong to the caller and have the sizes given. */
#pragma once

#include <stdint.h>

#include "platform/stdcall.h"

#define KESTREL_API YKT_STDCALL

#ifdef __cplusplus
extern "C" {
#endif

/* Tessera's reader handle, passed through unchanged. */
typedef intptr_t KestrelHandle;

/* Last-error codes Kestrel sets itself; a card or SAM status word
 * (SW1 x 256 + SW2) is left as it is. */
enum {
    KESTREL_READER_DISABLED = 5121,
    KESTREL_BAD_CHANNEL = 5122,
    KESTREL_BAD_APPLICATION = 5123,
    KESTREL_BAD_SPARE_KIND = 5125,
    KESTREL_ACCESS_NEVER = 5126,
    KESTREL_WRONG_CARD_CLASS = 5128,
    KESTREL_PSAM_FAILED = 5129,
    KESTREL_CARD_FAILED = 5130,
    KESTREL_BAD_SETTING = 5131, /* a PIN setting is malformed; nothing was sent */
    /* a number the command or the reader library cannot carry (a command
     * length, a beep duration, an amount), or a missing command or response
     * buffer; nothing was sent */
    KESTREL_BAD_ARGUMENT = 5132,
    /* InitKey / ConfigureCardInitKey on a card being issued: its keys are
     * installed for the card identity and its basic information is not
     * written yet. Initial keys would replace the keys its records are
     * written with; no key was written. */
    KESTREL_KEYS_INSTALLED = 5133,
    KESTREL_EXCHANGE_FAILED = 13697,
    KESTREL_RESET_FAILED = 41989,
    KESTREL_CONFIG_CARD_FAILED = 41990,
    KESTREL_REQUEST_FAILED = 41991,
    KESTREL_ATTRIB_FAILED = 41992,
    KESTREL_SETCPU_FAILED = 41993,
    KESTREL_CPURESET_FAILED = 41994
};

/* The caller's buffers, in bytes. Kestrel reads or writes exactly this
 * many (RunAPDU: up to this many). */
enum {
    KESTREL_BARBACK_ID_BYTES = 3,       /* OpenReader (read), ReadBarbackID (written) */
    KESTREL_USER_ID_BYTES = 7,          /* SetUserID, CardPowerOn (both), ReadUserID */
    KESTREL_CONFIGURE_CARD_ID_BYTES = 7, /* SetConfigureCardID, ReadConfigureCardID, WriteConfigureCardID */
    KESTREL_COMMAND_MAX_BYTES = 261,    /* RunAPDU's command: one short APDU */
    KESTREL_RESPONSE_BYTES = 258,       /* RunAPDU's response: 256 data bytes, SW1 SW2 */
    KESTREL_BASIC_INFO_BYTES = 72,
    KESTREL_OWNER_INFO_BYTES = 224,
    KESTREL_OWNER_BASIC_INFO_BYTES = 121,
    KESTREL_CARD_ID_BYTES = 18,
    KESTREL_PHOTO_BYTES = 5120,
    KESTREL_SPARE_INFO_BYTES = 64,
    KESTREL_TRADE_RECORD_BYTES = 23,
    /* ReadConfigureInfo's list and WriteConfigureInfo's mode-2 record: the
     * 2-byte count L and 4 L + L / 50 + 1 bytes of list, at most L = 1016 */
    KESTREL_CONFIGURE_LIST_MAX_BYTES = 4087
};

/* Reader and card session. */
/* barbackId3: 3 bytes read, the barback ID CardPowerOn expects; null keeps
 * the one set before. Returns the reader handle, or 0 with a code. */
KestrelHandle KESTREL_API OpenReader(int32_t ignored, int32_t readerEnabled, unsigned char* barbackId3,
                                     int32_t activateCard);
int32_t KESTREL_API CloseReader(KestrelHandle handle);
int32_t KESTREL_API CardPowerOn_NoCheck(KestrelHandle handle);
/* duration 0 to 65535 (dc_beep takes 16 bits): the reader library's
 * result, sign-extended. Any other duration: 1 with KESTREL_BAD_ARGUMENT,
 * and no beep. */
int32_t KESTREL_API DevBeep(KestrelHandle handle, int32_t duration);
/* cardType: one int32_t written. Tessera's GetCardType result as it comes. */
int32_t KESTREL_API ReadCardType(KestrelHandle handle, int32_t* cardType);
/* channel 1 the card, 13 and 14 the SAM slots. command: commandLength
 * bytes, 1 to 261 (one short APDU); any other length, or a null command
 * or response, is refused with KESTREL_BAD_ARGUMENT and nothing is sent.
 * response: 258 bytes (KESTREL_RESPONSE_BYTES), receives the reply with
 * SW1 SW2; *responseLength (one int32_t, may be null) counts both. 0 when
 * the final status word is 90 00. */
int32_t KESTREL_API RunAPDU(KestrelHandle handle, int32_t channel, unsigned char* command, int32_t commandLength,
                            unsigned char* response, int32_t* responseLength);
int32_t KESTREL_API SetAppNo(int32_t ignored, int32_t application);

/* Card recognition: cardUserId7 and appUserId7 receive 7 bytes each,
 * cardState one byte (1-9). */
int32_t KESTREL_API CardPowerOn(KestrelHandle handle, unsigned char* cardUserId7, unsigned char* appUserId7,
                                unsigned char* cardState);

/* User card issuing, in this order: SetUserID, EraseCard, BasedFile,
 * InstallKey for 0xADF1, 0xADF2 and 0xDF03, then the records. InitKey is no
 * step of issuing: it writes the initial keys back over installed ones
 * (a used card back to its transport keys) and refuses a card being issued
 * with KESTREL_KEYS_INSTALLED. userId7: 7 bytes read; null changes nothing. */
int32_t KESTREL_API SetUserID(int32_t ignored, unsigned char* userId7);
int32_t KESTREL_API EraseCard(KestrelHandle handle);
int32_t KESTREL_API BasedFile(KestrelHandle handle);
int32_t KESTREL_API InstallKey(KestrelHandle handle, int32_t applicationFid);
int32_t KESTREL_API InitKey(KestrelHandle handle, int32_t applicationFid);
int32_t KESTREL_API TestCardBasedFile(KestrelHandle handle);

/* Cardholder records: each buffer has the size its name gives (the
 * KESTREL_..._BYTES values above); a read fills all of it, a write sends
 * all of it. ReadBasicInfo and ReadOwnerInfo leave the buffer as it was
 * when the read fails, and zero it for a record of another card class
 * (KESTREL_WRONG_CARD_CLASS); WriteBasicInfo and WriteOwnerInfo set the
 * record's first byte to '1' in the caller's buffer too. */
int32_t KESTREL_API ReadBasicInfo(KestrelHandle handle, unsigned char* record72);
int32_t KESTREL_API WriteBasicInfo(KestrelHandle handle, unsigned char* record72);
int32_t KESTREL_API ReadOwnerInfo(KestrelHandle handle, unsigned char* record224);
int32_t KESTREL_API WriteOwnerInfo(KestrelHandle handle, unsigned char* record224);
int32_t KESTREL_API ReadUserID(KestrelHandle handle, unsigned char* userId7);
int32_t KESTREL_API ReadBarbackID(KestrelHandle handle, unsigned char* barbackId3);
int32_t KESTREL_API ReadOwnerBasicInfo(KestrelHandle handle, unsigned char* record121);
int32_t KESTREL_API ReadCardID(KestrelHandle handle, unsigned char* cardId18);
int32_t KESTREL_API ReadPhotoInfo(KestrelHandle handle, unsigned char* photo5120);
int32_t KESTREL_API WritePhotoInfo(KestrelHandle handle, unsigned char* photo5120);
/* kind 1, 2 or 3 */
int32_t KESTREL_API ReadSpareInfo(KestrelHandle handle, unsigned char* record64, int32_t kind);
int32_t KESTREL_API WriteSpareInfo(KestrelHandle handle, unsigned char* record64, int32_t kind);
/* recordNumber 0..255 (READ RECORD's P1); any other: 1 with
 * KESTREL_BAD_ARGUMENT, nothing sent. */
int32_t KESTREL_API ReadTradeInfo(KestrelHandle handle, unsigned char* record23, int32_t recordNumber);

/* Account balance of the application chosen with SetAppNo; balance: one
 * int32_t written. */
int32_t KESTREL_API ReadAccntBalance(KestrelHandle handle, int32_t* balance);
int32_t KESTREL_API ReadAccntBalance_ED(KestrelHandle handle, int32_t* balance);
/* amount >= 0: a credit; < 0: a debit of its magnitude. INT32_MIN has no
 * magnitude: 1 with KESTREL_BAD_ARGUMENT, nothing sent. */
int32_t KESTREL_API UpdateAccntBalance(KestrelHandle handle, int32_t amount);
int32_t KESTREL_API UpdateAccntBalance_ED(KestrelHandle handle, int32_t amount);

/* Configuration cards; kind 11 is the configuration card. cardId7: 7 bytes
 * (read by SetConfigureCardID and WriteConfigureCardID, written by
 * ReadConfigureCardID); kind and mode: one int32_t each. Issuing:
 * SetConfigureCardID (kind 11), ConfigureCardErase, ConfigureCardBasedFile
 * (11), ConfigureCardInstallKey for 0xADF1 and 0xDF03, WriteConfigureCardID,
 * WriteConfigureInfo; ConfigureCardInitKey is InitKey's twin. */
int32_t KESTREL_API SetConfigureCardID(int32_t ignored, unsigned char* cardId7, int32_t kind);
int32_t KESTREL_API ConfigureCardErase(KestrelHandle handle);
int32_t KESTREL_API ConfigureCardBasedFile(KestrelHandle handle, int32_t kind);
int32_t KESTREL_API ConfigureCardInstallKey(KestrelHandle handle, int32_t applicationFid);
int32_t KESTREL_API ConfigureCardInitKey(KestrelHandle handle, int32_t applicationFid);
int32_t KESTREL_API ReadConfigureCardID(KestrelHandle handle, unsigned char* cardId7, int32_t* kind);
int32_t KESTREL_API WriteConfigureCardID(KestrelHandle handle, unsigned char* cardId7, int32_t kind);
/* list (mode 2): the 2-byte count L, big-endian, then the list, 4 L + L / 50
 * + 1 bytes; room for KESTREL_CONFIGURE_LIST_MAX_BYTES covers every card. */
int32_t KESTREL_API ReadConfigureInfo(KestrelHandle handle, unsigned char* list, int32_t* kind, int32_t* mode);
/* record, mode 0 or 1: 1 byte; mode 2: the 2-byte count L and the list,
 * 4 L + L / 50 + 1 bytes (at most KESTREL_CONFIGURE_LIST_MAX_BYTES in all).
 * The mode byte goes to the card last, from the record's first byte: a
 * record written holds the mode character '0', '1' or '2' there afterwards. */
int32_t KESTREL_API WriteConfigureInfo(KestrelHandle handle, unsigned char* record, int32_t kind, int32_t mode);

#ifdef __cplusplus
}
#endif
