/* The status line: instrument characters in character order, and the UTC clock. */
#include "status.h"

#include "ll.h"
#include "wins.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

// Keeps one entry per status character in a sorted list and redraws the screen's last row from it
// on each pass, entries from the left and the clock at the right. Adding hands out a pointer to
// the entry, through which the logging flag is set directly, while deletion finds the node by uid.
// A change shows at the next STATUS_update.
LL_TYPE g_status_entrys;       /* STATUS_entry, sorted by log_char */
DWORD g_status_last_uid = 0;

STATUS_entry *of(LL_NODE *node)
{
    return static_cast<STATUS_entry *>(node->data);
}

LL_NODE *node_of(const STATUS_entry *se)
{
    if (!se)
        return nullptr;
    for (LL_NODE *n = g_status_entrys.head; n; n = n->next)
        if (of(n)->uid == se->uid)
            return n;
    return nullptr;
}

} // namespace

BOOL STATUS_init(void)
{
    LL_clear(&g_status_entrys);
    g_status_last_uid = 0;
    return TRUE;
}

void STATUS_cleanup(void)
{
    LL_clear(&g_status_entrys);
}

STATUS_entry *STATUS_addentry(char log_char, BOOL is_logging)
{
    STATUS_entry e = {log_char, is_logging, g_status_last_uid++};
    LL_NODE *before = g_status_entrys.head;
    // With A and C present, B stops at C and goes between them. The signed comparison puts
    // characters above 127 before the letters.
    while (before && (signed char)of(before)->log_char < (signed char)log_char)
        before = before->next;
    LL_NODE *n = LL_insert_before(&g_status_entrys, before, &e, sizeof e);
    return n ? of(n) : nullptr;
}

void STATUS_deleteentry(STATUS_entry *se)
{
    if (LL_NODE *n = node_of(se))
        LL_delete_specfic(&g_status_entrys, n);
}

void STATUS_setlogging(STATUS_entry *se, BOOL logging)
{
    if (se)
        se->is_logging = logging;
}

void STATUS_format_clock(FTIME now, char *out, size_t size)
{
    double whole = std::floor(now);
    time_t t = time_t(whole);
    struct tm tm;
    gmtime_r(&t, &tm);
    // Noon on 2 January gives 1 + 1 + 0.5 = 2.50000. The fraction of the second counts here,
    // though the clock shows whole seconds.
    double day = tm.tm_yday + 1 + tm.tm_hour / 24.0 + tm.tm_min / 1440.0 +
                 (tm.tm_sec + (now - whole)) / 86400.0;
    snprintf(out, size, "UTC: %04d-%02d-%02d %02d:%02d:%02d %9.5f", tm.tm_year + 1900,
             tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, day);
}

void STATUS_update(void)
{
    int row = LINES - 1, col = 0;
    for (LL_NODE *n = g_status_entrys.head; n; n = n->next, col++) {
        const STATUS_entry *e = of(n);
        /* One cell per entry: curses would draw a control character as two ("^A"). */
        unsigned char c = (unsigned char)e->log_char;
        // An entry with character 0 draws nothing but still takes up its column.
        if (c)
            mvaddch(row, col, chtype(c < ' ' || c >= 127 ? '?' : c) |
                                  (e->is_logging ? WINS_ATTR_LOGGING : WINS_ATTR_PLAIN));
    }
    if (COLS < STATUS_CLOCK_LEN)
        return;
    char clock[STATUS_CLOCK_LEN + 8];
    STATUS_format_clock(UTIL_ftime(), clock, sizeof clock);
    attr_t saved = getattrs(stdscr);
    attrset(WINS_ATTR_PLAIN);
    // Drawn after the entries, so it covers those that reach it: on 80 columns, from the 47th on.
    mvaddnstr(row, COLS - STATUS_CLOCK_LEN, clock, STATUS_CLOCK_LEN);
    attrset(saved);
}
