/* The private record of one cut-point instance, shared by the builtin's two units: the
 * reading of its entry (cutpoints_conf.cpp) and its outputs and messages (cutpoints.cpp). The
 * registry allocates it zero-filled. */
#ifndef KIV2_CONTROL_CUTPOINTS_PRV_H
#define KIV2_CONTROL_CUTPOINTS_PRV_H

#include "cutpoints.h"

#include "conf.h"

#include <vector>

namespace control_cutpoints {

typedef struct CUTPOINTS_prv_data {
    FTIME flush_time;          /* seconds of flush after a change of the cut; 0 none */
    FTIME output_change_time;  /* time of the last apply; -1 before the first */
    CUTPOINTS_cutpoint cp_output; /* the cut on the output */
    BOOL output_driven;        /* a cut was applied to the output: its owner may ask again */
    CUTPOINTS_cutpoint cp_last;   /* the schedule's most recent cut; -1 none yet */
    CUTPOINTS_cutpoint cp_idle;   /* applied when scanning is turned off; -1 none */
    BOOL scanning;             /* the schedule drives the output */
    char *val_mask;            /* the impactor output's digital channels; "" none */
} CUTPOINTS_prv_data;

/* One schedule entry: its offset into the hour and its cut (never none). */
typedef struct CUTPOINTS_entry {
    double offset;
    CUTPOINTS_cutpoint cp;
} CUTPOINTS_entry;

/* Reads the entry's keys into `pd` and its schedule into `schedule`, in configuration order.
 * FALSE only when memory runs out (reported). */
BOOL CUTPOINTS_read_conf(CUTPOINTS_prv_data *pd, CONF_node *local,
                         std::vector<CUTPOINTS_entry> *schedule);

} // namespace control_cutpoints

#endif
