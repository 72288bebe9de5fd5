/* Setpoints, the pump voltage and the span-check locks (see humidograph.h). */
#include "humidograph.h"

#include "util.h"

#include <cmath>
#include <cstring>

namespace control_humidograph {

namespace {

// Turns setpoint texts and bus setpoints into values the outputs can take, merges partial
// setpoints and keeps the span-check locks. Parse and check mark an unusable part as missing and
// name it in `bad`; merge skips missing parts, so an earlier setting survives. The loops reach a,
// b and pump by index through value_of, in the order of these names; range, index 3, is an int and
// is handled apart.
const char *const FIELD_NAMES[] = {"A", "B", "Pump", "Range"};

void note_bad(char bad[32], int field)
{
    if (!bad)
        return;
    if (bad[0])
        strcat(bad, ",");
    // The longest list, "A,B,Pump,Range", takes 14 characters and fits `bad` as long as no field
    // is noted twice.
    strcat(bad, FIELD_NAMES[field]);
}

double *value_of(HUMIDOGRAPH_setpoint *p, int field)
{
    double *values[] = {&p->a, &p->b, &p->pump};
    return values[field];
}

int range_of(const char *field)
{
    if (!field[0])
        return -1;
    if (field[0] == 'H' || field[0] == 'h')
        return 1;
    double v = UTIL_atofv(field);
    return !UTIL_is_missing(v) && v != 0 ? 1 : 0;
}

} // namespace

HUMIDOGRAPH_setpoint HUMIDOGRAPH_setpoint_none(void)
{
    return HUMIDOGRAPH_setpoint{MISSING_VALUE, MISSING_VALUE, MISSING_VALUE, -1};
}

BOOL HUMIDOGRAPH_setpoint_parse(const char *text, HUMIDOGRAPH_setpoint *out, char bad[32])
{
    *out = HUMIDOGRAPH_setpoint_none();
    if (bad)
        bad[0] = 0;
    BOOL any = FALSE; /* a field that sets an output */
    for (int i = 0; i < 4; ++i) {
        char field[65] = "";
        BOOL whole = UTIL_stringfield(text ? text : "", i, ";,", field, sizeof field);
        if (!field[0])
            continue;
        if (!whole)
            note_bad(bad, i);
        if (i == 3) {
            out->range = range_of(field);
            // Text that is not empty gives 0 or 1 here, never -1, so a range field alone makes a
            // valid setpoint.
            any = TRUE;
            continue;
        }
        double v = UTIL_atofv(field);
        if (UTIL_is_missing(v) || !std::isfinite(v)) {
            // A field that was cut short has been noted above already.
            if (whole)
                note_bad(bad, i);
            continue;
        }
        *value_of(out, i) = v;
        any = TRUE;
    }
    return any;
}

BOOL HUMIDOGRAPH_setpoint_check(const HUMIDOGRAPH_setpoint *in, HUMIDOGRAPH_setpoint *out,
                                char bad[32])
{
    *out = *in;
    if (bad)
        bad[0] = 0;
    BOOL clean = TRUE;
    // MISSING_VALUE is itself finite, so a part left out on purpose passes and the setpoint still
    // counts as clean.
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(*value_of(out, i))) {
            *value_of(out, i) = MISSING_VALUE;
            note_bad(bad, i);
            clean = FALSE;
        }
    if (out->range < -1 || out->range > 1) {
        out->range = -1;
        note_bad(bad, 3);
        clean = FALSE;
    }
    return clean;
}

void HUMIDOGRAPH_setpoint_merge(HUMIDOGRAPH_setpoint *last, const HUMIDOGRAPH_setpoint *p)
{
    HUMIDOGRAPH_setpoint given = *p;
    for (int i = 0; i < 3; ++i)
        if (!UTIL_is_missing(*value_of(&given, i)))
            *value_of(last, i) = *value_of(&given, i);
    if (p->range != -1)
        last->range = p->range;
}

double HUMIDOGRAPH_pump_voltage(double pump)
{
    // The limits take hold beyond -95 and 95: a setting of 95 gives 5 + 3.8 = 8.8 V, while 100
    // would give 9 V and is held at 8.8.
    double v = 5.0 + pump * (9.0 - 1.0) / 200.0;
    return v < 1.2 ? 1.2 : v > 8.8 ? 8.8 : v;
}

namespace {

BOOL same_name(void *data, void *param)
{
    return strcmp(static_cast<HUMIDOGRAPH_spanchecklock *>(data)->name,
                  static_cast<const char *>(param)) == 0;
}

} // namespace

BOOL HUMIDOGRAPH_lock_hold(LL_TYPE *locks, const char *source)
{
    HUMIDOGRAPH_spanchecklock l = {};
    UTIL_strncpynt(l.name, source, sizeof l.name);
    // Releasing first keeps one lock per name, so a source that reports several phases in a row is
    // let go by a single release.
    HUMIDOGRAPH_lock_release(locks, l.name);
    return LL_insert_tail(locks, &l, sizeof l) != nullptr;
}

size_t HUMIDOGRAPH_lock_release(LL_TYPE *locks, const char *source)
{
    char name[32];
    // Cut to the same length as in hold; a name over 31 characters would otherwise never match its
    // stored lock.
    UTIL_strncpynt(name, source, sizeof name);
    return LL_selective_delete(locks, same_name, name);
}

} // namespace control_humidograph
