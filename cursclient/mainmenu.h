/* MAINMENU: the root menu (one entry per display window and the console's own entries),
 * its shortcuts, the console's settings (error display time, colours), the disk operations
 * and the client options. */
#ifndef KIV2_CURSCLIENT_MAINMENU_H
#define KIV2_CURSCLIENT_MAINMENU_H

#include "consts.h"

typedef void (*MAINMENU_selected_callback)(void *user_ptr);

/* Shortcut values that are no character: placed at the top or at the bottom. */
#define MAINMENU_SC_TOP ((char)0)
#define MAINMENU_SC_BOTTOM ((char)255)

typedef struct MAINMENU_entry {
    char sc_char;   /* shortcut character; MAINMENU_SC_TOP or MAINMENU_SC_BOTTOM for none */
    char name[64];  /* the label as shown */
    void *user_ptr; /* handed to cb */
    MAINMENU_selected_callback cb;
    DWORD uid;
} MAINMENU_entry;

/* Seconds the recent-errors window stays up after an error. */
extern double g_errordisp_show_time;
extern BOOL g_conf_enable_color;

BOOL MAINMENU_init(void);
void MAINMENU_cleanup(void);
/* Adds an entry ordered by its shortcut (equal shortcuts: the newer first); NULL when it
 * cannot be made. */
MAINMENU_entry *MAINMENU_addentry(char sc_char, const char *name,
                                  MAINMENU_selected_callback cb, void *user_ptr);
void MAINMENU_deleteentry(MAINMENU_entry *mme);
/* The callback of display windows: focuses the window p. */
void MAINMENU_default_focus_window(void *p);
/* ALT or meta with a character runs every entry of that shortcut; ENTER and ESC open the
 * menu. Last taker of the key chain. */
BOOL MAINMENU_keypress(int key);
void MAINMENU_update(void);
void MAINMENU_save_config(void);
/* Opens the root menu. */
void MAINMENU_show_menu(void);

/* Rows per column of a menu of `n` labels `w` wide on a screen of `lines` by `cols`. */
int MAINMENU_rows_per_column(int n, int w, int lines, int cols);

#endif
