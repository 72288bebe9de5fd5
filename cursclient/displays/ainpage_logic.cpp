/* The paged list of the analog-input windows. */
#include "ainpage_logic.h"

#include <curses.h>
#include "netmsg.h"

namespace {

// Turns a window's state into positioned pieces of text without drawing anything. AINPAGE_view
// picks the channel or variable list by display_ch, both lay their items out through page_of, and
// the clamped page that comes back is stored in the state. Keys and menu choices only change that
// state, so their effect shows at the next AINPAGE_view. Mode numbers index the text tables and
// the value slots alike, so the tables follow the order of AINALL_AverageMode.
constexpr int N_MODES = 3;
const char *const MODE_TEXT[N_MODES] = {"INSTANT", "RUNNING AVG", "LAST AVG"};
const char *const MODE_SCROLL_TEXT[N_MODES] = {"INSTANT: PRESS PGUP/PGDN TO SCROLL",
                                               "R. AVG: PRESS PGUP/PGDN TO SCROLL",
                                               "LAST AVG: PRESS PGUP/PGDN TO SCROLL"};
/* By the mode offered, not the current one. */
const char *const MODE_LABEL[N_MODES] = {"A Display instantanous", "A Display running average",
                                         "A Display last average"};
const int CHANNEL_COLS[3] = {1, 18, 35};
const int VARIABLE_COLS[2] = {1, 25};

int mode_index(AINALL_AverageMode am)
{
    // A mode outside the enum falls back to instants, which keeps the table lookups within bounds.
    return am >= 0 && am < N_MODES ? int(am) : 0;
}

/* The page of `count` items at `per_row` a row; `item(i, row, col)` makes the piece. */
template <class Item>
AINPAGE_page page_of(size_t count, int per_row, int page, int first_row, int rows, Item item)
{
    AINPAGE_page out;
    // No rows give 0 per page, hence 0 pages and no pieces.
    int per_page = rows > 0 ? rows * per_row : 0;
    out.pages = AINALL_page_count(count, per_page);
    out.page = AINALL_clamp_page(page, out.pages);
    for (int k = 0; k < per_page; ++k) {
        // With 3 a row and 4 rows, page 1 holds items 12 to 23; k = 4 is item 16, in the second
        // row and the second column.
        size_t i = size_t(out.page) * size_t(per_page) + size_t(k);
        if (i >= count)
            break;
        out.pieces.push_back(item(i, first_row + k / per_row, k % per_row));
    }
    return out;
}

} // namespace

AINPAGE_page AINPAGE_channels(const double *ch, int n_ch, int max_ch, int page, int first_row,
                              int rows)
{
    size_t count = size_t(n_ch < 0 ? 0 : n_ch > max_ch ? max_ch : n_ch);
    return page_of(count, 3, page, first_row, rows, [&](size_t i, int row, int col) {
        return ROWTEXT_piece{row, CHANNEL_COLS[col],
                             ROWTEXT_alt("I%02d: *~3.4f", int(i), ROWTEXT_value(ch + i))};
    });
}

AINPAGE_page AINPAGE_variables(const AINALL_vars &vars, AINALL_AverageMode am, int page,
                               int first_row, int rows)
{
    int m = mode_index(am);
    return page_of(vars.size(), 2, page, first_row, rows, [&](size_t i, int row, int col) {
        return ROWTEXT_piece{row, VARIABLE_COLS[col],
                             ROWTEXT_alt("%14s: * ~3.3f", vars[i].name, vars[i].vals[m])};
    });
}

AINPAGE_page AINPAGE_view(AINPAGE_state *s, const double *ch, int n_ch, int max_ch,
                          const AINALL_vars &vars, int first_row, int rows)
{
    AINPAGE_page pg = s->display_ch
                          ? AINPAGE_variables(vars, s->am, s->ai_page, first_row, rows)
                          : AINPAGE_channels(ch, n_ch, max_ch, s->ai_page, first_row, rows);
    // The keys move ai_page without knowing the page count; storing the clamped page stops extra
    // Page Down presses from piling up across redraws.
    s->ai_page = pg.page;
    return pg;
}

const char *AINPAGE_mode_text(AINALL_AverageMode am, int pages)
{
    return (pages >= 2 ? MODE_SCROLL_TEXT : MODE_TEXT)[mode_index(am)];
}

AINALL_AverageMode AINPAGE_next_mode(AINALL_AverageMode am)
{
    // The last average wraps round to instants: (2 + 1) % 3 = 0.
    return AINALL_AverageMode((mode_index(am) + 1) % N_MODES);
}

const char *AINPAGE_next_mode_label(AINALL_AverageMode am)
{
    return MODE_LABEL[AINPAGE_next_mode(am)];
}

const char *AINPAGE_view_label(BOOL display_ch)
{
    return display_ch ? "V Display channels" : "V Display variables";
}

int AINPAGE_channel_slot(int msg_type)
{
    // In slot order: the index found is the AINALL_AverageMode whose values the message carries.
    const int types[N_MODES] = {MSG_IO_INSTANT, MSG_IO_RUNNINGAVG, MSG_IO_AVG};
    for (int m = 0; m < N_MODES; ++m)
        if (types[m] == msg_type)
            return m;
    return -1;
}

BOOL AINPAGE_keypress(AINPAGE_state *s, int key)
{
    switch (key) {
    case 'a':
    case 'A': s->am = AINPAGE_next_mode(s->am); return TRUE;
    case 'v':
    case 'V': s->display_ch = s->display_ch ? FALSE : TRUE; return TRUE;
    case KEY_NPAGE: s->ai_page++; return FALSE;
    // May reach -1 here; AINPAGE_view brings it back to 0.
    case KEY_PPAGE: s->ai_page--; return FALSE;
    default: return FALSE;
    }
}

AINPAGE_choice AINPAGE_view_choice(const AINPAGE_state *s)
{
    // The choice names the target view instead of a flip, so the button gives the view on its
    // label even if the state has changed since the choice was made.
    return {TRUE, s->display_ch ? 0 : 1};
}

AINPAGE_choice AINPAGE_mode_choice(const AINPAGE_state *s)
{
    return {FALSE, int(AINPAGE_next_mode(s->am))};
}

void AINPAGE_choose(AINPAGE_state *s, const AINPAGE_choice &c)
{
    if (c.view)
        s->display_ch = c.value ? TRUE : FALSE;
    else
        s->am = AINALL_AverageMode(mode_index(AINALL_AverageMode(c.value)));
}
