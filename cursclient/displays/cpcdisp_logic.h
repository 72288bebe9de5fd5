/* The particle counter windows' layout, apart from the terminal. Every counter model's window
 * is a table of cells (a label, or a format with the values it prints and where they are
 * read) and a kind of status row; the tables hold what differs between the models, and one
 * layout turns a table and the client's latest messages into the pieces of text the window
 * draws, with their places and looks. */
#ifndef KIV2_CURSCLIENT_CPCDISP_LOGIC_H
#define KIV2_CURSCLIENT_CPCDISP_LOGIC_H

#include "consts.h"

#include <cstddef>
#include <string>
#include <vector>

/* How a piece is drawn: the text colour, the warning colour, or the warning colour bright and
 * plain in turn with the tick. */
enum CPCDISP_look { CPCDISP_TEXT, CPCDISP_WARN, CPCDISP_BLINK };
/* The column of a piece centred on its row. */
const int CPCDISP_CENTRED = -1;

struct CPCDISP_piece {
    int row, col;
    std::string text;
    CPCDISP_look look;
    bool operator==(const CPCDISP_piece &) const = default;
};
typedef std::vector<CPCDISP_piece> CPCDISP_pieces;

/* Where a cell's value is read: the copy of the last average, the copy of the last instant,
 * or the reading the view shows (the BMI 1710's instantaneous, running or last average). */
enum CPCDISP_src { CPCDISP_AVG, CPCDISP_INSTANT, CPCDISP_READING };
struct CPCDISP_ref {
    CPCDISP_src src;
    size_t off; /* byte offset of the field in its structure */
};

/* What a cell prints with its format. */
enum CPCDISP_kind {
    CPCDISP_LABEL,         /* the format alone, a fixed text */
    CPCDISP_ONE,           /* the double at a */
    CPCDISP_TWO,           /* the doubles at a and b */
    CPCDISP_DIFF,          /* a minus b, missing when either is */
    CPCDISP_INT,           /* the 32-bit integer at a, a plain printf conversion */
    CPCDISP_INT_AS_DOUBLE, /* the 32-bit integer at a, printed as a double */
};
struct CPCDISP_cell {
    int row, col;
    const char *fmt; /* the alt printf format: '*' conversions print the missing value's placeholder */
    CPCDISP_kind kind;
    CPCDISP_ref a, b;
};

/* What the status row shows with comms (without them every kind blinks "NO COMMS"). */
enum CPCDISP_status_kind {
    CPCDISP_ST_3010,  /* a switch error first; the named flags on the two last rows */
    CPCDISP_ST_3022,  /* the named flags on the two last rows */
    CPCDISP_ST_COMMS, /* nothing */
    CPCDISP_ST_HEX,   /* "Flags:" and the word in hexadecimal while it is not 0 */
    CPCDISP_ST_3783,  /* the flags word and "Water low" */
};

/* One counter model's window. */
struct CPCDISP_model {
    const char *type; /* the type its client registers */
    int cols, rows;   /* the window; the status row is the last inside the border */
    const CPCDISP_cell *cells;
    size_t n_cells;
    CPCDISP_status_kind status;
};

extern const CPCDISP_model CPCDISP_3010, CPCDISP_3022, CPCDISP_3703, CPCDISP_3775, CPCDISP_3781,
    CPCDISP_3783, CPCDISP_BMI1710, CPCDISP_PULSE;

/* The client's latest messages as the layout reads them: the bytes of the record's copies
 * (`reading` may be NULL in the models without views) and the status's fields (those a
 * model's status lacks as 0, and `full` TRUE). */
struct CPCDISP_data {
    const void *avg, *instant, *reading;
    BOOL have_comms, dip_error;
    unsigned flags;
    BOOL full;
};

/* The status row of a model's window. */
int CPCDISP_status_row(const CPCDISP_model &m);
/* Every piece the window draws, the cells in table order, then the status pieces. */
CPCDISP_pieces CPCDISP_layout(const CPCDISP_model &m, const CPCDISP_data &d);

/* The BMI 1710's views: 0 the instantaneous reading, 1 the running average, 2 the last
 * average. The view after `mode` (a mode outside them is followed by the first) and the
 * menu entry that names the view shown now. */
int CPCDISP_next_view(int mode);
const char *CPCDISP_view_label(int mode);

#endif
