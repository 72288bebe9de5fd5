/* The root menu: its entries in shortcut order, the menu dialog, the console's own entries
 * (save, disk operations, client options, quit) and the settings they change. */
#include "mainmenu.h"

#include "cursclient.h"
#include "cursdialog.h"
#include "kivmsg.h"
#include "ll.h"
#include "passwd.h"
#include "wins.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>

// Keeps the root menu as one list ordered by shortcut and runs its callbacks from two sides:
// MAINMENU_keypress matches a key against the shortcuts, and MAINMENU_show_menu turns the list
// into a dialog whose buttons lead back to the entries by uid. The console's own entries open
// further dialogs, queue log messages on g_lnk or change the two settings below. MAINMENU_init
// empties the list and reads g_conf, so it must run once the configuration is there and before
// anything else adds entries. A changed setting acts at once but reaches g_conf through
// MAINMENU_save_config.
double g_errordisp_show_time = 2.0;
BOOL g_conf_enable_color = TRUE;

namespace {

LL_TYPE g_mainmenu_entrys;
DWORD g_mainmenu_uid_last = 0;

MAINMENU_entry *of(LL_NODE *node)
{
    return static_cast<MAINMENU_entry *>(node->data);
}

MAINMENU_entry *entry_by_uid(DWORD uid)
{
    for (LL_NODE *n = g_mainmenu_entrys.head; n; n = n->next)
        if (of(n)->uid == uid)
            return of(n);
    return nullptr;
}

bool is_bottom(char sc)
{
    // Where char is signed, (char)255 is -1 and would not equal 255 without the cast.
    return (unsigned char)sc == 255;
}

/* The node the new entry goes before: none (the tail) when nothing sorts after it. */
LL_NODE *insertion_point(char sc)
{
    // A new top entry goes before the older ones, so top entries show in the reverse of the order
    // they were added.
    if (sc == MAINMENU_SC_TOP)
        return g_mainmenu_entrys.head;
    if (is_bottom(sc))
        return nullptr;
    LL_NODE *n = g_mainmenu_entrys.head;
    while (n && of(n)->sc_char == MAINMENU_SC_TOP)
        n = n->next;
    for (; n; n = n->next) {
        char other = of(n)->sc_char;
        // Bottom entries need their own test, because 255 is -1 as a signed char and would sort
        // before the letters. With A, B and C present, a new B stops at the old B and lands before
        // it.
        if (is_bottom(other) || (other != 0 && (signed char)other >= (signed char)sc))
            return n;
    }
    return nullptr;
}

struct Choice {
    int c;
    bool chosen;
};

BOOL run_if_shortcut(void *data, void *param)
{
    const MAINMENU_entry *e = static_cast<MAINMENU_entry *>(data);
    Choice *choice = static_cast<Choice *>(param);
    unsigned char sc = (unsigned char)e->sc_char;
    // 0 is no graphic character, so a top entry cannot be run by a key. Nothing reads the entry
    // after its callback, which may delete it.
    if (isgraph(sc) && sc == choice->c) {
        choice->chosen = true;
        if (e->cb)
            e->cb(e->user_ptr);
    }
    return TRUE;
}

/* Runs every entry whose shortcut is `c`; TRUE when there was one. The list's own walk
 * stays safe while callbacks add or delete entries. */
bool choose(int c)
{
    Choice choice = {c, false};
    LL_transverse_forwards(&g_mainmenu_entrys, run_if_shortcut, &choice);
    return choice.chosen;
}

bool choose_either_case(int c)
{
    // The exact case wins: with entries a and A, ALT-a runs a alone; A gets its turn when there is
    // no a. The bound of 128 keeps the case change to ASCII.
    if (choose(c))
        return true;
    if (c < 128 && isupper(c))
        return choose(tolower(c));
    if (c < 128 && islower(c))
        return choose(toupper(c));
    return false;
}

void menu_button(CURSDIALOG_dialog *, void *, CURSDIALOG_widget *, void *wd_user,
                 CURSDIALOG_button_action *act)
{
    act->close_dialog = TRUE;
    // Looked up by uid because the entry may have been deleted while the menu was open; the button
    // then just closes the menu.
    MAINMENU_entry *e = entry_by_uid(*static_cast<DWORD *>(wd_user));
    if (e && e->cb)
        e->cb(e->user_ptr);
}

CURSDIALOG_dialog *console_dialog(const char *title, int width = 0)
{
    return CURSDIALOG_create(WINS_ATTR_TEXT, WINS_ATTR_FOCUS, title, width, nullptr, 0,
                             nullptr, nullptr);
}

/* ---- Disk operations ---- */

void flush_buffers(CURSDIALOG_dialog *, void *, CURSDIALOG_widget *, void *,
                   CURSDIALOG_button_action *act)
{
    act->close_dialog = TRUE;
    KIVMSG_queue_message(&g_lnk, MSG_LOG_FLUSH, 1, nullptr, nullptr, 0, nullptr);
}

void switch_files_passed(BOOL pass_ok, void *)
{
    if (!pass_ok)
        return;
    // The time is taken after the password was accepted, so waiting at the prompt does not age it.
    // Fractions are dropped (1000.7 becomes 1000), and nothing is queued when the conversion
    // fails.
    NET_LOG_SwitchFiles sf = {};
    if (!NETDS_put_time32((int64_t)std::floor(UTIL_ftime()), &sf.switchtime))
        return;
    KIVMSG_queue_message(&g_lnk, MSG_LOG_SWITCHFILES, 1, nullptr, &sf, sizeof sf,
                         "NET_LOG_SwitchFiles");
}

void start_new_files(CURSDIALOG_dialog *, void *, CURSDIALOG_widget *, void *,
                     CURSDIALOG_button_action *act)
{
    act->close_dialog = TRUE;
    // This may return before the operator has answered; the message is queued by
    // switch_files_passed, not here.
    PASSWD_checkpass(switch_files_passed, nullptr);
}

void disk_operations(void *)
{
    CURSDIALOG_dialog *dlg = console_dialog("Disk operations");
    if (!dlg)
        return;
    CURSDIALOG_add_button(dlg, 1, 1, 0, 2, 0, "Flush buffers", flush_buffers, nullptr, 0, 0);
    CURSDIALOG_add_button(dlg, 1, 2, 0, 2, 0, "Start new files", start_new_files, nullptr, 0,
                          0);
    CURSDIALOG_add_button(dlg, 1, 3, 0, 3, 0, "Cancel", CURSDIALOG_DEFAULT_button_close,
                          nullptr, 0, 0);
}

/* ---- Client options ---- */

const char *color_label()
{
    return g_conf_enable_color ? "[*] Enable colors" : "[ ] Enable colors";
}

void error_time_set(CURSDIALOG_dialog *, void *, CURSDIALOG_widget *, void *,
                    const char *text, CURSDIALOG_entry_action *)
{
    g_errordisp_show_time = UTIL_atofv(text);
}

void toggle_colors(CURSDIALOG_dialog *, void *, CURSDIALOG_widget *wd, void *,
                   CURSDIALOG_button_action *)
{
    g_conf_enable_color = !g_conf_enable_color;
    // The label carries the check mark itself, so it must be set again after each toggle.
    CURSDIALOG_setlabel(wd, color_label());
    WINS_setcolors(g_conf_enable_color);
}

void change_password_passed(BOOL pass_ok, void *)
{
    if (pass_ok)
        PASSWD_display_change_dialog();
}

void set_password_pressed(CURSDIALOG_dialog *, void *, CURSDIALOG_widget *, void *,
                          CURSDIALOG_button_action *)
{
    PASSWD_checkpass(change_password_passed, nullptr);
}

void client_options(void *)
{
    CURSDIALOG_dialog *dlg = console_dialog("Client options");
    if (!dlg)
        return;
    CURSDIALOG_DEFAULT_entry_numeric_param num = {0.0, 1e16, "%.1f", error_time_set};
    // 1e16, the larger number in num, prints as 19 characters and fits both this buffer and the
    // entry's 20.
    char current[32];
    snprintf(current, sizeof current, "%.1f", g_errordisp_show_time);
    CURSDIALOG_add_entry(dlg, 1, 1, 30, 2, 0, "Error display time: ", current, 20,
                         CURSDIALOG_DEFAULT_entry_numeric, &num, sizeof num, 0);
    CURSDIALOG_add_button(dlg, 1, 2, 0, 2, 0, color_label(), toggle_colors, nullptr, 0, 0);
    CURSDIALOG_add_button(dlg, 1, 4, 0, 2, 0, "Set Password", set_password_pressed, nullptr, 0,
                          0);
    CURSDIALOG_add_button(dlg, 1, 5, 0, 3, 0, "Close", CURSDIALOG_DEFAULT_button_close,
                          nullptr, 0, 0);
}

void save_configuration(void *)
{
    save_conf_file();
}

void quit(void *)
{
    // Quitting takes the same path as an interrupt from the terminal, so there is one way out of
    // the console to maintain.
    raise(SIGINT);
}

} // namespace

BOOL MAINMENU_init(void)
{
    LL_clear(&g_mainmenu_entrys);
    g_mainmenu_uid_last = 0;
    const char *t = CONF_lookup(g_conf, "Settings;ErrorDisplayTime");
    // Without a configured value the time falls back to 2 seconds, as colours below fall back to
    // on.
    g_errordisp_show_time = t ? UTIL_atofv(t) : 2.0;
    g_conf_enable_color = CONF_bool(CONF_lookup(g_conf, "Settings;EnableColor"), TRUE);
    // Each top entry is put before the last, so the menu shows Client options, Disk operations,
    // Save configuration.
    MAINMENU_addentry(MAINMENU_SC_TOP, "Save configuration", save_configuration, nullptr);
    MAINMENU_addentry(MAINMENU_SC_TOP, "Disk operations", disk_operations, nullptr);
    MAINMENU_addentry(MAINMENU_SC_TOP, "Client options", client_options, nullptr);
    MAINMENU_addentry(MAINMENU_SC_BOTTOM, "Quit", quit, nullptr);
    return TRUE;
}

void MAINMENU_cleanup(void)
{
    LL_clear(&g_mainmenu_entrys);
}

MAINMENU_entry *MAINMENU_addentry(char sc_char, const char *name,
                                  MAINMENU_selected_callback cb, void *user_ptr)
{
    MAINMENU_entry e = {};
    e.sc_char = sc_char;
    if (!name)
        name = "";
    // Letters and digits are shown before the name ("h Help"); others get two blanks, which keeps
    // the names aligned. A shortcut such as '!' still works by key though the label does not show
    // it.
    if (isalnum((unsigned char)sc_char))
        snprintf(e.name, sizeof e.name, "%c %s", sc_char, name);
    else
        snprintf(e.name, sizeof e.name, "  %s", name);
    e.user_ptr = user_ptr;
    e.cb = cb;
    e.uid = g_mainmenu_uid_last++;
    LL_NODE *n = LL_insert_before(&g_mainmenu_entrys, insertion_point(sc_char), &e, sizeof e);
    return n ? of(n) : nullptr;
}

void MAINMENU_deleteentry(MAINMENU_entry *mme)
{
    if (!mme)
        return;
    DWORD uid = mme->uid;
    for (LL_NODE *n = g_mainmenu_entrys.head; n; n = n->next)
        if (of(n)->uid == uid) {
            // The node is gone after this call, so the walk must end here.
            LL_delete_specfic(&g_mainmenu_entrys, n);
            return;
        }
}

void MAINMENU_default_focus_window(void *p)
{
    if (p)
        WINS_focus_window(static_cast<WINS_window *>(p));
}

BOOL MAINMENU_keypress(int key)
{
    if (key >= CURSKEYS_ALT(0) && key < CURSKEYS_ALT(0xff))
        return choose_either_case(key - CURSKEYS_ALT(0)) ? TRUE : FALSE;
    // Meta arrives as the character with its high bit set: 225 & 0x7f is 97, the letter a.
    if (key >= 128 && key <= 254)
        return choose_either_case(key & 0x7f) ? TRUE : FALSE;
    // WINS_init calls nonl(), so the Enter key arrives as 13 and is not turned into 10.
    if (key == 13 || key == 10 || key == 27 || key == KEY_ENTER) {
        MAINMENU_show_menu();
        return TRUE;
    }
    return FALSE;
}

// Nothing to do in a redraw pass: an open menu is an ordinary dialog and belongs to
// CURSDIALOG_update.
void MAINMENU_update(void)
{
}

void MAINMENU_save_config(void)
{
    char buf[64];
    // One decimal is kept, so 2.26 is saved as 2.3.
    snprintf(buf, sizeof buf, "%.1f", g_errordisp_show_time);
    CONF_set(g_conf, "Settings;ErrorDisplayTime", buf);
    CONF_set(g_conf, "Settings;EnableColor", g_conf_enable_color ? "TRUE" : "FALSE");
}

/* Halving the rows adds columns; the width test counts the columns the layout really uses
 * (a column for every rows-per-column labels), so the menu never grows past the screen's
 * right edge while halving. */
int MAINMENU_rows_per_column(int n, int w, int lines, int cols)
{
    if (n <= 0)
        return 1;
    // With 0 lines the halving below would run down to 0 rows and the column count would divide by
    // zero.
    if (lines < 2)
        lines = 2;
    double rows = n;
    while (rows > 0.8 * lines)
        rows /= 2;
    auto used_columns = [&] {
        int per = int(std::ceil(rows));
        // Rounded up from the whole rows: 9 labels on 4 lines halve to 2.25 rows, which makes 3
        // per column and 3 columns, not the 4 that two halvings suggest.
        return (n + per - 1) / per;
    };
    // Doubling ends at one column at the latest. For 30 labels on 24 lines and 80 columns, the
    // rows halve to 15 in 2 columns; width 20 keeps that (40 < 80), width 45 (90) goes back to 30
    // in one column.
    while (used_columns() > 1 && w * used_columns() >= cols)
        rows *= 2;
    int per = int(std::ceil(rows));
    return per < 1 ? 1 : per;
}

void MAINMENU_show_menu(void)
{
    int n = 0, w = 0;
    for (LL_NODE *e = g_mainmenu_entrys.head; e; e = e->next, n++)
        w = std::max(w, int(strlen(of(e)->name)));
    if (n == 0 || w == 0)
        return;
    /* Each column holds its labels and one blank after them, so that the longest labels
     * of the last column do not touch the right border. */
    int per_column = MAINMENU_rows_per_column(n, w + 1, LINES, COLS);
    int columns = (n + per_column - 1) / per_column;
    // The 2 is for the borders: two columns of 20-character labels take 2 * 21 + 2 = 44.
    CURSDIALOG_dialog *dlg = console_dialog("", columns * (w + 1) + 2);
    if (!dlg)
        return;
    int x = 1, y = 1;
    for (LL_NODE *e = g_mainmenu_entrys.head; e; e = e->next) {
        const MAINMENU_entry *me = of(e);
        unsigned char sc = (unsigned char)me->sc_char;
        // Top and bottom entries get 0, the value the other dialogs pass for a button without a
        // hotkey.
        int hotkey = sc >= 1 && sc <= 254 ? sc : 0;
        CURSDIALOG_add_button(dlg, x, y, w, 8, hotkey, me->name, menu_button, &me->uid,
                              sizeof me->uid, 0);
        // Columns fill downwards; with labels of 20 the second column starts at x = 22.
        if (++y > per_column) {
            y = 1;
            x += w + 1;
        }
    }
}
