/* INSTDISP: the shape every instrument display shares: the record head (window, root-menu
 * entry, status-line character, scratch text, the client's bus name, display name and
 * identifier character), its set-up and release, the frame of its redraw, the blinking
 * "NO COMMS", the logging state from MSG_LOG_INFO, the default keys and the 'M' menu whose
 * first entry hides the window. */
#ifndef KIV2_CURSCLIENT_INSTDISP_H
#define KIV2_CURSCLIENT_INSTDISP_H

#include "cursdialog.h"
#include "display.h"
#include "mainmenu.h"
#include "rowtext.h"
#include "sfmt.h"
#include "status.h"
#include "wins.h"

#include <vector>

/* The head every instrument display's record begins with, in this order. */
typedef struct INSTDISP_head {
    WINS_window *win;
    MAINMENU_entry *mme;
    STATUS_entry *se;     /* NULL when the instrument has no identifier character */
    SFMT_buffer sbfr;     /* scratch text for formatting rows */
    char name[32];        /* the client's bus name */
    char display_name[32];
    char id_ch;           /* NUL for none */
} INSTDISP_head;

/* The display's own menu: opened by 'M' with the display's uid. */
typedef void (*INSTDISP_open_menu_fn)(void *private_data, DWORD uid);

/* Takes the announcement, makes the window "type:source" of cols x rows, the status-line
 * character (when there is one) and the root-menu entry. FALSE, with nothing left behind,
 * when any of them cannot be made. */
BOOL INSTDISP_init(INSTDISP_head *h, const DISPLAY_match_params *mps, int cols, int rows);
void INSTDISP_cleanup(INSTDISP_head *h);

/* TRUE when the message comes from this display's client. */
BOOL INSTDISP_own_message(const INSTDISP_head *h, const KIVMSG_proc_msg *pm);
/* MSG_LOG_INFO with data: sets *is_logging and highlights the status-line character while
 * the client logs. TRUE when the message was one. */
BOOL INSTDISP_log_info(INSTDISP_head *h, const KIVMSG_proc_msg *pm, BOOL *is_logging);

/* The redraw's frame: blank window, border and centred title in the frame attribute, then
 * the text attribute for the display's rows. */
void INSTDISP_draw_frame(INSTDISP_head *h);
/* The warning colour, bright and plain in turn with the tick. */
int INSTDISP_blink_attr(void);
/* `text` centred on `row` in the warning colour, bright and plain in turn with the tick. */
void INSTDISP_draw_blinking(INSTDISP_head *h, int row, const char *text);
/* `text` centred on `row` of a bar in reverse video of the text colour over the inside width. */
void INSTDISP_draw_bar(INSTDISP_head *h, int row, const char *text);
/* The client reports no contact with its instrument. */
void INSTDISP_draw_nocomms(INSTDISP_head *h, int row);

/* Formats with the alt printf (its '*' conversions print the missing value's placeholder) into
 * the scratch text and writes it at (row, col) in the current attribute, kept inside the
 * border. */
void INSTDISP_print(INSTDISP_head *h, int row, int col, const char *fmt, ...);
/* Writes each piece at its row and column in the current attribute, kept inside the border. */
void INSTDISP_put_pieces(INSTDISP_head *h, const std::vector<ROWTEXT_piece> &pieces);
/* A message of `type` from this display's client with data: copied into `dst` (`size` bytes,
 * the structure of that type). TRUE when it was one. */
BOOL INSTDISP_take(const INSTDISP_head *h, const KIVMSG_proc_msg *pm, int type, void *dst,
                   size_t size);
/* The record head's usual drawing start: FALSE when there is no window to draw. */
BOOL INSTDISP_begin_update(INSTDISP_head *h);

/* Only while the window has the focus: the window's default keys, and 'M' opens the
 * display's menu. TRUE when the key was taken. */
BOOL INSTDISP_keypress(INSTDISP_head *h, void *private_data, int key, DWORD uid,
                       INSTDISP_open_menu_fn open_menu);
BOOL INSTDISP_focused(const INSTDISP_head *h);
/* The display's menu titled with its display name, carrying the uid, with "1 Hide window"
 * in row 1; the display adds its own entries from row 2. NULL when there is no window. */
CURSDIALOG_dialog *INSTDISP_open_menu(INSTDISP_head *h, DWORD uid);

/* The record of the display whose uid a dialog carries as its data; NULL once the display
 * has gone (its client ended while the dialog was open). */
void *INSTDISP_record_of(const void *dlg_user_data);
/* A command to the display's client: flags 0, addressed to its bus name. Nothing goes when
 * there is no record (the display has gone) or the display never learnt its client. */
void INSTDISP_send(const INSTDISP_head *h, int type, const void *data, size_t size,
                   const char *ds_name);
/* The hooks of a display whose record begins with the head and whose menu holds only
 * "1 Hide window": the cleanup and the keypress of its DISPLAY_DECL. */
void INSTDISP_head_cleanup(void *private_data);
BOOL INSTDISP_head_keypress(void *private_data, DISPLAY_common_params *cps, DISPLAY_keypress *kp,
                            void *user);

#endif
