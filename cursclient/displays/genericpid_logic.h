/* The PID controller display's pure parts: the window's shape (plain, tuning, results) and
 * rows from the controller's messages, the presets of the tuning dialog, and the commands
 * built from the dialogs' texts. */
#ifndef KIV2_CURSCLIENT_GENERICPID_LOGIC_H
#define KIV2_CURSCLIENT_GENERICPID_LOGIC_H

#include "net_ds/genericpid.h"
#include "rowtext.h"

#include <string>
#include <vector>

/* The tuning state names by state number, and the calculation methods. */
extern const char *const g_genericpidstatuscodes[7];
extern const char *const g_genericpidtuningtypes[5];

enum GENERICPID_shape { GENERICPID_PLAIN, GENERICPID_TUNING, GENERICPID_RESULTS };

/* Tuning while the state is not 0; else the results shape while a result gain has a value. */
GENERICPID_shape GENERICPID_shape_of(const NET_GENERICPID_TuningSatus &t,
                                     const NET_GENERICPID_TuningResults &r);
/* 31 x 6, 55 x 11 or 55 x 9. */
void GENERICPID_size(GENERICPID_shape s, int *cols, int *rows);
/* The row of the rule across the window; 0 for none. */
int GENERICPID_rule_row(GENERICPID_shape s);
/* The name of a tuning state, capped to the names there are. */
const char *GENERICPID_state_name(int state);

/* What the display keeps of the controller. */
struct GENERICPID_view {
    NET_GENERICPID_Instant instant;
    NET_GENERICPID_Setpoint lastsp;
    NET_GENERICPID_Info info;
    NET_GENERICPID_TuningSatus t_status;
    NET_GENERICPID_TuningInstant t_instant;
    NET_GENERICPID_TuningResults t_results;
};
/* Every text of the window of shape `s` below the title, but the rule. */
std::vector<ROWTEXT_piece> GENERICPID_rows(GENERICPID_shape s, const GENERICPID_view &v);

/* "%e" of a value, as the dialogs preset their entries. */
std::string GENERICPID_e(double v);
/* The tuning dialog's presets from the present output: the start output, the oscillation
 * amplitude (a quarter of its size) and the stability deviation (half a percent of it). */
struct GENERICPID_tune_presets {
    std::string start_out, amplitude, stddev;
};
GENERICPID_tune_presets GENERICPID_tuning_presets(double out);

/* The label of the limit tick of gain 0 (P), 1 (I) or 2 (D): "[*] Limit P" or "[ ] Limit P". */
std::string GENERICPID_limit_label(int gain, bool tick);
/* The gains and limits of the parameters dialog: entries P, I, D, then the minimum and
 * maximum of each gain; a gain whose tick is clear has no limits (the missing value). */
NET_GENERICPID_ControllerParams GENERICPID_params_from(const std::string (&texts)[9],
                                                       const bool (&ticks)[3]);
/* The tuning request from the dialog's six entries (runs, priming cycles, start output,
 * amplitude, stability samples, stability deviation) and the method. */
NET_GENERICPID_TuningRequest GENERICPID_tuning_request(const std::string (&texts)[6], int method);

#endif
