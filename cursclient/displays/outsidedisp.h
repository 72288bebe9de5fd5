/* Pieces shared by the displays of instruments whose clients run outside this system: their
 * messages are copied whole only when they have exactly the structure's size, and their rows
 * are drawn from column 1, cut to the window's inside, so a long text from the client never
 * crosses the border. */
#ifndef KIV2_CURSCLIENT_OUTSIDEDISP_H
#define KIV2_CURSCLIENT_OUTSIDEDISP_H

#include "instdisp.h"

#include <cstring>
#include <string>
#include <vector>

namespace outsidedisp {

/* Copies a message whose data has exactly the structure's size; anything else is dropped,
 * so a client of another version never leaves half a record. */
template <class T> void take(T &into, const KIVMSG_proc_msg *pm)
{
    if (pm->pds && pm->ds_size == sizeof into)
        memcpy(&into, pm->pds, sizeof into);
}

/* `text` on `row` from column 1, cut to the window's inside. */
inline void put_row(INSTDISP_head *h, int row, const std::string &text)
{
    if (h->win && h->win->cols > 2)
        WINS_put_text(h->win, row, 1, text.c_str(), size_t(h->win->cols - 2));
}

/* rows[i] on row first_row + i, each cut to the window's inside. */
inline void put_rows(INSTDISP_head *h, int first_row, const std::vector<std::string> &rows)
{
    for (size_t i = 0; i < rows.size(); i++)
        put_row(h, first_row + int(i), rows[i]);
}

/* The doubles of `rec` from byte offset `from` up to `to` to the missing value. */
inline void doubles_missing(void *rec, size_t from, size_t to)
{
    const double missing = MISSING_VALUE;
    for (size_t off = from; off + sizeof missing <= to; off += sizeof missing)
        memcpy(static_cast<char *>(rec) + off, &missing, sizeof missing);
}

/* Every field of `rec` to the missing value: for structures made only of doubles and
 * times, each 8 bytes wide. */
template <class T> void all_missing(T &rec)
{
    static_assert(sizeof rec % sizeof(double) == 0, "only 8-byte fields");
    doubles_missing(&rec, 0, sizeof rec);
}

/* A rule across the window in the border's colour, with `title` centred on it. */
inline void draw_rule(INSTDISP_head *h, int row, const char *title)
{
    WINDOW *w = h->win->win;
    wattrset(w, WINS_frame_attr(h->win));
    mvwaddch(w, row, 0, ACS_LTEE);
    mvwhline(w, row, 1, ACS_HLINE, h->win->cols - 2);
    mvwaddch(w, row, h->win->cols - 1, ACS_RTEE);
    if (title[0])
        WINS_center_string(h->win, title, row);
    wattrset(w, WINS_ATTR_TEXT);
}

/* A state text on `row` as put_row, in the warning colour (steady) when `warn`. */
inline void draw_state(INSTDISP_head *h, int row, const std::string &text, bool warn)
{
    if (warn)
        wattrset(h->win->win, WINS_ATTR_WARN);
    put_row(h, row, text);
    wattrset(h->win->win, WINS_ATTR_TEXT);
}

/* The message's catalogue number when it is one of the client's own with data, else -1. */
inline int own_type(const INSTDISP_head *h, const KIVMSG_proc_msg *pm)
{
    if (!INSTDISP_own_message(h, pm) || !pm->pds || !pm->msg)
        return -1;
    return int(pm->msg->msg);
}

} // namespace outsidedisp

#endif
