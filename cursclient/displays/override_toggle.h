/* OVERRIDE: the "Override locks" tick of the command dialogs that send a command either as
 * the console's lock or as an override of every lock (bypass, contamination, filter
 * bypass, flow), and the choice between the two forms. */
#ifndef KIV2_CURSCLIENT_OVERRIDE_TOGGLE_H
#define KIV2_CURSCLIENT_OVERRIDE_TOGGLE_H

#include "cursdialog.h"

/* Adds the tick at (1, 1) of a dialog whose data is its display's uid, and clears `*flag`,
 * which lies inside `record`, that display's record. Each press flips the flag and the
 * tick; the dialog's commands read the flag when they are pressed. The press finds the
 * record again by the uid, so it changes nothing once the display has gone. */
CURSDIALOG_widget *OVERRIDE_add_toggle(CURSDIALOG_dialog *dlg, void *record, BOOL *flag);

/* A command as the console's lock and its lock-overriding form. */
struct OVERRIDE_command_pair {
    int plain;
    int override_;
};
/* The form the tick asks for. */
int OVERRIDE_command(const OVERRIDE_command_pair *c, BOOL override_locks);

#endif
