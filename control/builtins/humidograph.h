/* The decisions of the humidograph builtin that depend on nothing but their inputs: reading
 * a setpoint text, checking a setpoint from the bus, merging scheduled setpoints, the pump's
 * control voltage and the span-check locks. The builtin (humidograph.cpp) applies them to the
 * bus; the unit tests call them directly. The console's humidograph display has names of the
 * same prefix, hence the namespace of the builtin's units. */
#ifndef KIV2_CONTROL_HUMIDOGRAPH_H
#define KIV2_CONTROL_HUMIDOGRAPH_H

#include "ll.h"
#include "netmsg.h"

namespace control_humidograph {

/* A setpoint. The missing value (9.999e-99) in a, b or pump, and a range of -1, leave that
 * output alone. */
typedef struct HUMIDOGRAPH_setpoint {
    double a, b, pump;
    int range; /* 0 low, 1 high, -1 unchanged */
} HUMIDOGRAPH_setpoint;

/* Every part missing. */
HUMIDOGRAPH_setpoint HUMIDOGRAPH_setpoint_none(void);

/* A setpoint text: up to four fields a;b;pump;range (split at ';' or ',', up to 64
 * characters each). a, b and pump are numbers, an empty or absent field missing; range is
 * 1 for a field beginning with 'H' or 'h' or reading as a nonzero number, 0 for any other
 * text, -1 when empty or absent. FALSE when no field sets an output (every field empty, or
 * none of them a number where one is needed): no setpoint, `*out` all missing. `*bad` (when
 * given) names, comma-separated, the non-empty fields that are no finite number (taken as
 * missing) and fields longer than 64 characters; empty when none. */
BOOL HUMIDOGRAPH_setpoint_parse(const char *text, HUMIDOGRAPH_setpoint *out, char bad[32]);

/* A setpoint from the bus as the outputs take it: a value that is not finite, and a range
 * other than -1, 0 or 1, counts as missing. `bad` as for the parse; TRUE when nothing was
 * dropped. */
BOOL HUMIDOGRAPH_setpoint_check(const HUMIDOGRAPH_setpoint *in, HUMIDOGRAPH_setpoint *out,
                                char bad[32]);

/* Copies into `last` every part of `p` that is given. */
void HUMIDOGRAPH_setpoint_merge(HUMIDOGRAPH_setpoint *last, const HUMIDOGRAPH_setpoint *p);

/* The pump's control voltage for a setting of -100 to 100: 5 V + 0.04 V per unit, limited to
 * 1.2 to 8.8 V. */
double HUMIDOGRAPH_pump_voltage(double pump);

/* The sources whose span check runs, one lock per bus name (compared exactly, at most 31
 * characters). */
typedef struct HUMIDOGRAPH_spanchecklock {
    char name[32];
} HUMIDOGRAPH_spanchecklock;

/* Holds the lock of `source`, replacing an earlier one of the same name. FALSE when memory
 * ran out (the list then lacks it). */
BOOL HUMIDOGRAPH_lock_hold(LL_TYPE *locks, const char *source);
/* Removes the lock of `source`; gives how many were removed. */
size_t HUMIDOGRAPH_lock_release(LL_TYPE *locks, const char *source);

} // namespace control_humidograph

#endif
