// The Raw filter: every byte of the port's traffic as it comes, marked by its source, and
// every typed byte sent at once.
#include "cellscreen.h"
#include "dfilters.h"
#include "disk.h"
#include "eavesdropper.h"
#include "toggle.h"

#include "cursdialog.h"

namespace {

// Draws each byte on one cell screen and holds bytes to be sent in one queue. Bytes from the port,
// keystrokes and replayed bytes all pass through the same escaping step before they reach the
// screen. Keystrokes and replayed bytes are drawn when they are queued, and DF_RAW_generate_data
// drains the queue later. Init and destroy empty the screen and the queue but leave both options
// as set.
typedef enum { DFRAWS_RX = 0, DFRAWS_TX = 1, DFRAWS_LOCAL_TX = 2 } DFRAW_SOURCE;

CELLSCREEN g_dfraw_screen;
SENDQUEUE g_dfraw_send;
BOOL g_dfraw_cfg_do_highlight = TRUE;
BOOL g_dfraw_cfg_escape_nonprint = TRUE;
const char g_dfraw_hexchars[17] = "0123456789ABCDEF";

void DF_RAW_addtobuffer(int c, DFRAW_SOURCE source)
{
    // Indexed by DFRAW_SOURCE, so the order must follow the enum.
    static const int attrs[] = {A_NORMAL, A_BOLD, A_UNDERLINE};
    CELLSCREEN_add(&g_dfraw_screen, c, g_dfraw_cfg_do_highlight ? attrs[source] : A_NORMAL);
}

void DF_RAW_interptobuffer(BYTE b, DFRAW_SOURCE source)
{
    // Line ends stay raw so that they still act on the screen. Byte 0x1B becomes \1B: the high
    // nibble 1 and the low nibble 11 each pick a hex digit.
    if (g_dfraw_cfg_escape_nonprint && !CELLSCREEN_printable(b) && b != '\n' && b != '\r') {
        DF_RAW_addtobuffer('\\', source);
        DF_RAW_addtobuffer(g_dfraw_hexchars[b >> 4], source);
        DF_RAW_addtobuffer(g_dfraw_hexchars[b & 0xF], source);
    } else if (b == '\t') {
        // Runs at least once, so a tab at column 8 moves on to 16, and one at column 5 adds three
        // spaces.
        do
            DF_RAW_addtobuffer(' ', source);
        while (CELLSCREEN_column(&g_dfraw_screen) % 8 != 0);
    } else {
        DF_RAW_addtobuffer(b, source);
    }
}

} // namespace

void DF_RAW_init(void)
{
    CELLSCREEN_clear(&g_dfraw_screen);
    g_dfraw_send.n = 0;
}

void DF_RAW_destroy(void)
{
    DF_RAW_init();
}

void DF_RAW_configure(void)
{
    CURSDIALOG_dialog *dlg =
        CURSDIALOG_create(EAVES_DLG_ATTR, EAVES_DLG_FOCUS, "Raw data filter configuration", 32,
                          nullptr, 0, nullptr, nullptr);
    if (!dlg)
        return;
    TOGGLE_add(dlg, 1, 1, &g_dfraw_cfg_do_highlight, "Highlight from traffic source ", nullptr);
    TOGGLE_add(dlg, 1, 2, &g_dfraw_cfg_escape_nonprint, "Escape non-printable characters ",
               nullptr);
    CURSDIALOG_add_button(dlg, 1, 4, 0, EAVES_STYLE_CLOSE, 0, "OK",
                          CURSDIALOG_DEFAULT_button_close, nullptr, 0, 0);
}

void DF_RAW_redraw(void)
{
    if (!CELLSCREEN_fit(&g_dfraw_screen, COLS, LINES - 1))
        return;
    CELLSCREEN_draw(&g_dfraw_screen, TRUE);
}

BOOL DF_RAW_keypress(int key)
{
    // Typing is refused while a replay is open, since both fill the same queue.
    if (DISK_readingfile() || key < 1 || key > 254)
        return FALSE;
    // A byte the queue refuses is not drawn, yet the key still counts as handled.
    if (SENDQUEUE_push(&g_dfraw_send, (BYTE)key))
        DF_RAW_interptobuffer((BYTE)key, DFRAWS_LOCAL_TX);
    return TRUE;
}

void DF_RAW_accept_data(BOOL echoed, const BYTE *bytes, size_t count)
{
    for (size_t i = 0; i < count; i++)
        DF_RAW_interptobuffer(bytes[i], echoed ? DFRAWS_TX : DFRAWS_RX);
    DISK_accept_data(bytes, count, echoed ? DISK_SOURCE_ECHO : DISK_SOURCE_REMOTE);
}

size_t DF_RAW_generate_data(BYTE *buffer, size_t max)
{
    size_t n = SENDQUEUE_take(&g_dfraw_send, buffer, max);
    // Local bytes are logged as they leave the queue, not when typed.
    DISK_accept_data(buffer, n, DISK_SOURCE_LOCAL_ECHO);
    return n;
}

BOOL DF_RAW_diskproc(FILE *replay)
{
    size_t room = SENDQUEUE_SIZE - g_dfraw_send.n;
    // TRUE keeps the replay open: DISK_frame closes the file on FALSE, and the unread rest would
    // be lost.
    if (room == 0)
        return TRUE;
    // Reads straight into the queue's free tail. The count is raised only after the loop, which
    // finds the new bytes from the old count.
    size_t n = fread(g_dfraw_send.bytes + g_dfraw_send.n, 1, room, replay);
    for (size_t i = 0; i < n; i++)
        DF_RAW_interptobuffer(g_dfraw_send.bytes[g_dfraw_send.n + i], DFRAWS_LOCAL_TX);
    g_dfraw_send.n += n;
    return TRUE;
}
