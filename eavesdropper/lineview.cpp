// The line-oriented filters' screen, edit line, marked line output and replay lines.
#include "lineview.h"
#include "disk.h"
#include "eavesdropper.h"

#include <cstring>

namespace {

// Keeps a cell screen above an edit line for filters that work line by line. Typed keys collect in
// the edit buffer until ENTER hands them to the filter's callback, and lines to be shown go
// through LINEVIEW_addline, which logs the raw bytes and draws them with optional escapes. Replay
// lines are read from a file, stripped of their marks and handed back to the caller. This table
// and the next are indexed by LINEVIEW_SOURCE, so their order must follow that enum.
const char *const g_marks[] = {"=> ", "<= ", "<- ", "** "};
const DISK_SOURCE_ID g_log_sources[] = {DISK_SOURCE_REMOTE, DISK_SOURCE_ECHO,
                                        DISK_SOURCE_LOCAL_ECHO, DISK_SOURCE_LOCAL_ECHO};
const char g_hexchars[17] = "0123456789ABCDEF";

bool edit_char(int key)
{
    // 10 and 13 are left out because they mean ENTER, and 127 because it erases.
    return (key >= 1 && key <= 9) || key == 11 || key == 12 || (key >= 14 && key <= 126) ||
           (key >= 128 && key <= 254);
}

bool erase_key(int key)
{
    return key == 127 || key == KEY_LEFT || key == KEY_BACKSPACE || key == KEY_DC;
}

void show_byte(CELLSCREEN *cs, BYTE b, BOOL escape)
{
    if (escape && !CELLSCREEN_printable(b) && b != '\n' && b != '\r') {
        CELLSCREEN_add(cs, '\\', 0);
        CELLSCREEN_add(cs, g_hexchars[b >> 4], 0);
        CELLSCREEN_add(cs, g_hexchars[b & 0xF], 0);
    } else if (b == '\t') {
        // A tab fills up to the next multiple of 8: from column 5 it adds three blanks, from
        // column 8 a full eight. While the screen has no cells the loop ends after one blank.
        do
            CELLSCREEN_add(cs, ' ', 0);
        while (cs->cells && CELLSCREEN_column(cs) % 8 != 0);
    } else {
        CELLSCREEN_add(cs, b, 0);
    }
}

void draw_edit(const LINEVIEW *lv)
{
    int row = LINES - 2;
    if (row < 0 || lv->n_edit == 0)
        return;
    size_t cols = (size_t)COLS;
    bool whole = lv->n_edit < cols;
    // A line as wide as the screen or wider shows its tail: 100 characters on 80 columns start at
    // index 20, and the blinking cursor is left out.
    size_t first = whole ? 0 : lv->n_edit - cols;
    for (size_t i = first; i < lv->n_edit; i++) {
        int c = lv->edit[i];
        chtype ch = CELLSCREEN_printable(c) ? (chtype)c | A_BOLD : '.' | A_BOLD | A_REVERSE;
        mvaddch(row, (int)(i - first), ch);
    }
    if (whole)
        mvaddch(row, (int)lv->n_edit, ' ' | ((g_tick & 2) ? A_REVERSE : A_NORMAL));
}

} // namespace

void LINEVIEW_clear(LINEVIEW *lv)
{
    CELLSCREEN_clear(&lv->screen);
    lv->n_edit = 0;
    lv->send.n = 0;
}

BOOL LINEVIEW_keypress(LINEVIEW *lv, int key, void (*enter)(const char *line, size_t n))
{
    if (DISK_readingfile())
        return FALSE;
    if (key == '\n' || key == '\r') {
        lv->edit[lv->n_edit] = '\0';
        enter(reinterpret_cast<const char *>(lv->edit), lv->n_edit);
        lv->n_edit = 0;
    } else if (edit_char(key)) {
        // At 509 characters a new key replaces the last one, so the 512-byte buffer keeps room for
        // the NUL that ENTER writes.
        if (lv->n_edit == LINEVIEW_EDIT_MAX)
            lv->n_edit--;
        lv->edit[lv->n_edit++] = (BYTE)key;
    } else if (erase_key(key)) {
        if (lv->n_edit > 0)
            lv->n_edit--;
    } else {
        return FALSE;
    }
    return TRUE;
}

void LINEVIEW_redraw(LINEVIEW *lv)
{
    if (CELLSCREEN_fit(&lv->screen, COLS, LINES - 2))
        CELLSCREEN_draw(&lv->screen, FALSE);
    draw_edit(lv);
}

void LINEVIEW_addline(LINEVIEW *lv, LINEVIEW_SOURCE source, const void *bytes, size_t n,
                      BOOL escape)
{
    const char *mark = g_marks[source];
    DISK_SOURCE_ID log = g_log_sources[source];
    DISK_accept_data(mark, 3, log);
    DISK_accept_data(bytes, n, log);
    DISK_accept_data("\n", 1, log);
    for (const char *m = mark; *m; m++)
        CELLSCREEN_add(&lv->screen, *m, 0);
    const BYTE *b = static_cast<const BYTE *>(bytes);
    for (size_t i = 0; i < n; i++)
        show_byte(&lv->screen, b[i], escape);
    CELLSCREEN_add(&lv->screen, '\n', 0);
}

void LINEVIEW_addtext(LINEVIEW *lv, LINEVIEW_SOURCE source, const std::string &text,
                      BOOL escape)
{
    LINEVIEW_addline(lv, source, text.data(), text.size(), escape);
}

BOOL LINEVIEW_setsend(LINEVIEW *lv, const void *bytes, size_t n)
{
    BOOL whole = n <= SENDQUEUE_SIZE;
    lv->send.n = whole ? n : SENDQUEUE_SIZE;
    std::memcpy(lv->send.bytes, bytes, lv->send.n);
    return whole;
}

BOOL LINEVIEW_readline(FILE *f, std::string &line)
{
    line.clear();
    int c = 0;
    while (line.size() < 511 && (c = getc(f)) != EOF) {
        line += (char)c; // NUL bytes included
        if (c == '\n')
            break;
    }
    // Nothing read means the end of the file. A blank line still holds its LF here, so it returns
    // TRUE with an empty string.
    if (line.empty())
        return FALSE;
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return TRUE;
}

BOOL LINEVIEW_refuse_nul(LINEVIEW *lv, const std::string &line)
{
    if (line.find('\0') == std::string::npos)
        return FALSE;
    LINEVIEW_addtext(lv, LINEVIEW_ERROR, "Line with a NUL byte not sent", TRUE);
    return TRUE;
}

BOOL LINEVIEW_starts(const std::string &line, const char *prefix)
{
    // A line shorter than the prefix simply compares unequal.
    return line.compare(0, std::strlen(prefix), prefix) == 0;
}

BOOL LINEVIEW_next_command(FILE *f, std::string &line)
{
    while (LINEVIEW_readline(f, line)) {
        if (line.empty() || line[0] == '#' || LINEVIEW_starts(line, "=> ") ||
            LINEVIEW_starts(line, "**"))
            continue;
        // Recorded writes become commands again: "<= A" gives "A". A line holding just the mark
        // comes back TRUE and empty.
        if (LINEVIEW_starts(line, "<= ") || LINEVIEW_starts(line, "<- "))
            line.erase(0, 3);
        return TRUE;
    }
    return FALSE;
}
