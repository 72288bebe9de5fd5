/* The scrolling line buffer of the raw serial recorder display. */
#include "rawdatarec_logic.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

char *row_at(RAWDATAREC_screen *s, int row)
{
    return s->display_buffer + row * RAWDATAREC_COLS;
}

/* Drops the top row and appends a blank one. */
void RAWDATAREC_advanceline(RAWDATAREC_screen *s)
{
    memmove(s->display_buffer, row_at(s, 1), (RAWDATAREC_ROWS - 1) * RAWDATAREC_COLS);
    memset(row_at(s, RAWDATAREC_ROWS - 1), ' ', RAWDATAREC_COLS);
}

/* Makes sure the current row lies inside the buffer, scrolling when it is past the last. */
void keep_in_buffer(RAWDATAREC_screen *s)
{
    if (s->cur_line > RAWDATAREC_ROWS - 1) {
        RAWDATAREC_advanceline(s);
        s->cur_line = RAWDATAREC_ROWS - 1;
    }
}

/* A slot with a line: its time is neither the empty mark nor something that is no time. */
bool holds_line(const NET_RAWDATAREC_OneLine &l)
{
    FTIME t = l.reptime;
    return t != -1.0 && std::isfinite(t);
}

} // namespace

void RAWDATAREC_screen_init(RAWDATAREC_screen *s)
{
    memset(s->display_buffer, ' ', sizeof s->display_buffer);
    s->cur_line = 0;
    s->last_time = -1.0;
}

void RAWDATAREC_addline(RAWDATAREC_screen *s, FTIME reptime, const char *text, size_t len)
{
    keep_in_buffer(s);
    int col = 0;
    char stamp[16];
    struct tm tm;
    time_t t = time_t(std::floor(reptime));
    if (reptime != MISSING_VALUE && std::fabs(reptime) < 1e15 && gmtime_r(&t, &tm)) {
        snprintf(stamp, sizeof stamp, "%02d:%02d:%02d ", tm.tm_hour, tm.tm_min, tm.tm_sec);
        memcpy(row_at(s, s->cur_line), stamp, 9);
        col = 9;
    }
    for (size_t i = 0; i < len && text[i]; i++) {
        if (col >= RAWDATAREC_COLS) {
            s->cur_line++;
            keep_in_buffer(s);
            col = RAWDATAREC_WRAP_COL;
        }
        row_at(s, s->cur_line)[col++] = text[i];
    }
    s->cur_line++;
}

int RAWDATAREC_updatelines(RAWDATAREC_screen *s, const NET_RAWDATAREC_Lines &lines)
{
    const int n = int(sizeof lines.lines / sizeof lines.lines[0]);
    const FTIME since = s->last_time;
    bool taken[n] = {};
    int added = 0;
    for (;;) {
        int next = -1;
        for (int k = 0; k < n; k++) {
            const NET_RAWDATAREC_OneLine &l = lines.lines[k];
            if (taken[k] || !holds_line(l) || (since != -1.0 && !(l.reptime > since)))
                continue;
            if (next < 0 || l.reptime < lines.lines[next].reptime)
                next = k;
        }
        if (next < 0)
            return added;
        taken[next] = true;
        const NET_RAWDATAREC_OneLine &l = lines.lines[next];
        RAWDATAREC_addline(s, l.reptime, l.line, sizeof l.line);
        s->last_time = l.reptime;
        added++;
    }
}

std::string RAWDATAREC_row(const RAWDATAREC_screen &s, int row)
{
    std::string out(s.display_buffer + row * RAWDATAREC_COLS, RAWDATAREC_COLS);
    for (char &c : out)
        if ((unsigned char)c < 0x20 || c == 0x7f)
            c = ' ';
    return out;
}
