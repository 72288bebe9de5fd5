/* The console program kiv2.cursclient: the state its units share (the bus link, the console's
 * own configuration tree, the blink tick) and the configuration file. */
#ifndef KIV2_CURSCLIENT_H
#define KIV2_CURSCLIENT_H

#include "conf.h"
#include "consts.h"
#include "inst.h"

/* The console's link: its bus link only, no serial ports. Displays hand &g_lnk to the
 * library's message calls. */
extern INST_link g_lnk;
/* The configuration tree of the console's own file; NULL while none was loaded or saved
 * (every lookup on NULL finds nothing, so the defaults apply). */
extern CONF_node *g_conf;
/* Blink tick: 1 at start, one more every 0.2 s of the main loop. */
extern unsigned long g_tick;
/* Start-up stage reached (0 to 10), undone by the exit handler. */
extern int g_sys_init;
/* Message-server host from the command line; NULL for the local socket. */
extern char *g_hostoverride;
/* Configuration file named with "-c"; NULL for the default path. */
extern char *g_conffile;

/* Writes the tree with every key the console saves (settings, window placement, the stored
 * password) to the configuration file, through a temporary file in the same directory
 * renamed over the old one, readable by the owner only. FALSE when it could not be written;
 * the old file is then unchanged. */
BOOL save_conf_file(void);

/* ---- The debug window (debug.cpp) ----
 * It shows the last bus messages, the last raw keys and the last lines written to stderr,
 * which DEBUG_preinit turns into a pipe before curses starts. The pipe never blocks a
 * writer: what does not fit is dropped and counted. */
BOOL DEBUG_preinit(void);
BOOL DEBUG_init(void);
void DEBUG_cleanup(void);
/* Records the message in the window's ring; always FALSE, so the displays get it too. */
BOOL DEBUG_handle_message(KIVMSG_proc_msg *pm);
/* The window's row for a message that arrived at `now`, into `out` (`size` bytes, the row
 * cut to the window's 78 text columns):
 * "time,name,destination,source,0xFLAGS[,(structure)0xADDRESS]". A row too long keeps its
 * names whole: the address is cut first, then the time's leading digits ("~158.7"). */
void DEBUG_message_row(const KIVMSG_proc_msg *pm, FTIME now, char *out, size_t size);
/* Every key as read (F5 focuses the window), before decoding. */
void DEBUG_rawkeypress(int key);
/* Every key after decoding, first in the key chain. */
void DEBUG_interpkeypress(int key);
BOOL DEBUG_keypress(int key);
/* Takes the stderr lines that arrived and draws the window; last of the redraws. */
void DEBUG_update(void);

/* One redraw pass of the main loop: stdscr cleared, then the status line, the windows, the
 * root menu, the dialogs, the displays and the debug window, then the terminal updated. */
void CURSCLIENT_redraw(void);
/* The stderr lines kept (oldest first, `age` 0 to 3; "" where none) and the writes to
 * stderr that were lost because the pipe was full. */
const char *DEBUG_stderr_line(int age);
unsigned long DEBUG_stderr_dropped(void);

#endif
