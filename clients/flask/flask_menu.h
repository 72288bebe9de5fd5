/* The flask package's menu dialogues on the client's serial link: the checks at the start of
 * comms, the start of a fill and the rewriting of the sample plan. Each step waits for the
 * device's prompt before it answers; the first step that fails ends the dialogue with FALSE
 * (the device may then be left in any menu; the next start of comms brings it back). */
#ifndef KIV2_CLIENT_FLASK_MENU_H
#define KIV2_CLIENT_FLASK_MENU_H

#include "consts.h"

#include <cstddef>

/* Memory fix when the device reports a checksum error, system test, serial number: TRUE when
 * the device answered every step; `sernum` (cleared first) then holds its stripped
 * serial-number line, cut to size - 1 characters. */
BOOL FLASK_menu_start_comms(char *sernum, size_t size);
/* Starts the fill of flask `index` (0 to 11; any other sends nothing and gives FALSE). */
BOOL FLASK_menu_start_sample(int index);
/* Rewrites the twelve entries of the device's sample plan with the default entry (altitude
 * 100, the other fields left as the device proposes). Ends in the plan menu. */
BOOL FLASK_menu_default_plan(void);

#endif
