/* The GRIMM sizer's lines, judged as pure functions: what a line's tag says, where a line's
 * eight values go in the channel arrays, the cumulative counts turned into per-channel
 * concentrations, the housekeeping line, and the flow from two sampled-volume readings. */
#ifndef KIV2_CLIENTS_GRIMM_LINES_H
#define KIV2_CLIENTS_GRIMM_LINES_H

#include "consts.h"
#include "net_ds/grimm.h"

#define GRIMM_LINE_VALUES 8

typedef enum {
    GRIMM_LINE_COUNTS,   /* 'C', 'N' first half; 'c', 'n' second half */
    GRIMM_LINE_SIZES,    /* 'J' first half, 'j' second half */
    GRIMM_LINE_HOUSEKEEPING, /* 'P' */
    GRIMM_LINE_IGNORED,  /* 'K', 'M', 'm' */
    GRIMM_LINE_BAD       /* anything else */
} GRIMM_line_kind;

/* The kind of a line from its first character; `second_half` says which half of a cycle a
 * count or size line belongs to. */
GRIMM_line_kind GRIMM_classify(const char *line, BOOL *second_half);

/* The channels in use from "Channels": 1 to 31; anything else gives 31. */
int GRIMM_channels(int configured);

/* Offset of a line's eight values in the channel arrays: with more than 15 channels a cycle
 * has four lines (first half 0 or 8, second half 15 or 23, by `even_odd`), with fewer two (0
 * and 8). */
int GRIMM_offset(int n_channels, BOOL second_half, BOOL even_odd);

/* The size lines of one cycle: n / 8 + 1. */
int GRIMM_lines_per_cycle(int n_channels);

/* Whether a count line whose tag's second character is '0' is followed by a flow poll. */
BOOL GRIMM_poll_due(int n_channels, BOOL second_half, BOOL even_odd);

/* Fields 1 to 8 of a line as numbers (missing where not a number); FALSE when one is absent. */
BOOL GRIMM_read_values(const char *line, double values[GRIMM_LINE_VALUES]);

/* The state of the count lines: the number of channels and the last cumulative counts. */
typedef struct GRIMM_counts_s {
    int n_channels;
    double bins_save[GRIMM_MAX_CHANNELS];
} GRIMM_counts;

/* One channel value the count step gives. */
typedef struct GRIMM_taken_s {
    int channel; /* index from 0 */
    double dN;   /* cm^-3, or missing */
} GRIMM_taken;

/* The concentration of `count` particles at `Q` L/min: count / (Q x 0.1 x 1000) x 1.2;
 * missing when the count is missing or Q is not a finite number above 0. */
double GRIMM_concentration(double count, double Q);

/* The count step of a line at `offset`: saves its cumulative counts, and gives in `out` the
 * channel concentrations the line settles (at most nine: its own channels and the channel
 * just below it). Channels from n_channels on are never given. Returns how many. */
int GRIMM_count_step(GRIMM_counts *c, int offset, const double values[GRIMM_LINE_VALUES],
                     double Q, GRIMM_taken out[GRIMM_LINE_VALUES + 1]);

/* The count lines of one record cycle, taken in together: the counts of a cycle are used only
 * once all its lines have come in their order, so that a lost or garbled line never moves
 * counts into other channels. */
#define GRIMM_CYCLE_MAX_LINES 4
typedef struct GRIMM_cycle_s {
    int next_line; /* the line of the cycle expected next, from 0 */
    int n_taken;
    GRIMM_taken taken[GRIMM_CYCLE_MAX_LINES * (GRIMM_LINE_VALUES + 1)];
} GRIMM_cycle;

typedef enum {
    GRIMM_CYCLE_GOES_ON,     /* the line continues the cycle */
    GRIMM_CYCLE_COMPLETE,    /* the line ends the cycle: its channel values are in `taken` */
    GRIMM_CYCLE_OUT_OF_STEP, /* the line does not continue the cycle, nor can it start one:
                              * the cycle is dropped and the next first line starts again */
    GRIMM_CYCLE_IMPOSSIBLE   /* negative counts, or counts that rise with the size: a bad
                              * line; the cycle is dropped */
} GRIMM_cycle_result;

/* The count lines of a cycle: two with 15 channels or fewer, else four. */
int GRIMM_cycle_lines(int n_channels);
/* Forgets the lines taken so far: the next cycle begins with its first line. */
void GRIMM_cycle_restart(GRIMM_cycle *cy);
/* Takes a count line into the cycle. A line continues the cycle when it is of the half the
 * cycle expects next and its cumulative counts go on from those of the line before (a channel
 * that two lines both give has the same count in both; the first new channel is not above
 * the channel below it). A first-half line that does not continue the cycle starts a new
 * one. `line` gets the line's place in the cycle (its even or odd line decides the offset
 * and the flow poll) when the line was taken. */
GRIMM_cycle_result GRIMM_cycle_add(GRIMM_cycle *cy, GRIMM_counts *c, BOOL second_half,
                                   const double values[GRIMM_LINE_VALUES], double Q, int *line);

/* The housekeeping values of a 'P' line (fields 6 to 15). */
typedef struct GRIMM_housekeeping_s {
    int loc, gf, error_code, batt, I_motor, zero_filter, cal, sens[3];
} GRIMM_housekeeping;
/* FALSE when the line has fewer than sixteen fields. */
BOOL GRIMM_parse_housekeeping(const char *line, GRIMM_housekeeping *hk);

/* The volume of an answer line to "M": the number at the first decimal digit after the first
 * 'V'. FALSE when the line has no 'V' or no digit after it. */
BOOL GRIMM_parse_volume(const char *line, double *volume);

/* The flow in L/min between two volume readings in m^3 taken at `t0` and `t1`: missing when
 * either reading is missing or no time passed. */
double GRIMM_flow(double v0, FTIME t0, double v1, FTIME t1);

#endif
