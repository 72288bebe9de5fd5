/* The password gate: the stored form, the prompt and the change dialog. */
#include "passwd.h"

#include "cursclient.h"
#include "cursdialog.h"
#include "wins.h"

#include <crypt.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

/* The stored form from "Settings;Password" or from the change dialog; "" when none. */
std::string g_passwd;

/* Compares without stopping at the first difference, so the time taken tells nothing. */
bool same_text(const char *a, const char *b)
{
    size_t la = strlen(a), lb = strlen(b);
    // Starting from the length test is what makes "abc" differ from "abcd", since the loop covers
    // just the three characters they share.
    unsigned char diff = la != lb;
    for (size_t i = 0; i < la && i < lb; i++)
        diff |= (unsigned char)(a[i] ^ b[i]);
    return diff == 0;
}

/* crypt_r's work area is large (tens of kilobytes): it lives on the heap, zeroed. */
std::unique_ptr<crypt_data> work_area()
{
    return std::make_unique<crypt_data>();
}

// Both ends of the prompt come here: an answer runs the callback with the result, and the close
// that follows finds cb empty and does nothing. A prompt left unanswered is refused by that same
// close.
void run_continuation(PASSWD_checkpass_param *cp, BOOL pass_ok)
{
    /* Taken and cleared before the call, so no later close can run it a second time. */
    PASSWD_callback cb = cp->cb;
    void *param = cp->param;
    cp->cb = nullptr;
    if (cb)
        cb(pass_ok, param);
}

void PASSWD_dialog_verify(CURSDIALOG_dialog *, void *dlg_user, CURSDIALOG_widget *, void *,
                          const char *text, CURSDIALOG_entry_action *act)
{
    // The prompt closes after a wrong password too; there is no second try within one command.
    act->close_dialog = TRUE;
    run_continuation(static_cast<PASSWD_checkpass_param *>(dlg_user),
                     PASSWD_verify(g_passwd.c_str(), text));
}

void PASSWD_dialog_closed(CURSDIALOG_dialog *, void *dlg_user)
{
    run_continuation(static_cast<PASSWD_checkpass_param *>(dlg_user), FALSE);
}

// Changes the value in memory; it reaches g_conf through PASSWD_save_config. An empty text removes
// the password, and a failed hash keeps the old one.
void set_password(const char *text)
{
    if (!*text) {
        g_passwd.clear();
        return;
    }
    char stored[PASSWD_STORED_SIZE];
    if (!PASSWD_hash(text, stored, sizeof stored)) {
        fprintf(stderr, "%sThe password could not be hashed; it stays as it was\n",
                g_dbg_msg_title);
        return;
    }
    g_passwd = stored;
}

void change_ok(CURSDIALOG_dialog *, void *, CURSDIALOG_widget *, void *wd_user,
               CURSDIALOG_button_action *act)
{
    act->close_dialog = TRUE;
    // The button's data is the entry's pointer, not the entry, hence the double indirection.
    CURSDIALOG_widget *entry = *static_cast<CURSDIALOG_widget **>(wd_user);
    char text[PASSWD_MAX_LEN + 1];
    CURSDIALOG_getvalue(entry, text, sizeof text);
    set_password(text);
    // A plain memset of a buffer that is not read again could be optimized away, leaving the
    // password on the stack.
    explicit_bzero(text, sizeof text);
}

} // namespace

BOOL PASSWD_is_hashed(const char *stored)
{
    // The '$' test keeps a plain password such as "hello" from being taken for a traditional DES
    // hash, which has no marker.
    return stored && stored[0] == '$' && crypt_checksalt(stored) == CRYPT_SALT_OK;
}

BOOL PASSWD_hash(const char *password, char *out, size_t size)
{
    if (size)
        out[0] = 0;
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    // The null prefix and zero count select the library's default scheme and cost, and the null
    // random bytes make it fetch its own, so the same password hashes differently each time.
    if (!password || !crypt_gensalt_rn(nullptr, 0, nullptr, 0, setting, sizeof setting))
        return FALSE;
    auto work = work_area();
    const char *hash = crypt_r(password, setting, work.get());
    // crypt_r may report failure with a string beginning with '*' instead of a null pointer. The
    // length test leaves room for the final zero that strcpy writes.
    if (!hash || hash[0] != '$' || strlen(hash) >= size)
        return FALSE;
    strcpy(out, hash);
    return TRUE;
}

BOOL PASSWD_verify(const char *stored, const char *text)
{
    if (!stored || !text)
        return FALSE;
    if (!PASSWD_is_hashed(stored))
        return same_text(stored, text);
    auto work = work_area();
    // The stored hash serves as the setting: crypt_r takes scheme, cost and salt from its front,
    // so the right password reproduces the whole string.
    const char *hash = crypt_r(text, stored, work.get());
    return hash && same_text(hash, stored);
}

BOOL PASSWD_init(void)
{
    g_passwd.clear();
    const char *value = CONF_lookup(g_conf, "Settings;Password");
    if (!value || !*value)
        return TRUE;
    g_passwd = value;
    // The prompt accepts at most 63 characters, so a longer plain value could not be matched; one
    // of 70 is opened by its first 63. Hashes may be longer and must stay whole.
    if (!PASSWD_is_hashed(value) && g_passwd.size() > PASSWD_MAX_LEN)
        g_passwd.resize(PASSWD_MAX_LEN);
    return TRUE;
}

void PASSWD_cleanup(void)
{
}

void PASSWD_save_config(void)
{
    // The copy keeps the text independent of g_passwd, which set_password replaces.
    if (!g_passwd.empty() && !PASSWD_is_hashed(g_passwd.c_str()))
        set_password(std::string(g_passwd).c_str());
    CONF_set(g_conf, "Settings;Password", g_passwd.c_str());
}

// The callback may run before this returns or much later, so param must stay valid until then and
// callers must put what follows into the callback.
void PASSWD_checkpass(PASSWD_callback cb, void *param)
{
    if (!cb)
        return;
    if (g_passwd.empty()) {
        cb(TRUE, param);
        return;
    }
    PASSWD_checkpass_param cp = {cb, param};
    CURSDIALOG_dialog *dlg = CURSDIALOG_create(WINS_ATTR_TEXT, WINS_ATTR_FOCUS,
                                               "Enter password", 2 * COLS / 3, &cp, sizeof cp,
                                               PASSWD_dialog_closed, nullptr);
    if (!dlg) {
        cb(FALSE, param);
        return;
    }
    CURSDIALOG_widget *entry =
        CURSDIALOG_add_entry(dlg, 1, 1, 0, CURSDIALOG_STYLE_HIDDEN, 0, "", "", PASSWD_MAX_LEN,
                             PASSWD_dialog_verify, nullptr, 0, 0);
    if (!entry || !CURSDIALOG_force_entry_input(dlg, entry))
        CURSDIALOG_close(dlg); /* the close callback refuses the command */
}

// Does not ask for the current password; the client options menu calls it from behind
// PASSWD_checkpass.
void PASSWD_display_change_dialog(void)
{
    CURSDIALOG_dialog *dlg = CURSDIALOG_create(WINS_ATTR_TEXT, WINS_ATTR_FOCUS, "Set password",
                                               2 * COLS / 3, nullptr, 0, nullptr, nullptr);
    if (!dlg)
        return;
    // The entry has no callback of its own: typed text counts when OK reads it, and Cancel leaves
    // the password unchanged.
    CURSDIALOG_widget *entry =
        CURSDIALOG_add_entry(dlg, 1, 1, 0, CURSDIALOG_STYLE_HIDDEN, 0, "Password: ", "",
                             PASSWD_MAX_LEN, nullptr, nullptr, 0, 0);
    if (!entry) {
        CURSDIALOG_close(dlg);
        return;
    }
    CURSDIALOG_add_button(dlg, 1, 2, COLS / 3, CURSDIALOG_STYLE_ACTION, 0, "OK", change_ok,
                          &entry, sizeof entry, 0);
    CURSDIALOG_add_button(dlg, COLS / 3 + 1, 2, COLS / 3, CURSDIALOG_STYLE_ACTION, 0, "Cancel",
                          CURSDIALOG_DEFAULT_button_close, nullptr, 0, 0);
}
