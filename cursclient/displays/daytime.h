/* The time of day that the station displays print beside their values. */
#ifndef KIV2_CURSCLIENT_DAYTIME_H
#define KIV2_CURSCLIENT_DAYTIME_H

#include "consts.h"

#include <string>

/* "HH:MM:SS" of the UTC time `t` rounded down to the second; "" when `t` is -1, missing or no
 * finite time. */
std::string DAYTIME_hms(FTIME t);
/* The same, with eight blanks for no time, so the columns after it stay in place. */
std::string DAYTIME_hms_or_blanks(FTIME t);

#endif
