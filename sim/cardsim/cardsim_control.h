/* Control of the simulated reader behind the dcrf32 library, for tests and
 * tools. Exported by the same library as the dc_* functions, with the C
 * calling convention. The trf32 stand-in is a second face of the same reader
 * and loads dcrf32: these functions control what it sees too. Slot numbers: CARDSIM_FIELD (1) is the contactless
 * card, any other number a contact slot code as dc_setcpu takes it. Every
 * call returns at once; nothing here sleeps. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#define CARDSIM_FIELD 1
/* Buffers given to cardsim_apdu_entry hold at least this many bytes. */
#define CARDSIM_MAX_APDU 300

/* The standard set-up: type 1 user card in the field, PSAM in slot 13,
 * key-loading SAM in slot 14; no open handles, scripts, failures or logs. */
void cardsim_reset_world(void);
/* A fresh standard user card in the field: 1 = card type 1, 2 = blank card
 * of type 2 (SELECT answers 69 85), 3 = type 2 with an MF but no EF06,
 * 4 = a second type 1 card (identity "20000002"). 0, or -1 for another kind. */
int cardsim_use_user_card(int kind);
/* A fresh multi-use card (see sim/cardsim/world.h) in a contact slot, in
 * place of what is there. 0, or -1 for the field or a slot code outside
 * 0..255. */
int cardsim_insert_multi_use_card(int slot);
/* The balance of a purse of the card at `slot` without sending it a
 * command: `dfPath` the DF holding the value file ("3F00/DF03"), `purse` 2
 * for the electronic purse, 1 for the electronic deposit. 0, or -1 when
 * there is no such card, DF or purse, or `balance` is null. */
int cardsim_purse_balance(int slot, const char* dfPath, int purse, long* balance);
/* Cards from a state file or text (format in sim/cardsim/state_file.h).
 * 0; -1 when the file cannot be read; else the number of the first bad line
 * (nothing changes then). */
int cardsim_load_state(const char* path);
int cardsim_load_state_text(const char* text);
/* The card leaves its slot (it stops answering) or comes back (it waits for
 * activation). 0, or -1 when there is no card there. */
int cardsim_remove_card(int slot);
int cardsim_insert_card(int slot);
/* The next call of the named dc_* function returns `result` and does
 * nothing else (for dc_init `result` is the handle it returns), through
 * whichever library makes it; trf32's dc_card_prohex is named too. Queues.
 * 0, or -1 for an unknown name or a result of 0. */
int cardsim_fail_next(const char* function, int result);
/* The next APDU to that slot is answered with these bytes (data and SW1
 * SW2, or fewer bytes to play a broken card) instead of by the card.
 * Queues. 0, or -1 for more than CARDSIM_MAX_APDU bytes. */
int cardsim_script_reply(int slot, const unsigned char* bytes, int length);
/* Replies of the card with more than `above` data bytes come as 61 xx and
 * wait for GET RESPONSE; -1 sends every reply directly. 0, or -1 without a
 * card. */
int cardsim_set_chaining(int slot, int above);

/* Every APDU that reached a card since the last clear, oldest first. */
int cardsim_apdu_count(void);
/* Copies entry `index`; returns its slot, or -1 when there is none. Null
 * pointers skip a part. */
int cardsim_apdu_entry(int index, unsigned char* command, int* commandLength, unsigned char* reply,
                       int* replyLength);
/* How often a dc_* function was called since the last clear (null: all). */
int cardsim_call_count(const char* function);
/* The calls as lines "name result"; writes at most capacity - 1 characters
 * and a zero, returns the full length. */
int cardsim_call_log(char* text, int capacity);
/* The APDU log as text lines, PINs hidden; same conventions. */
int cardsim_trace(char* text, int capacity);
int cardsim_beep_count(void);
/* The port of the last dc_init call (since the world was reset), or -1. */
int cardsim_last_init_port(void);
/* The baud (second argument) of the last dc_init call, or -1. */
long cardsim_last_init_baud(void);
/* The last two arguments (t, f) of the last dc_pro_commandlink call, from
 * either library. 0, or -1 before any such call. */
int cardsim_last_link_parameters(int* t, int* f);
/* Duration of beep `index`, or -1. */
int cardsim_beep_duration(int index);
void cardsim_clear_logs(void);

#ifdef __cplusplus
}
#endif
