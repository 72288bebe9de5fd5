/* The external-program bridge. Each "Control" entry of Type "External" names a command that
 * is started at start-up on three pipes. The child gets one header line per catalogue type
 * and then one line for every bus message the program receives; each line it writes on its
 * standard output is sent as the message it names, each line on its standard error as a
 * monitor message (an error when it begins with "-"). A child that exits is dropped and not
 * started again. The line form is in external_line.h. Main thread only; the pipes are
 * serviced by the dispatch thread through the library (iomux.h). */
#ifndef KIV2_CONTROL_EXTERNAL_H
#define KIV2_CONTROL_EXTERNAL_H

#include "conf.h"
#include "consts.h"

struct KIVMSG_proc_msg;

/* Starts the children of the External entries below "Control". An entry without a command
 * is reported and left out, one that cannot be started is left out. FALSE only when memory
 * runs out (reported). */
BOOL EXTERNAL_init(CONF_node *root);
/* Writes the header lines to every child; from now on the children get the message lines.
 * Always TRUE. */
BOOL EXTERNAL_post_init(void);
/* Writes the line of one received message to every child. */
void EXTERNAL_distribute_msg(struct KIVMSG_proc_msg *pm);
/* Takes at most one line from each child's standard error and one from its standard output,
 * then drops every child that has exited, after taking every line it left (the report names
 * its entry and how it ended, and what it started is asked to end). TRUE when a line
 * was taken, so more may be waiting and the main loop should go round again at once. */
BOOL EXTERNAL_run(void);
/* Ends every child, and what each started (its process group), in one grace together, also
 * what dropped children left behind; closes their pipes. */
void EXTERNAL_cleanup(void);

#endif
