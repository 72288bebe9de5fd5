/* The rows of the photoacoustic monitor display, built as text so the layout is tested
 * without a terminal. */
#ifndef KIV2_CURSCLIENT_PAX_LOGIC_H
#define KIV2_CURSCLIENT_PAX_LOGIC_H

#include "net_ds/pax.h"

#include <string>
#include <utility>
#include <vector>

/* The view after `mode`: instant, running average, last average, then instant again; an
 * unknown view goes back to the instant one. */
int PAX_next_view(int mode);
/* The view entry of the menu, naming the view shown now. */
const char *PAX_view_label(int mode);

/* The value rows (1 to 5 and 7 to 12) by row number, from column 1: readings from `r`,
 * the zero columns from `zero`. Row 6 is a rule and has no text. */
std::vector<std::pair<int, std::string>> PAX_rows(const NET_PAX_Reading &r,
                                                  const NET_PAX_Zero &zero);
/* The mode line with comms: "" for an unknown mode. */
std::string PAX_mode_line(const NET_PAX_Instant &in);

#endif
