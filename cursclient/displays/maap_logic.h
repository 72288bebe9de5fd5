/* The rows of the MAAP display, built as text so the layout is tested without a terminal. */
#ifndef KIV2_CURSCLIENT_MAAP_LOGIC_H
#define KIV2_CURSCLIENT_MAAP_LOGIC_H

#include "net_ds/maap.h"

#include <string>
#include <vector>

/* Rows 1 to 15, each from column 1. */
std::vector<std::string> MAAP_rows(const NET_MAAP_Report &r);

/* The state line with comms: an error (any detailed error, or a global error bit above the
 * status byte), else the status bits, else nothing. */
struct MAAP_state {
    std::string text; /* "" for none */
    bool error;       /* drawn in the warning colour */
};
MAAP_state MAAP_state_line(const NET_MAAP_Status &s);

#endif
