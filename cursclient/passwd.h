/* PASSWD: the operator password that gates every command which changes the station. It is
 * kept only as a salted one-way hash (libcrypt, with the scheme's marker, salt and digest);
 * a value without a marker is a plain password from an older file, accepted as it stands
 * and stored hashed at the next save. While no password is set the gate opens at once. */
#ifndef KIV2_CURSCLIENT_PASSWD_H
#define KIV2_CURSCLIENT_PASSWD_H

#include "consts.h"

#include <cstddef>

/* Longest password, in characters. */
#define PASSWD_MAX_LEN 63

/* The continuation of a gated command: called exactly once, with whether the gate passed. */
typedef void (*PASSWD_callback)(BOOL pass_ok, void *param);

/* What the password prompt carries as its dialog data. */
typedef struct PASSWD_checkpass_param {
    PASSWD_callback cb;
    void *param;
} PASSWD_checkpass_param;

/* Takes "Settings;Password" from the console's tree. */
BOOL PASSWD_init(void);
void PASSWD_cleanup(void);
/* Puts the stored (hashed) form into "Settings;Password"; empty when no password is set. */
void PASSWD_save_config(void);
/* The gate: cb(TRUE, param) at once when no password is set; otherwise the prompt opens and
 * cb follows once the operator has answered or left it. Nothing happens for a NULL cb. */
void PASSWD_checkpass(PASSWD_callback cb, void *param);
/* The dialog that sets a new password (an empty one removes it). */
void PASSWD_display_change_dialog(void);

/* ---- The stored form ---- */
/* TRUE when `stored` is a hash of a scheme the library knows (it begins with '$'). */
BOOL PASSWD_is_hashed(const char *stored);
/* The stored form of `password` with a fresh salt; FALSE (and `out` empty) when the
 * library cannot hash. `out` holds at least PASSWD_STORED_SIZE bytes. */
#define PASSWD_STORED_SIZE 384
BOOL PASSWD_hash(const char *password, char *out, size_t size);
/* TRUE when `text` opens the gate of `stored`: its hash with the stored salt equals the
 * stored digest, or, for a plain stored value, the texts are equal. */
BOOL PASSWD_verify(const char *stored, const char *text);

#endif
