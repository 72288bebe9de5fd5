/* The flask sampler display's pure parts: the rows of the flask table, the state line and
 * the flask that the start-sample dialog proposes, built whole so that the layout is tested
 * without a terminal. */
#ifndef KIV2_CURSCLIENT_FLASK_LOGIC_H
#define KIV2_CURSCLIENT_FLASK_LOGIC_H

#include "net_ds/flask.h"

#include <string>
#include <vector>

/* The fill time as UTC "hh:mm:ss" of its whole second; "" for no time (-1 or missing). */
std::string FLASK_fill_time(FTIME t);
/* Rows 1 to 13 from column 1: the column heads, then one row per flask. */
std::vector<std::string> FLASK_rows(const NET_FLASK_Info &in);
/* The state line while the client has comms. */
std::string FLASK_state_line(const NET_FLASK_Info &in);
/* The index the start-sample dialog proposes: the flask after the active one, 0 when none is
 * active or the active one is the last. */
int FLASK_proposed_flask(int active_flask);

#endif
