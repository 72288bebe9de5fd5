/* The filter sampler display's pure parts: the channel names it reads for a source, and the
 * text of its rows from the sampler's status and those channels' values. */
#ifndef KIV2_CURSCLIENT_FILTER_LOGIC_H
#define KIV2_CURSCLIENT_FILTER_LOGIC_H

#include "conf.h"
#include "net_ds/filter.h"
#include "rowtext.h"

#include <string>
#include <vector>

namespace console {

struct FILTER_channels {
    char dp_channels[8][32];
    char Q_sample_chan[32];
    char T_sample_chan[32];
    char T_rack_chan[32];
    char RH_sample_chan[32];
};

/* The digit after the first character of the part of `source` after its last ';'; 2 when
 * there is none. */
int FILTER_station_digit(const char *source);
/* The defaults for `source`, then the keys of "DisplayVariables;<source>" in `conf` (may be
 * NULL) one by one. */
void FILTER_make_channels(FILTER_channels *c, const char *source, const CONF_node *conf);

/* The values of the channels, in the order of FILTER_channels. */
struct FILTER_values {
    double dp[8];
    double Q_sample, T_sample, T_rack, RH_sample;
};

typedef ROWTEXT_piece FILTER_piece;

/* `time_next` as "YYYY-MM-DD hh:mm:ss" UTC (floor to the second); "" for no time. */
std::string FILTER_nexttime(FTIME t);
std::string FILTER_active_row(const NET_FILTER_Status &s);
std::string FILTER_next_row(const NET_FILTER_Status &s);
/* Every text of the window below the title, but the rule of row 9. */
std::vector<FILTER_piece> FILTER_rows(const NET_FILTER_Status &s, double rack_watts,
                                      const FILTER_values &v);

} // namespace console

#endif
