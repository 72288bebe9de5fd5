/* The filter sampler's carousel: the rotation through filters 1 to 8 on the advance grid, the
 * bypass under locks, the filter change, the volumes through each target, the status on the
 * bus and its adoption after a restart. filter.cpp reads the configuration into FILTER_conf
 * and hands the bus messages on. */
#ifndef KIV2_CLIENT_FILTER_CAROUSEL_H
#define KIV2_CLIENT_FILTER_CAROUSEL_H

#include "filter_plan.h"

#include "log.h"
#include "net_ds/filter.h"

#include <string>

typedef struct FILTER_conf {
    FILTER_grid grid;
    FTIME blanktime = 10;
    std::string flow_channel = "Q_Filter";
    std::string carousel_list; /* bypass channel, then filters 1 to 8, joined by ';' */
} FILTER_conf;

extern FILTER_conf g_filter_conf;
/* The data file table: "Fn" and the volumes "Qt0" to "Qt8". */
extern const LOG_map_defn g_filter_lmd[];

/* Start-up: the state cleared, the first rotation begun; the status broadcast is due 10 s
 * later and every second after. */
void FILTER_start(void);
/* One flow sample of the current segment (each pass of the main loop). */
void FILTER_accumulate_volume(void);
/* A lock (number, sender's bus name): add or remove; the carousel is bypassed while any is
 * held. */
void FILTER_add_lock(int id, const char *name);
void FILTER_remove_lock(int id, const char *name);
/* Every lock dropped; the carousel then goes into bypass (TRUE) or leaves it (FALSE). */
void FILTER_override(BOOL bypass);
void FILTER_change_begin(void);
void FILTER_change_end(void);
/* A status replayed from the bus: adopted when it is this program's own and no status of
 * this run has gone out yet. */
void FILTER_restore(const NET_FILTER_Status &s, const char *source);
/* At exit: the volumes recorded, every lock dropped, the carousel outputs off. */
void FILTER_cleanup(void);

/* Record "s" with the current time. */
void FILTER_state_change(void);

#endif
