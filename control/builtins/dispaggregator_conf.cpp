/* Reading a display aggregator entry: the boxcar length, the tags that choose the sources,
 * the wind channels, and the station code. */
#include "dispaggregator_prv.h"

#include "bconf.h"

#include <cctype>
#include <cmath>

namespace {

/* Long enough for a day of 1 s averages; far longer is a typing error. */
const double MAX_N_AVG = 100000;

unsigned int boxcar_length(const BCONF_entry &e)
{
    double n = BCONF_number(&e, "N_Avg", 0);
    if (n < 0 || n > MAX_N_AVG || n != std::floor(n)) {
        BCONF_complain(&e, "N_Avg", CONF_lookup(e.local, "N_Avg"),
                       "is no count from 0 to 100000; 60 used");
        return 60;
    }
    return n == 0 ? 60 : (unsigned int)n;
}

} // namespace

void DISPAGGREGATOR_read_conf(DISPAGGREGATOR_prv_data *pd, CONF_node *root, CONF_node *local)
{
    BCONF_entry e = BCONF_entry_of(local);
    pd->n_avg = boxcar_length(e);
    BCONF_channel(&e, "Tag;CNCC", "cncc", pd->tag_cncc);
    BCONF_channel(&e, "Tag;CNCA", "cnca", pd->tag_cnca);
    BCONF_channel(&e, "Tag;PSAP", "psap", pd->tag_psap);
    BCONF_channel(&e, "Tag;Neph", "ref", pd->tag_neph);
    BCONF_channel(&e, "WindSpeed;Chan", "WS", pd->chan_wind_s);
    BCONF_channel(&e, "WindDirection;Chan", "WD", pd->chan_wind_d);
    const char *station = CONF_lookup(root, "Disk;StationID");
    if (!UTIL_strncpynt(pd->station, station ? station : "NIL", sizeof pd->station))
        BCONF_complain(&e, "Disk;StationID", station, "is longer than 31 characters; cut there");
    for (char *c = pd->station; *c; ++c)
        *c = char(toupper((unsigned char)*c));
}
