/* The rows of the ozone monitor display, built as text so the layout is tested without a
 * terminal. */
#ifndef KIV2_CURSCLIENT_OZONEMON_LOGIC_H
#define KIV2_CURSCLIENT_OZONEMON_LOGIC_H

#include "net_ds/ozonemon.h"

#include <string>
#include <vector>

/* The text of each value row (1 to 14) by row number; the rows 7, 10 and 13 are section
 * rules and have no text. Three-value rows show the latest reading, the running average
 * and the last average. */
std::vector<std::pair<int, std::string>> OZONEMON_rows(const NET_OZONEMON_Instant &in,
                                                       const NET_OZONEMON_Reading &avg,
                                                       const NET_OZONEMON_Zero &zero);

/* The state line with comms: the flag word when it has a shown bit (a warning when one of
 * the fault bits is set), else the text of the zero or calibration phase, else nothing. */
struct OZONEMON_state {
    std::string text; /* "" for none */
    bool warn;
};
OZONEMON_state OZONEMON_state_line(const NET_OZONEMON_Instant &in);

#endif
