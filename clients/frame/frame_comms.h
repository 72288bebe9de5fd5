/* The comms states of the loop and the bad-report rule, apart from the links, so that the
 * rules can be checked on their own. Internal to the frame. */
#ifndef KIV2_CLIENT_FRAME_COMMS_H
#define KIV2_CLIENT_FRAME_COMMS_H

#include "frame.h"

/* What a comms step does outside the client's hooks; the loop gives the real actions. */
typedef struct frame_comms_io {
    void (*monitor)(const char *fmt); /* a monitor text taking the prefix */
    void (*reset_port)(void);         /* SERIALCOM_reset of the instrument port */
    BOOL (*stop_pending)(void);       /* UTIL_exit_poll */
    unsigned long (*overlong_lines)(void); /* SERIALCOM_overlong_lines of the instrument port;
                                            * NULL: reads never drop a line */
} frame_comms_io;

typedef struct frame_comms {
    BOOL have_comms; /* the instrument is reporting */
    BOOL had_comms;  /* the last attempt or working period succeeded: short pause, no reset */
} frame_comms;

/* Before the first pass: the first start of comms. */
void frame_comms_begin(frame_comms *st, const FRAME_client *c, const frame_comms_io *io);
/* Step 1 of a pass: one unit of work while comms stand, else one attempt to start them. A
 * unit of work that failed while the instrument port dropped a line too long for the client's
 * buffer read a bad report, not a lost device: the line was skipped to its end, and comms
 * stand unless it is one bad report too many. */
void frame_comms_step(frame_comms *st, const FRAME_client *c, const frame_comms_io *io);
/* The bad-report rule for one report of instrument_work: TRUE while the pass counts as work
 * done; FALSE, after "%s: Excessive bad reports", at the 11th bad report since the count was
 * last cleared. */
BOOL frame_count_report(BOOL parsed, int *bad_reports, void (*monitor)(const char *fmt));

/* Bad reports tolerated since the last start of comms. */
#define FRAME_MAX_BAD_REPORTS 10

#endif
