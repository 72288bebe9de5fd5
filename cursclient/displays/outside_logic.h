/* The text rows of the displays of instruments whose clients run outside this system (weather
 * station, present-weather sensor, temperature controller, mass-flow meter, liquid sampler):
 * built whole from the clients' messages, so the layout is tested without a terminal. */
#ifndef KIV2_CURSCLIENT_OUTSIDE_LOGIC_H
#define KIV2_CURSCLIENT_OUTSIDE_LOGIC_H

#include "net_ds/io.h"
#include "net_ds/pils.h"
#include "net_ds/pwd22.h"
#include "net_ds/tsitmf.h"
#include "net_ds/watlow.h"
#include "net_ds/zeno.h"

#include <string>
#include <vector>

/* The text of a present-weather code (WMO 4680, 0 to 87); "INVALID PWC: n" outside. */
std::string PWD22_pwc_text(int code);
/* Rows 1 to 9 of the present-weather display. */
std::vector<std::string> PWD22_rows(const NET_PWD22_Report &r);
/* The alarm line with contact: empty while both alarms are 0. */
std::string PWD22_alarm_line(const NET_PWD22_Report &r);

/* Rows 1 to 14 of the weather station display. */
std::vector<std::string> ZENO_rows(const NET_ZENO_Report &r);
/* The state line with contact: "Flags: %04X", empty while the flags are 0. */
std::string ZENO_flags_line(const NET_ZENO_Report &r);

/* Rows 1 to 3 of the temperature controller display. */
std::vector<std::string> WATLOW_rows(const NET_WATLOW_Channels &sps,
                                     const NET_WATLOW_Channels &instant,
                                     const NET_WATLOW_Avg &avg);
/* Row 4: the error with contact ("" for none), or the NO COMMS text without. */
std::string WATLOW_state_line(const NET_WATLOW_Status &s);

/* One kept channel of the mass-flow meter's channel view. */
struct TSITMF_IO_var {
    char name[32];
    double instant, ra, avg;
};
#define TSITMF_MAX_IO_VARS 3
/* Which value of a channel a channel message carries. */
enum TSITMF_io_kind { TSITMF_IO_INSTANT, TSITMF_IO_RA, TSITMF_IO_AVG };
/* Takes the first `n` (at most 64) named channels: sets the kept channel of that name (case
 * ignored), or keeps a new name while fewer than three are held. */
void TSITMF_take_channels(TSITMF_IO_var *vars, size_t *n_vars, const NET_IO_MultiReal &m,
                          TSITMF_io_kind kind);
/* Rows from 1: the header, then the channel rows or the flow, temperature and pressure. */
std::vector<std::string> TSITMF_rows(const NET_TSITMF_Instant &in, const TSITMF_IO_var *vars,
                                     size_t n_vars, bool display_ch);

/* Rows 1 to 7 of the liquid sampler display. */
std::vector<std::string> PILS_rows(const NET_PILS_Instant &in);
/* The mode line with contact: "mode: submode", and " - Error: text" when there is one. */
std::string PILS_mode_line(const NET_PILS_Instant &in);

#endif
