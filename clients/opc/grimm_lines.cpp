/* The GRIMM sizer's lines (see grimm_lines.h). */
#include "grimm_lines.h"

#include "util.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int FIELD_SIZE = 64;
const char DELIMS[] = " \t";

double difference(double a, double b)
{
    return UTIL_is_missing(a) || UTIL_is_missing(b) ? MISSING_VALUE : a - b;
}

BOOL present(double v)
{
    return !UTIL_is_missing(v);
}

/* Whether the line of this place in the cycle is of the second half. */
BOOL second_half_line(int n_channels, int line)
{
    return line >= GRIMM_cycle_lines(n_channels) / 2;
}

/* Counts a sizer can give: none negative, and none above the count of the channel below it
 * (each is the count of particles at or above its channel's size). */
BOOL possible_counts(int n_channels, int offset, const double values[GRIMM_LINE_VALUES])
{
    for (int j = 0; j < GRIMM_LINE_VALUES && offset + j < n_channels; ++j) {
        if (present(values[j]) && values[j] < 0)
            return FALSE;
        if (j > 0 && present(values[j - 1]) && present(values[j]) && values[j] > values[j - 1])
            return FALSE;
    }
    return TRUE;
}

/* Whether a line at `offset` goes on from the counts the cycle's lines before it saved. */
BOOL continues(const GRIMM_counts *c, int offset, const double values[GRIMM_LINE_VALUES])
{
    if (offset == 0 || offset >= c->n_channels || !present(values[0]))
        return TRUE;
    /* Offset 15 repeats channel 16, which the line before gave as its last value. */
    double repeated = c->bins_save[offset];
    if (offset == 15 && present(repeated))
        return values[0] == repeated;
    double below = c->bins_save[offset - 1];
    return !present(below) || values[0] <= below;
}

} // namespace

int GRIMM_cycle_lines(int n_channels)
{
    return n_channels <= 15 ? 2 : GRIMM_CYCLE_MAX_LINES;
}

void GRIMM_cycle_restart(GRIMM_cycle *cy)
{
    cy->next_line = 0;
    cy->n_taken = 0;
}

GRIMM_cycle_result GRIMM_cycle_add(GRIMM_cycle *cy, GRIMM_counts *c, BOOL second_half,
                                   const double values[GRIMM_LINE_VALUES], double Q, int *line)
{
    const int n = c->n_channels;
    int at = cy->next_line;
    int offset = GRIMM_offset(n, second_half, at % 2);
    if (second_half != second_half_line(n, at) || !continues(c, offset, values)) {
        GRIMM_cycle_restart(cy);
        if (second_half)
            return GRIMM_CYCLE_OUT_OF_STEP;
        at = 0;
        offset = 0;
    }
    if (!possible_counts(n, offset, values)) {
        GRIMM_cycle_restart(cy);
        return GRIMM_CYCLE_IMPOSSIBLE;
    }
    if (at == 0)
        cy->n_taken = 0;
    cy->n_taken += GRIMM_count_step(c, offset, values, Q, cy->taken + cy->n_taken);
    *line = at;
    cy->next_line = (at + 1) % GRIMM_cycle_lines(n);
    return cy->next_line == 0 ? GRIMM_CYCLE_COMPLETE : GRIMM_CYCLE_GOES_ON;
}

GRIMM_line_kind GRIMM_classify(const char *line, BOOL *second_half)
{
    *second_half = FALSE;
    switch (line ? line[0] : '\0') {
    case 'c':
    case 'n':
        *second_half = TRUE;
        return GRIMM_LINE_COUNTS;
    case 'C':
    case 'N':
        return GRIMM_LINE_COUNTS;
    case 'j':
        *second_half = TRUE;
        return GRIMM_LINE_SIZES;
    case 'J':
        return GRIMM_LINE_SIZES;
    case 'P':
        return GRIMM_LINE_HOUSEKEEPING;
    case 'K':
    case 'M':
    case 'm':
        return GRIMM_LINE_IGNORED;
    default:
        return GRIMM_LINE_BAD;
    }
}

int GRIMM_channels(int configured)
{
    return configured <= 0 || configured > GRIMM_MAX_CHANNELS ? GRIMM_MAX_CHANNELS : configured;
}

int GRIMM_offset(int n_channels, BOOL second_half, BOOL even_odd)
{
    if (n_channels <= 15)
        return second_half ? 8 : 0;
    if (second_half)
        return even_odd ? 23 : 15;
    return even_odd ? 8 : 0;
}

int GRIMM_lines_per_cycle(int n_channels)
{
    return n_channels / 8 + 1;
}

BOOL GRIMM_poll_due(int n_channels, BOOL second_half, BOOL even_odd)
{
    if (!second_half)
        return n_channels <= 23;
    return n_channels <= 15 || even_odd;
}

BOOL GRIMM_read_values(const char *line, double values[GRIMM_LINE_VALUES])
{
    char field[FIELD_SIZE];
    for (int j = 0; j < GRIMM_LINE_VALUES; ++j) {
        if (!UTIL_stringfield_consec(line, j + 1, DELIMS, field, sizeof field))
            return FALSE;
        values[j] = UTIL_atofv(field);
    }
    return TRUE;
}

double GRIMM_concentration(double count, double Q)
{
    if (UTIL_is_missing(count) || !std::isfinite(count) || UTIL_is_missing(Q) ||
        !std::isfinite(Q) || Q <= 0.0)
        return MISSING_VALUE;
    return count / (Q * 0.1 * 1000.0) * 1.2;
}

int GRIMM_count_step(GRIMM_counts *c, int offset, const double values[GRIMM_LINE_VALUES],
                     double Q, GRIMM_taken out[GRIMM_LINE_VALUES + 1])
{
    const int n = c->n_channels;
    for (int j = 0; j < GRIMM_LINE_VALUES && offset + j < GRIMM_MAX_CHANNELS; ++j)
        c->bins_save[offset + j] = values[j];
    int taken = 0;
    /* The channel just below the line: its upper neighbour has only now arrived (the highest
     * channel has none, and its line gave it already). */
    if (offset > 0 && offset - 1 < n - 1)
        out[taken++] = {offset - 1,
                        GRIMM_concentration(difference(c->bins_save[offset - 1],
                                                       c->bins_save[offset]), Q)};
    for (int j = 0; j < GRIMM_LINE_VALUES; ++j) {
        int ch = offset + j;
        /* A line's last value waits for the next line, unless it is the highest channel;
         * channels the sizer does not have are no channels at all. */
        if (ch >= n || (j == GRIMM_LINE_VALUES - 1 && ch < n - 1))
            continue;
        double count = ch + 1 < n ? difference(c->bins_save[ch], c->bins_save[ch + 1])
                                  : c->bins_save[ch];
        out[taken++] = {ch, GRIMM_concentration(count, Q)};
    }
    return taken;
}

BOOL GRIMM_parse_housekeeping(const char *line, GRIMM_housekeeping *hk)
{
    char field[FIELD_SIZE];
    int v[10];
    for (int k = 0; k < 10; ++k) {
        if (!UTIL_stringfield_consec(line, 6 + k, DELIMS, field, sizeof field))
            return FALSE;
        v[k] = atoi(field);
    }
    *hk = {v[0], v[1], v[2], v[3], v[4], v[5], v[6], {v[7], v[8], v[9]}};
    return TRUE;
}

BOOL GRIMM_parse_volume(const char *line, double *volume)
{
    const char *p = line ? strchr(line, 'V') : nullptr;
    if (!p)
        return FALSE;
    while (*++p && !isdigit((unsigned char)*p))
        ;
    if (!*p)
        return FALSE;
    *volume = UTIL_atofv(p);
    return !UTIL_is_missing(*volume);
}

double GRIMM_flow(double v0, FTIME t0, double v1, FTIME t1)
{
    if (UTIL_is_missing(v0) || UTIL_is_missing(v1) || t0 < 0 || !(t1 - t0 > 0))
        return MISSING_VALUE;
    return (v1 - v0) * 1000.0 / (t1 - t0) * 60.0;
}
