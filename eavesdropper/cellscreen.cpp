// The filters' scrolling cell screen and their send queue.
#include "cellscreen.h"
#include "eavesdropper.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Drops whole rows from the top until the insertion index lies inside the array.
void scroll_to_fit(CELLSCREEN *cs)
{
    if (cs->ins < cs->size)
        return;
    size_t cols = (size_t)cs->cols;
    // One row more than the whole rows past the end, so the index lands in the last row. At 80 x
    // 24 (1920 cells), index 1920 drops 1 row and becomes 1840; index 2000 drops 2 and also
    // becomes 1840.
    size_t drop = (cs->ins - cs->size) / cols + 1;
    // After a shrink the index can lie so far out that no old row survives. Taking this branch
    // also keeps the subtraction below from wrapping.
    if (drop * cols >= cs->size) {
        std::memset(cs->cells, 0, cs->size * sizeof *cs->cells);
    } else {
        size_t keep = cs->size - drop * cols;
        std::memmove(cs->cells, cs->cells + drop * cols, keep * sizeof *cs->cells);
        std::memset(cs->cells + keep, 0, drop * cols * sizeof *cs->cells);
    }
    cs->ins -= drop * cols;
}

} // namespace

void CELLSCREEN_clear(CELLSCREEN *cs)
{
    std::free(cs->cells);
    *cs = CELLSCREEN{};
}

BOOL CELLSCREEN_fit(CELLSCREEN *cs, int cols, int rows)
{
    if (cols <= 0 || rows <= 0) {
        // CELLSCREEN_clear zeroes the index, so it is carried over: the next fit with room goes on
        // from the same place.
        size_t ins = cs->ins;
        CELLSCREEN_clear(cs);
        cs->ins = ins;
        return FALSE;
    }
    size_t want = (size_t)cols * (size_t)rows;
    if (cs->cells && want == cs->size) {
        cs->cols = cols;
        return TRUE;
    }
    int *cells = static_cast<int *>(std::realloc(cs->cells, want * sizeof *cells));
    if (!cells) {
        fprintf(stderr, "%sassertion failed (%s:%i): %s: %s\n", g_dbg_msg_title, __FILE__,
                __LINE__, "realloc(cells)", std::strerror(errno));
        return FALSE; // the old array stays as it was, consistent with its own width
    }
    // realloc leaves the added tail undefined, and 0 is what marks an empty cell. On the first fit
    // the old size is 0, so the whole array is cleared.
    if (want > cs->size)
        std::memset(cells + cs->size, 0, (want - cs->size) * sizeof *cells);
    cs->cells = cells;
    cs->size = want;
    cs->cols = cols;
    return TRUE;
}

BOOL CELLSCREEN_printable(int c)
{
    return c == ' ' || std::isalnum(c) || std::ispunct(c);
}

void CELLSCREEN_add(CELLSCREEN *cs, int c, int attr)
{
    if (!cs->cells)
        return;
    size_t cols = (size_t)cs->cols;
    if (c == '\r' || c == '\n') {
        // At width 80, index 85 goes to 160, and so does index 80.
        cs->ins = (cs->ins / cols + 1) * cols;
        scroll_to_fit(cs);
        return;
    }
    if (!CELLSCREEN_printable(c)) {
        c = '.';
        attr |= A_REVERSE;
    }
    // Filling the last cell leaves the index equal to the size; the scroll waits for the next
    // character, so a full bottom row does not push the top row out early.
    scroll_to_fit(cs);
    cs->cells[cs->ins++] = (c & 0xFF) | attr;
}

int CELLSCREEN_column(const CELLSCREEN *cs)
{
    return cs->cols > 0 ? (int)(cs->ins % (size_t)cs->cols) : 0;
}

void CELLSCREEN_draw(const CELLSCREEN *cs, BOOL cursor)
{
    if (!cs->cells)
        return;
    size_t cols = (size_t)cs->cols;
    for (size_t i = 0; i < cs->size; i++)
        mvaddch((int)(i / cols), (int)(i % cols), cs->cells[i] ? (chtype)cs->cells[i] : ' ');
    if (cursor && cs->ins < cs->size)
        mvaddch((int)(cs->ins / cols), (int)(cs->ins % cols),
                ' ' | ((g_tick & 2) ? A_REVERSE : A_NORMAL));
}

BOOL SENDQUEUE_push(SENDQUEUE *q, BYTE b)
{
    if (q->n >= SENDQUEUE_SIZE)
        return FALSE;
    q->bytes[q->n++] = b;
    return TRUE;
}

size_t SENDQUEUE_take(SENDQUEUE *q, BYTE *out, size_t max)
{
    size_t n = q->n < max ? q->n : max;
    if (n == 0)
        return 0;
    std::memcpy(out, q->bytes, n);
    // The remaining bytes move to the front; source and target may overlap, which memcpy does not
    // allow.
    std::memmove(q->bytes, q->bytes + n, q->n - n);
    q->n -= n;
    return n;
}
