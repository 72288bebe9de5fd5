/* Reading a cut-point entry: the flush time, the output, the idle cut, scanning and the
 * schedule, every other child of "Cutpoint". */
#include "cutpoints_prv.h"

#include "bconf.h"

namespace control_cutpoints {

namespace {

/* A cut-point text; one that names a cut but is neither FINE nor COARSE is taken as coarse,
 * and said so. */
CUTPOINTS_cutpoint cut_of(const BCONF_entry &e, const char *key, const char *text)
{
    BOOL plain = TRUE;
    CUTPOINTS_cutpoint c = CUTPOINTS_parse(text, &plain);
    if (!plain)
        BCONF_complain(&e, key, text, "is neither FINE nor COARSE; taken as COARSE");
    return c;
}

/* Children of "Cutpoint" that are no schedule entry. */
const char *const FIXED[] = {"Idle", nullptr};

} // namespace

BOOL CUTPOINTS_read_conf(CUTPOINTS_prv_data *pd, CONF_node *local,
                         std::vector<CUTPOINTS_entry> *schedule)
{
    BCONF_entry e = BCONF_entry_of(local);
    pd->flush_time = BCONF_duration(&e, "FlushTime", 0);
    const char *mask = CONF_lookup(local, "Chan;Impactor");
    if (!BCONF_keep_text(mask ? mask : "AnalyzerImpactor", &pd->val_mask,
                         "(pd->val_mask=(char *)malloc(strlen(ret)+1)) != NULL"))
        return FALSE;
    pd->cp_idle = cut_of(e, "Cutpoint;Idle", CONF_lookup(local, "Cutpoint;Idle"));
    pd->scanning = BCONF_bool(&e, "Scanning", TRUE);
    auto read = [&e](const char *key, const char *text, CUTPOINTS_entry *entry) {
        entry->cp = cut_of(e, key, text);
        if (entry->cp.val != CUTPOINTS_NONE)
            return true;
        BCONF_complain(&e, key, text, "names no cut; entry ignored");
        return false;
    };
    BCONF_schedule(&e, "Cutpoint", FIXED, read, schedule);
    return TRUE;
}

} // namespace control_cutpoints
