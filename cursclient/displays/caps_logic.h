/* The rows of the extinction monitor display, built as text so the layout is tested without
 * a terminal. */
#ifndef KIV2_CURSCLIENT_CAPS_LOGIC_H
#define KIV2_CURSCLIENT_CAPS_LOGIC_H

#include "net_ds/caps.h"

#include <string>
#include <utility>
#include <vector>

/* The value rows (1 to 6 and 8 to 10) by row number: the latest reading beside the running
 * averages of the last instant, then the last zero and the reading's flags. Row 7 is a rule. */
std::vector<std::pair<int, std::string>> CAPS_rows(const NET_CAPS_Instant &in,
                                                   const NET_CAPS_Zero &zero);

/* The next-zero line (with comms): "" when no zero is scheduled (-1), else the UTC time of
 * day of its whole seconds. */
std::string CAPS_next_zero_line(const NET_CAPS_ZeroSchedule &zs);

#endif
