// The Line by line filter: text traffic as lines marked by direction; typed lines are sent
// with the chosen line end.
#include "dfilters.h"
#include "eavesdropper.h"
#include "lineview.h"
#include "toggle.h"

#include "cursdialog.h"

namespace {

// The values index both tables below, so their order must match.
typedef enum {
    DFLINENS_CR = 0,
    DFLINENS_LF = 1,
    DFLINENS_CRLF = 2,
    DFLINENS_LFCR = 3,
} DFLINE_NEWLINE_STYLE;

const char *const g_dfline_nl_names[] = {"<CR>", "<LF>", "<CR><LF>", "<LF><CR>"};
const char *const g_dfline_nl_bytes[] = {"\r", "\n", "\r\n", "\n\r"};

/* A line being gathered from the device or from the echo. */
struct PartLine {
    BYTE bytes[512];
    size_t n;
};

LINEVIEW g_dfline_view;
// Kept apart because received and echoed chunks can arrive in turns; one shared buffer would mix
// the two directions in a line.
PartLine g_dfline_receive, g_dfline_echo;
// These settings are not reset by DF_LINE_init, so they survive a restart of the filter.
BOOL g_dfline_cfg_escape_nonprint = TRUE;
BOOL g_dfline_cfg_print_empty = FALSE; /* "Print non-local empty lines" */
int g_dfline_cfg_nl_style = DFLINENS_CRLF;
// Set while the configuration dialog is open and null otherwise; style_changed tests it before
// relabelling.
CURSDIALOG_widget *g_dfline_style_button;

const char *style_name(int style)
{
    return style >= 0 && style < 4 ? g_dfline_nl_names[style] : "BAD";
}

void DF_LINE_addline(LINEVIEW_SOURCE source, const void *bytes, size_t n)
{
    LINEVIEW_addline(&g_dfline_view, source, bytes, n, g_dfline_cfg_escape_nonprint);
}

/* Shows the line as sent here and puts it, with the line end, in the send queue. */
void send_line(const void *bytes, size_t n)
{
    DF_LINE_addline(LINEVIEW_LOCAL_TX, bytes, n);
    // The display above gets the line in full, while at most LINEVIEW_EDIT_MAX bytes of it are
    // handed over for sending.
    LINEVIEW_setsend(&g_dfline_view, bytes, n < LINEVIEW_EDIT_MAX ? n : LINEVIEW_EDIT_MAX);
    if (g_dfline_cfg_nl_style < 0 || g_dfline_cfg_nl_style > 3)
        return;
    // The line end follows the text into the same queue, byte by byte: DFLINENS_CRLF adds CR, then
    // LF.
    for (const char *e = g_dfline_nl_bytes[g_dfline_cfg_nl_style]; *e; e++)
        if (g_dfline_view.send.n <= 510)
            SENDQUEUE_push(&g_dfline_view.send, (BYTE)*e);
}

void typed_line(const char *line, size_t n)
{
    send_line(line, n);
}

void gather(PartLine &pl, LINEVIEW_SOURCE source, BYTE b)
{
    // CR and LF each end a line. For "OK" CR LF, the CR shows "OK" and resets the count; the LF
    // then finds an empty line, which is shown only if g_dfline_cfg_print_empty is set.
    if (b == '\r' || b == '\n') {
        if (pl.n > 0 || g_dfline_cfg_print_empty)
            DF_LINE_addline(source, pl.bytes, pl.n);
        pl.n = 0;
    } else if (pl.n < sizeof pl.bytes) {
        // A line longer than 512 bytes keeps its first 512; the rest is dropped until a line end
        // arrives.
        pl.bytes[pl.n++] = b;
    }
}

void style_changed(void *, void *)
{
    if (g_dfline_style_button)
        CURSDIALOG_setlabel(g_dfline_style_button,
                            (std::string(" -> TX new line style: ") +
                             style_name(g_dfline_cfg_nl_style)).c_str());
}

void pick_style(CURSDIALOG_dialog *, void *, CURSDIALOG_widget *, void *,
                CURSDIALOG_button_action *)
{
    // Entry i belongs to the name at i in g_dfline_nl_names, so both lists need the same order and
    // length.
    static const int values[] = {DFLINENS_CR, DFLINENS_LF, DFLINENS_CRLF, DFLINENS_LFCR};
    MENUVALUE_create(values, g_dfline_nl_names, &g_dfline_cfg_nl_style, sizeof values[0], 4,
                     style_changed, nullptr, "Newline style");
}

void config_closed(CURSDIALOG_dialog *, void *)
{
    // The button goes away with its dialog, so a style change arriving later must not find the old
    // pointer.
    g_dfline_style_button = nullptr;
}

} // namespace

void DF_LINE_init(void)
{
    LINEVIEW_clear(&g_dfline_view);
    // Unfinished lines are discarded too, or their start would be joined to the first data after a
    // restart.
    g_dfline_receive.n = g_dfline_echo.n = 0;
}

void DF_LINE_destroy(void)
{
    DF_LINE_init();
}

void DF_LINE_configure(void)
{
    CURSDIALOG_dialog *dlg = CURSDIALOG_create(EAVES_DLG_ATTR, EAVES_DLG_FOCUS,
                                               "Line by line data filter configuration", 32,
                                               nullptr, 0, nullptr, config_closed);
    if (!dlg)
        return;
    TOGGLE_add(dlg, 1, 1, &g_dfline_cfg_escape_nonprint, "Escape non-printable characters ",
               nullptr);
    TOGGLE_add(dlg, 1, 2, &g_dfline_cfg_print_empty, "Print non-local empty lines ", nullptr);
    g_dfline_style_button = CURSDIALOG_add_button(
        dlg, 1, 3, 0, EAVES_STYLE_OPTION, 0,
        (std::string(" -> TX new line style: ") + style_name(g_dfline_cfg_nl_style)).c_str(),
        pick_style, nullptr, 0, 0);
    CURSDIALOG_add_button(dlg, 1, 5, 0, EAVES_STYLE_CLOSE, 0, "OK",
                          CURSDIALOG_DEFAULT_button_close, nullptr, 0, 0);
}

void DF_LINE_redraw(void)
{
    LINEVIEW_redraw(&g_dfline_view);
}

BOOL DF_LINE_keypress(int key)
{
    // A finished line comes back through typed_line, so typed and replayed lines share send_line.
    return LINEVIEW_keypress(&g_dfline_view, key, typed_line);
}

void DF_LINE_accept_data(BOOL echoed, const BYTE *bytes, size_t count)
{
    // A line may be spread over several calls; its beginning waits in the buffer of its direction.
    for (size_t i = 0; i < count; i++)
        gather(echoed ? g_dfline_echo : g_dfline_receive, echoed ? LINEVIEW_TX : LINEVIEW_RX,
               bytes[i]);
}

size_t DF_LINE_generate_data(BYTE *buffer, size_t max)
{
    return SENDQUEUE_take(&g_dfline_view.send, buffer, max);
}

BOOL DF_LINE_diskproc(FILE *replay)
{
    // Nothing is read until DF_LINE_generate_data has emptied the queue, so replayed lines go out
    // one at a time.
    if (g_dfline_view.send.n > 0)
        return TRUE;
    std::string line;
    // Each call handles at most one line to send: the loop repeats only to pass over "=> " lines.
    while (LINEVIEW_readline(replay, line)) {
        if (LINEVIEW_starts(line, "=> "))
            continue; // what the device said is not sent back
        // The direction mark is cut off, so "<= RUN" sends "RUN"; a line without a mark is sent
        // whole.
        if (LINEVIEW_starts(line, "<= ") || LINEVIEW_starts(line, "<- "))
            line.erase(0, 3);
        if (!LINEVIEW_refuse_nul(&g_dfline_view, line))
            send_line(line.data(), line.size());
        break;
    }
    return TRUE;
}
