/* Option buttons of the eavesdropper's dialogs: "[*] text" while a flag is on, "[ ] text"
 * while it is off; pressing one flips the flag and relabels it. */
#ifndef EAVES_TOGGLE_H
#define EAVES_TOGGLE_H

#include "consts.h"
#include "cursdialog.h"

#include <string>

/* Run after the flag flipped (NULL: nothing). */
typedef void (*TOGGLE_changed_cb)(void);

/* Adds the button at (x, y), style 2. `flag` must outlive the dialog. */
CURSDIALOG_widget *TOGGLE_add(CURSDIALOG_dialog *dlg, int x, int y, BOOL *flag,
                              const char *text, TOGGLE_changed_cb changed);
/* The label for a state: "[*] " or "[ ] " and the text. */
std::string TOGGLE_label(bool on, const char *text);

#endif
