/* The CAPS extinction monitor's report lines and zero schedule, as pure functions: the fields
 * of a report with their conversions, the status digits and the flags they give, durations
 * of the configuration, and the times of the scheduled zeros. */
#ifndef KIV2_CLIENTS_CAPS_REPORT_H
#define KIV2_CLIENTS_CAPS_REPORT_H

#include "consts.h"

#include <cstdint>

/* Flag bits by baseline status digit 0, 1, 2; by pump status 0, 1, 2; by monitor status 0, 1. */
extern const WORD g_caps_bits_baseline[3];
extern const WORD g_caps_bits_pump[3];
extern const WORD g_caps_bits_monitor[2];

typedef struct CAPS_report_s {
    double ext, loss; /* Mm^-1 */
    double press;     /* hPa */
    double temp;      /* C */
    double signal;    /* mV */
    double baseline;  /* the instrument's current baseline, Mm^-1 */
    int pump, baseline_status, monitor; /* status digits, brought into their ranges */
    WORD flags;
} CAPS_report;

/* The flags of the three status digits. */
WORD CAPS_flags(int pump, int baseline_status, int monitor);

/* One comma-separated report. FALSE (a bad report) when a field up to the eighth is absent,
 * or when the status field holds fewer than five characters from its first digit on (or no
 * digit). Numbers that are not numbers stay missing through their conversions. */
BOOL CAPS_parse_report(const char *line, CAPS_report *out);

/* A duration of the configuration ("90", "1:30", "1:00:00") in whole seconds; FALSE for a
 * text that is not one. */
BOOL CAPS_duration(const char *text, int64_t *seconds);

/* The start of the schedule's current interval: from `midnight` (00:00 UTC of today) on in
 * steps of `interval`, the last start not more than one interval before `now`. */
int64_t CAPS_interval_base(int64_t midnight, int64_t now, int64_t interval);
/* The first time of an entry at `offset` after `base` that is not before `now`, in steps of
 * `interval`. */
int64_t CAPS_first_time(int64_t base, int64_t offset, int64_t interval, int64_t now);

#endif
