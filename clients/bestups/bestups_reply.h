/* The UPS's status page, judged as pure functions: the tagged values picked out of the reply
 * lines of one poll, their conversions and the UPS flags they give. */
#ifndef KIV2_CLIENTS_BESTUPS_REPLY_H
#define KIV2_CLIENTS_BESTUPS_REPLY_H

#include "netmsg.h"

/* UPS flags ("F2"), gathered over an average period. */
#define BUPS_FLAG_NOT_READY 0x0001
#define BUPS_FLAG_INVERTER_ON 0x0002
#define BUPS_FLAG_CHARGER_ON 0x0004

/* The number of tagged values of the page ("V In" ... "Charger:"). */
#define BUPS_N_PARAMS 14

/* A poll's values before any line: stamped `t`, every double missing, ready TRUE, inverter and
 * charger FALSE. */
void BUPS_reset(NET_BESTUPS_Parameters *p, FTIME t);

/* One reply line: every tag not yet found (bit i of `*found` for parameter i, in table order)
 * that occurs in the line with at least one character after it is converted from the text
 * after it and marked found. Gives the number of values this line gave. */
int BUPS_scan_line(const char *line, NET_BESTUPS_Parameters *p, unsigned *found);

/* The conversions of the text after a tag (each skips white space first). */
double BUPS_convert_double(const char *text);
/* Whole seconds; a number followed by 'm' is minutes, by 'h' hours; no digits: missing. */
double BUPS_convert_runtime(const char *text);
BOOL BUPS_convert_yesno(const char *text); /* "Yes" or "Ready" */
BOOL BUPS_convert_onoff(const char *text); /* "On" */

/* The flags one poll gives. */
WORD BUPS_flags(const NET_BESTUPS_Parameters *p);

#endif
