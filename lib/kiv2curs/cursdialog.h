/* libkiv2curs: dialogs floating above the program's panels (CURSDIALOG_), key decoding
 * (CURSKEYS_) and pick lists of values (MENUVALUE_), for the console and the eavesdropper. */
#ifndef KIV2_CURSDIALOG_H
#define KIV2_CURSDIALOG_H

#include "consts.h"
#include <cstddef>

typedef struct CURSDIALOG_dialog CURSDIALOG_dialog;
typedef struct CURSDIALOG_widget CURSDIALOG_widget;

/* What a button callback asks of the dialog once it returns. */
typedef struct {
    BOOL close_dialog;
} CURSDIALOG_button_action;

/* What an entry's verify callback asks once it returns: close the dialog, or put back the
 * text the entry held before the edit. */
typedef struct {
    BOOL close_dialog;
    BOOL revert_value;
} CURSDIALOG_entry_action;

/* Close and cleanup callbacks get the dialog and its copy of the user data. */
typedef void (*CURSDIALOG_dialog_callback)(CURSDIALOG_dialog *dlg, void *dlg_user_data);
typedef void (*CURSDIALOG_button_callback)(CURSDIALOG_dialog *dlg, void *dlg_user_data,
                                           CURSDIALOG_widget *wd, void *wd_user_data,
                                           CURSDIALOG_button_action *act);
/* `text` is what the operator confirmed; it stays valid for the whole call, even when the
 * callback rewrites the entry with CURSDIALOG_setvalue. */
typedef void (*CURSDIALOG_entry_callback)(CURSDIALOG_dialog *dlg, void *dlg_user_data,
                                          CURSDIALOG_widget *wd, void *param,
                                          const char *text, CURSDIALOG_entry_action *act);

/* Style bits. Action buttons (OK, Cancel, Apply) show their label centred in "< >"; entries
 * of the hidden style show nothing of their text. Other bits (2 menu entries, 8 lists) draw
 * the plain form: the label as it is, left aligned. */
#define CURSDIALOG_STYLE_ACTION 1
#define CURSDIALOG_STYLE_HIDDEN 16

/* Life cycle. init after curses starts; update once a pass after the program has drawn its
 * own windows and before update_panels/doupdate, so that the dialogs float above them. */
BOOL CURSDIALOG_init(void);
/* Closes every open dialog (close and cleanup callbacks run) and releases the library. */
void CURSDIALOG_cleanup(void);
void CURSDIALOG_update(void);
/* Offered every key first: the topmost dialog takes it (TRUE) or refuses it. Refused are
 * function keys, ALT codes, KEY_RESIZE and meta characters that are not a hot key. */
BOOL CURSDIALOG_keypress(int key);
/* TRUE while a dialog is open. */
BOOL CURSDIALOG_active(void);

/* User data: `usersize` bytes at `user` are copied into the dialog, and callbacks get the
 * copy, which they may change. With usersize 0 the pointer itself is handed on, uncopied.
 * `width` is the least width of the dialog, border included (0: automatic); content wider
 * than that widens the dialog. Widget coordinates are relative to the dialog, border at 0. */
CURSDIALOG_dialog *CURSDIALOG_create(int attr, int focus_attr, const char *title, int width,
                                     const void *user, size_t usersize,
                                     CURSDIALOG_dialog_callback close_cb,
                                     CURSDIALOG_dialog_callback cleanup_cb);
/* Closes the dialog: it leaves the screen, then its close and its cleanup callback run.
 * Called from inside any of the library's callbacks it takes effect when that callback has
 * returned, so the dialog, its widgets and its user data stay valid until then. A dialog
 * that is already closing or gone is left alone. */
void CURSDIALOG_close(CURSDIALOG_dialog *dlg);

/* Widgets. `flags` is reserved: pass 0. Hot keys are characters (letters match either
 * case) or control codes such as 8 for CTRL-H; 0 is none. Widget user data and entry
 * parameters are copied like the dialog's. */
CURSDIALOG_widget *CURSDIALOG_add_button(CURSDIALOG_dialog *dlg, int x, int y, int width,
                                         int style, int hotkey, const char *label,
                                         CURSDIALOG_button_callback cb, const void *user,
                                         size_t usersize, int flags);
/* An entry: `label` then the edit field. `width` covers both (0: to the dialog's right
 * border when the dialog has a width, else room for the text). The operator types at most
 * `maxlen` characters (0: no limit); ENTER, or leaving the entry (Tab, arrows), confirms and
 * calls `verify_cb`; ESC abandons the edit. Without a verify callback the confirmed text is
 * simply kept. */
CURSDIALOG_widget *CURSDIALOG_add_entry(CURSDIALOG_dialog *dlg, int x, int y, int width,
                                        int style, int hotkey, const char *label,
                                        const char *initial, int maxlen,
                                        CURSDIALOG_entry_callback verify_cb, const void *param,
                                        size_t paramsize, int flags);
CURSDIALOG_widget *CURSDIALOG_add_label(CURSDIALOG_dialog *dlg, int x, int y, int width,
                                        int style, const char *text);
/* Relabels a button, a label or an entry's label; the dialog stays open. */
BOOL CURSDIALOG_setlabel(CURSDIALOG_widget *wd, const char *text);
/* The entry's confirmed text (an edit in progress is not part of it), a button's or a
 * label's label. With a buffer the text is copied (cut to size - 1, always terminated)
 * and the buffer returned; without, the library's own text is returned, valid until the
 * widget changes. NULL for no widget. */
const char *CURSDIALOG_getvalue(CURSDIALOG_widget *wd, char *buf, size_t size);
/* Sets an entry's text (verifiers reformat what was typed); an edit in progress starts
 * again from the new text. FALSE for a widget that is no entry. */
BOOL CURSDIALOG_setvalue(CURSDIALOG_widget *wd, const char *text);
/* Gives a button or entry of the dialog the focus. */
BOOL CURSDIALOG_force_widget_focus(CURSDIALOG_dialog *dlg, CURSDIALOG_widget *wd);
/* Focuses the entry and starts editing it; ESC then closes the whole dialog. */
BOOL CURSDIALOG_force_entry_input(CURSDIALOG_dialog *dlg, CURSDIALOG_widget *wd);

/* The numeric verifier. It refuses (reverts) a text that is not a finite number, or one
 * outside [min, max]; an accepted text is rewritten with `fmt` (a printf form of one double,
 * such as "%.1f"; empty keeps the text) and handed to `pass_through` when set. Without a
 * parameter only the number check applies and the text stays as typed. */
typedef struct {
    double min;
    double max;
    char fmt[32];
    CURSDIALOG_entry_callback pass_through;
} CURSDIALOG_DEFAULT_entry_numeric_param;

void CURSDIALOG_DEFAULT_entry_numeric(CURSDIALOG_dialog *dlg, void *dlg_user_data,
                                      CURSDIALOG_widget *wd, void *param, const char *text,
                                      CURSDIALOG_entry_action *act);
/* A button callback that only closes the dialog. */
void CURSDIALOG_DEFAULT_button_close(CURSDIALOG_dialog *dlg, void *dlg_user_data,
                                     CURSDIALOG_widget *wd, void *wd_user_data,
                                     CURSDIALOG_button_action *act);

/* Keys. Reads every pending key (getch on stdscr, nodelay, keypad on): each code goes to
 * `raw_cb` as read, then decoded to `key_cb`: curses codes as they are, ESC followed by
 * a character c as 0x10000 + c (ALT), reverse tab (KEY_BTAB or ESC [ Z) as
 * CURSKEYS_BACKTAB, a lone ESC as 27. TRUE when a key was read. Nodelay and keypad are set
 * only where stdscr lacks them: turning the keypad on makes curses send its escape sequence
 * to the terminal each time. */
#define CURSKEYS_ALT(c) (0x10000 + (c))
#define CURSKEYS_BACKTAB 0x20001
typedef void (*CURSKEYS_key_callback)(int key);
BOOL CURSKEYS_handle_keys(CURSKEYS_key_callback raw_cb, CURSKEYS_key_callback key_cb);
/* Waits up to `seconds` of clock time for a key on the terminal curses reads (stdin), so
 * that a key ends a program's idle pause at once. TRUE when a key is there to read; FALSE
 * when the time ran out or a stop was signalled. */
BOOL CURSKEYS_wait_key(double seconds);
/* TRUE once the terminal is gone (stdin hung up or closed): a program left without its
 * terminal would otherwise find a key "ready" at every pass and never rest. */
BOOL CURSKEYS_terminal_lost(void);

/* Terminal modes. start_terminal starts curses for CURSKEYS_handle_keys: keys one at a time
 * without echo, ENTER as 13, function keys decoded, reads that never block; CTRL-C stays the
 * interrupt. free_control_keys then makes the quit (CTRL-\), suspend (CTRL-Z), literal-next
 * and discard characters and XON/XOFF flow control (CTRL-S, CTRL-Q) plain keys, so that no
 * key ends, stops or freezes the program past its exit handler; endwin puts them back. */
void CURSKEYS_start_terminal(void);
BOOL CURSKEYS_free_control_keys(void);

/* A pick list titled `title`: one line per name; choosing one copies its `elemsize` bytes
 * from `values` into `target` and calls `changed_cb(target, user_data)`. ESC leaves the
 * target as it was. The values are copied; target and user_data must outlive the list. */
typedef void (*MENUVALUE_changed_callback)(void *target, void *user_data);
CURSDIALOG_dialog *MENUVALUE_create(const void *values, const char *const *names,
                                    void *target, size_t elemsize, int count,
                                    MENUVALUE_changed_callback changed_cb, void *user_data,
                                    const char *title);

#endif
