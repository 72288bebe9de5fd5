/* The ORBA photometer window's layout, apart from the terminal: the views in their cycle
 * order with their sizes, titles and the menu entry that leads to each, the text rows of
 * each view from the client's latest instant and average, and what the state line shows. */
#ifndef KIV2_CURSCLIENT_ORBA3W_LOGIC_H
#define KIV2_CURSCLIENT_ORBA3W_LOGIC_H

#include "net_ds/orba3w.h"

#include <string>
#include <vector>

enum ORBA3W_DISPLAY_MODE {
    ORBA3W_DM_DEFAULT = 0,
    ORBA3W_DM_I,
    ORBA3W_DM_Ig,
    ORBA3W_DM_In,
    ORBA3W_DM_Ing,
    ORBA3W_DM_Irw,
    ORBA3W_DM_Irz,
    ORBA3W_DM_COUNT
};

struct ORBA3W_view {
    int cols;
    int rows;
    const char *title;      /* NULL for the default view, which has no rule */
    const char *next_label; /* the menu entry that moves from the view before to this one */
    int status_row;
};

/* The view of `mode` (an out-of-range mode is the default view), and the one after it. */
const ORBA3W_view &ORBA3W_view_of(int mode);
int ORBA3W_next_mode(int mode);

/* The text of rows 1 up to the row before the state line, each indexed by window column
 * (column 0, the border, is a blank). */
std::vector<std::string> ORBA3W_rows(int mode, const NET_ORBA3W_Instant &instant,
                                     const NET_ORBA3W_Avg &avg);

/* What the state line draws. */
enum ORBA3W_state_kind {
    ORBA3W_SL_NONE_SPOT,   /* nothing: the intensity views show the spot instead */
    ORBA3W_SL_NONE,        /* nothing at all */
    ORBA3W_SL_TEXT,        /* at column 1, normal colour */
    ORBA3W_SL_BLINK,       /* at column 1, blinking warning */
    ORBA3W_SL_WARN_CENTRE, /* centred, steady warning */
    ORBA3W_SL_BLINK_CENTRE /* centred, blinking warning */
};
struct ORBA3W_state_line {
    ORBA3W_state_kind kind;
    std::string text;
};
ORBA3W_state_line ORBA3W_state(BOOL have_comms, int state, unsigned flags, unsigned active_spot);

#endif
