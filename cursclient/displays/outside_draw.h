/* Drawing the rows of the outside instruments' displays: each row from column 1, cut to the
 * window's inside, so a long text from the client never crosses the border. */
#ifndef KIV2_CURSCLIENT_OUTSIDE_DRAW_H
#define KIV2_CURSCLIENT_OUTSIDE_DRAW_H

#include "instdisp.h"

#include <cstring>
#include <string>
#include <vector>

inline void OUTSIDE_put_row(INSTDISP_head *h, int row, const std::string &text)
{
    if (h->win && h->win->cols > 2)
        WINS_put_text(h->win, row, 1, text.c_str(), (size_t)(h->win->cols - 2));
}

inline void OUTSIDE_put_rows(INSTDISP_head *h, int first_row, const std::vector<std::string> &rows)
{
    for (size_t i = 0; i < rows.size(); i++)
        OUTSIDE_put_row(h, first_row + (int)i, rows[i]);
}

/* A whole copy of the message's data (whose size the library has checked). */
template <class T> void OUTSIDE_take(T &dst, const KIVMSG_proc_msg *pm)
{
    memcpy(&dst, pm->pds, sizeof dst);
}

/* The display's own menu holds only "1 Hide window". */
inline void OUTSIDE_open_menu(void *private_data, DWORD uid)
{
    INSTDISP_open_menu(static_cast<INSTDISP_head *>(private_data), uid);
}

#endif
