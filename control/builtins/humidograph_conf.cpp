/* Reading a humidograph entry: the channels, the idle, initial and span-check setpoints,
 * scanning, the start-up period, the low-flow check and the schedule, every other child of
 * "Setpoint". */
#include "humidograph_prv.h"

#include "bconf.h"

#include <cstdio>

namespace control_humidograph {

namespace {

/* A setpoint text; FALSE when it gives none (the caller says so). Fields that cannot be read
 * beside those that can are said. */
BOOL setpoint_of(const BCONF_entry &e, const char *key, const char *text,
                 HUMIDOGRAPH_setpoint *out)
{
    char bad[32];
    BOOL valid = HUMIDOGRAPH_setpoint_parse(text, out, bad);
    if (valid && bad[0]) {
        char what[96];
        snprintf(what, sizeof what, "has fields that are no number (%s); those left alone", bad);
        BCONF_complain(&e, key, text, what);
    }
    return valid;
}

HUMIDOGRAPH_setpoint fixed_setpoint(const BCONF_entry &e, const char *key)
{
    HUMIDOGRAPH_setpoint sp;
    const char *text = CONF_lookup(e.local, key);
    if (text && !setpoint_of(e, key, text, &sp))
        BCONF_complain(&e, key, text, "gives no setpoint; none used");
    return text ? sp : HUMIDOGRAPH_setpoint_none();
}

/* Children of "Setpoint" that are no schedule entry. */
const char *const FIXED[] = {"Init", "Idle", "Spancheck", nullptr};

} // namespace

BOOL HUMIDOGRAPH_read_conf(HUMIDOGRAPH_prv_data *pd, CONF_node *local,
                           std::vector<HUMIDOGRAPH_entry> *schedule)
{
    BCONF_entry e = BCONF_entry_of(local);
    BCONF_channel(&e, "Chan;A", "HumidographA", pd->chan_a);
    BCONF_channel(&e, "Chan;B", "HumidographB", pd->chan_b);
    BCONF_channel(&e, "Chan;Pump", "HumidographPump", pd->chan_pump);
    const char *range = CONF_lookup(local, "Chan;PumpRange");
    if (!BCONF_keep_text(range ? range : "PumpRange", &pd->range_mask,
                         "(pd->range_mask=(char *)malloc(strlen(ret)+1)) != NULL"))
        return FALSE;
    pd->sp_idle = fixed_setpoint(e, "Setpoint;Idle");
    pd->sp_init = fixed_setpoint(e, "Setpoint;Init");
    pd->sp_spancheck = fixed_setpoint(e, "Setpoint;Spancheck");
    pd->scanning = BCONF_bool(&e, "Scanning", TRUE);
    pd->startup_time = BCONF_duration(&e, "StartupTime", 60);
    BCONF_channel(&e, "Chan;Flow", "", pd->chan_flow);
    pd->flow_shutoff = BCONF_number(&e, "MinimumFlow", -1);
    auto read = [&e](const char *key, const char *text, HUMIDOGRAPH_entry *entry) {
        if (setpoint_of(e, key, text, &entry->sp))
            return true;
        BCONF_complain(&e, key, text, "gives no setpoint; entry ignored");
        return false;
    };
    BCONF_schedule(&e, "Setpoint", FIXED, read, schedule);
    return TRUE;
}

} // namespace control_humidograph
