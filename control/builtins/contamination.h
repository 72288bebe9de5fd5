/* The decisions of the contamination and bypass builtin that depend on nothing but their
 * inputs: the lock lists and their flags word, the wind sectors, the particle-count criterion
 * and the hold-and-release of a criterion's lock. The builtin (contamination.cpp) applies
 * them to the bus; the unit tests call them directly. */
#ifndef KIV2_CONTROL_CONTAMINATION_H
#define KIV2_CONTROL_CONTAMINATION_H

#include "ll.h"
#include "netmsg.h"

/* ---- Locks ----
 * A lock is the pair (number, owner). An owner is a sender's bus name, or the builtin itself:
 * its own locks are marked `internal`, and no lock from the bus, whatever name it carries
 * (a bridged program's messages go out as "KIV-CONTROL"), ever matches one of them. */
typedef struct CONTAMINATION_lock {
    NET_IO_LockID lid;
    char name[32]; /* the sender's bus name, cut to 31 characters; "KIV-CONTROL" for internal */
    BOOL internal; /* set by the builtin's own criteria */
} CONTAMINATION_lock;

/* The builtin's own locks. */
enum {
    CONTAM_BYPASS_IMPACTOR = 0,        /* bypass: impactor dP too high; released automatically */
    CONTAM_BYPASS_IMPACTOR_MANUAL = 1, /* bypass: impactor dP too high; only an override */
    CONTAM_BYPASS_ON_CONTAM = 2,       /* bypass: contamination with "BypassOnContam" */
    CONTAM_BYPASS_SPINUP = 3,          /* bypass: the spin-up after the start */
    CONTAM_LOCK_WIND_SPEED = 1,        /* contamination: wind speed below the minimum */
    CONTAM_LOCK_SECTOR = 2,            /* contamination: wind direction inside a sector */
    CONTAM_LOCK_COUNT = 3,             /* contamination: particle count criterion */
    CONTAM_LOCK_COUNT_STARTUP = 4,     /* contamination: particle count start-up */
};

/* The bit of the flags word (MSG_LOG_AVG_CONTAM_FLAGS). */
#define CONTAM_FLAG_ANY 0x0001   /* any contamination lock */
#define CONTAM_FLAG_COUNT 0x0002 /* an internal count lock (3 or 4) */
#define CONTAM_FLAG_WIND 0x0004  /* an internal wind lock (1 or 2) */

/* A lock from the bus: `id` (0 when the message had no data) and the source's name. */
CONTAMINATION_lock CONTAMINATION_bus_lock(const NET_IO_LockID *lid, const char *source);
/* One of the builtin's own locks. */
CONTAMINATION_lock CONTAMINATION_internal_lock(int id);
/* Takes out any lock of the same pair, then appends a copy. FALSE when memory ran out (the
 * list then lacks the lock). */
BOOL CONTAMINATION_lock_add(LL_TYPE *list, const CONTAMINATION_lock *lock);
/* Takes out every lock of the same pair; gives how many. */
size_t CONTAMINATION_lock_remove(LL_TYPE *list, const CONTAMINATION_lock *lock);
/* The flags word of a contamination list: 0 when it is empty. */
unsigned short CONTAMINATION_flags(LL_TYPE *contam_locks);

/* ---- Inputs ----
 * A channel value or a count decides only when it is a finite number: the missing value, NaN
 * and the infinities skip the criterion for that pass, as if nothing had come. */
BOOL CONTAMINATION_usable(double v);

/* ---- Wind sectors ----
 * A direction d is inside when min < d < max; a bound marked closed also takes d equal to
 * it. A sector through north is kept as two halves, {min, 360] and [0, max}, so that north
 * itself (0 or 360) is inside. */
typedef struct CONTAMINATION_sector {
    double min, max;
    BOOL min_closed, max_closed;
} CONTAMINATION_sector;

/* Reads one sector, "lower;upper" or "lower-upper" in degrees, into `out` and gives how many
 * pieces it takes (1, or 2 through north); 0 for a text that is no sector (a field missing
 * or no number, which a negative bound also is, or equal bounds), with the reason in `why`. */
int CONTAMINATION_parse_sector(const char *text, CONTAMINATION_sector out[2], const char **why);
BOOL CONTAMINATION_in_sector(const CONTAMINATION_sector *s, double d);

/* ---- Particle counts ----
 * Whether a count is contaminated: above `dirty`, or at least `risk` times the mean of the
 * recent counts; but never when below `clean`. A limit not above 0 is off; a missing mean
 * never decides. */
BOOL CONTAMINATION_count_dirty(double in, double mean, double dirty, double risk, double clean);

/* ---- Holding a criterion's lock ----
 * A criterion holds its lock while its condition is true; when it turns false the lock goes
 * at once, or `cleanup_time` seconds later when that is above 0 (unless the condition comes
 * back first). */
typedef struct CONTAMINATION_hold {
    BOOL holding;
    double cleanup_time;
    FTIME cleanup_done; /* when the pending release falls due; -1 none */
} CONTAMINATION_hold;

typedef enum CONTAMINATION_action {
    CONTAM_KEEP,    /* nothing to do */
    CONTAM_ADD,     /* add the criterion's lock */
    CONTAM_RELEASE, /* remove it */
} CONTAMINATION_action;

void CONTAMINATION_hold_init(CONTAMINATION_hold *h, double cleanup_time);
/* The condition as it is at `now`. */
CONTAMINATION_action CONTAMINATION_hold_step(CONTAMINATION_hold *h, BOOL condition, FTIME now);
/* CONTAM_RELEASE when a pending release fell due before `now`. */
CONTAMINATION_action CONTAMINATION_hold_due(CONTAMINATION_hold *h, FTIME now);

#endif
