/* The help window ("PERSISTENT_HELP"): the console's general keys, opened and closed with F1
 * or CTRL-H, scrolled with PgUp and PgDn. The text carries its own markup: '^' switches bold
 * on and off (a state that carries across lines), '!' at the start of a line centres the
 * rest of it. */
#include "dispgen.h"

#include "wins.h"

#include <cstring>

namespace {

// TEXT_ROWS is ROWS_ less the two border rows, and LAST_COL is COLS_ - 2, the last column inside
// the right border, so these change together. CTRL_H is the control code a terminal sends for
// CTRL-H.
constexpr int COLS_ = 60, ROWS_ = 12, TEXT_ROWS = 10, LAST_COL = 58, STEP = 3, CTRL_H = 8;

const char g_help_message[] = "^!Use PGUP/PGDN to scroll\n"
                              "^!General keystrokes\n"
                              "\n"
                              "^CTRL-W^        Close the focused window\n"
                              "^CTRL-M^,       Show the root menu\n"
                              "^ESC^, or\n"
                              "^ENTER^\n"
                              "^ALT-X^         Select root menu entry X,\n"
                              "                outside of root menu\n"
                              "^F12^           Display the online log entry window\n"
                              "^CTRL-E^        Show/hide the error window\n"
                              "^CTRL-C^        Quit\n"
                              "^M^             Show the menu for the focused window\n"
                              "^TAB^           Cycles window focus\n"
                              "\n";

// start_line counts the text rows scrolled off above the window, 0 at the top; line_count limits
// how far it may grow.
struct HELP_prv_data {
    WINS_window *win;
    int start_line;
    int line_count;
    const char *use_msg;
};

// Text rows count from 1. With start_line 3, rows 4 to 13 are visible and land on window rows 1 to
// 10.
bool visible(const HELP_prv_data *p, int cy)
{
    return cy > p->start_line && cy <= p->start_line + TEXT_ROWS;
}

/* Draws the text from its first row on and gives the number of text rows it took. */
int draw_text(HELP_prv_data *p)
{
    WINDOW *w = p->win->win;
    bool bold = false;
    int cx = 1, cy = 1;
    wattrset(w, WINS_ATTR_TEXT);
    // The walk begins at the first character even when scrolled, since the bold state and the row
    // number at the top of the view depend on all the text before it.
    for (const char *c = p->use_msg; *c; c++) {
        if (*c == '\n') {
            cy++;
            cx = 1;
        } else if (*c == '^') {
            bold = !bold;
            wattrset(w, bold ? WINS_ATTR_FOCUS : WINS_ATTR_TEXT);
        } else if (*c == '!') {
            const char *end = strchr(c + 1, '\n');
            size_t n = end ? size_t(end - c - 1) : strlen(c + 1);
            if (visible(p, cy)) {
                char row[COLS_ + 1];
                // A centred line is cut at COLS_ characters, which leaves the last byte of the
                // buffer for the terminator.
                memcpy(row, c + 1, n < COLS_ ? n : COLS_);
                row[n < COLS_ ? n : COLS_] = '\0';
                WINS_center_string(p->win, row, cy - p->start_line);
            }
            if (!end)
                break;
            // The loop's own c++ then steps over the newline, so the row has to be advanced here.
            c = end;
            cy++;
            cx = 1;
        } else {
            // The wrap waits for a further character, so a line of exactly 58 characters leaves no
            // empty row before its newline.
            if (cx > LAST_COL) {
                cy++;
                if (cy > p->start_line + TEXT_ROWS)
                    break;
                cx = 1;
            }
            if (visible(p, cy))
                mvwaddch(w, cy - p->start_line, cx, chtype((unsigned char)*c));
            cx++;
        }
    }
    return cy;
}

BOOL HELP_init(void *private_data, DISPLAY_common_params *, DISPLAY_match_params *, void *)
{
    HELP_prv_data *p = static_cast<HELP_prv_data *>(private_data);
    p->start_line = 0;
    p->use_msg = g_help_message;
    // One more than the newlines, the same number draw_text returns for this text: 15 newlines
    // give 16. Scrolling is thus bounded before the first draw.
    p->line_count = 1;
    for (const char *c = p->use_msg; *c; c++)
        p->line_count += *c == '\n';
    p->win = WINS_create(nullptr, COLS_, ROWS_);
    return p->win ? TRUE : FALSE;
}

void HELP_cleanup(void *private_data)
{
    WINS_delete(static_cast<HELP_prv_data *>(private_data)->win);
}

// The toggle keys work without the focus, and after a toggle the key still goes on to the default
// handler; the scroll keys are taken only when the window has the focus.
BOOL HELP_keypress(void *private_data, DISPLAY_common_params *, DISPLAY_keypress *kp, void *)
{
    HELP_prv_data *p = static_cast<HELP_prv_data *>(private_data);
    int key = kp->key;
    if (key == KEY_F(1) || key == CTRL_H) {
        if (!p->win->visible) {
            WINS_focus_window(p->win);
            WINS_center(p->win);
        } else {
            WINS_hide_window(p->win);
        }
    }
    if (WINS_default_keyhandler(p->win, key))
        return TRUE;
    if (!p->win->focused)
        return FALSE;
    if (key == KEY_NPAGE) {
        // With 16 rows the limit is 6, so PgDn moves 0, 3, 6 and stays there. A text shorter than
        // the window makes the limit negative, hence the second clamp to 0.
        int last = p->line_count - TEXT_ROWS;
        p->start_line += STEP;
        if (p->start_line > last)
            p->start_line = last;
        if (p->start_line < 0)
            p->start_line = 0;
        return TRUE;
    }
    if (key == KEY_PPAGE) {
        p->start_line = p->start_line > STEP ? p->start_line - STEP : 0;
        return TRUE;
    }
    return FALSE;
}

// Drawing also refreshes line_count, the limit the next PgDn uses.
void HELP_update(void *private_data, DISPLAY_common_params *, void *)
{
    HELP_prv_data *p = static_cast<HELP_prv_data *>(private_data);
    if (!p->win->visible)
        return;
    WINS_draw_frame(p->win, "Help", WINS_frame_attr(p->win));
    p->line_count = draw_text(p);
}

} // namespace

const DISPLAY_DECL DDCL_help = {
    sizeof(HELP_prv_data), HELP_init, HELP_cleanup, HELP_update, nullptr, HELP_keypress, nullptr,
};
