/* NEPHVIEW: what every nephelometer display shares: the CO2 span-check state and window, the
 * span-check entries of its menu with their dialogs (durations, choice of nephelometers,
 * start and abort), the list of nephelometer displays and the station-wide default
 * durations. A nephelometer display's record begins with NEPHVIEW_head. */
#ifndef KIV2_CURSCLIENT_NEPHVIEW_H
#define KIV2_CURSCLIENT_NEPHVIEW_H

#include "instdisp.h"
#include "net_ds/common_neph.h"

#include <string>
#include <utility>
#include <vector>

typedef struct NEPHVIEW_head {
    INSTDISP_head inst;
    WINS_window *scwin; /* the span-check window */
    NET_COMMON_Neph_SpancheckPhase sc_phase;
    NET_COMMON_Neph_SpancheckResults sc_results;
    FTIME sc_last_time; /* when the last results arrived; -1 none */
    BOOL is_bypassed;   /* a span check is refused while set */
    DWORD uid;          /* this display's entry in g_running_nephs */
} NEPHVIEW_head;

/* The uids of the live nephelometer displays, in the order they were made. */
extern std::vector<DWORD> g_running_nephs;
/* The durations the next "Configure spancheck" dialog offers (kept by the common state). */
extern NET_COMMON_Neph_SpancheckDuration g_spancheck_duration;
void NEPHVIEW_default_durations(NET_COMMON_Neph_SpancheckDuration *d);
/* A duration message the console takes over: all four finite and within 1 to 9999 s. */
BOOL NEPHVIEW_durations_valid(const NET_COMMON_Neph_SpancheckDuration &d);

/* The display's window and span-check window "type:source.sc" (77 x 10), no check running,
 * and its uid joins g_running_nephs. FALSE, with nothing left, on failure. */
BOOL NEPHVIEW_init(NEPHVIEW_head *h, const DISPLAY_match_params *mps, int cols, int rows,
                   DWORD uid);
void NEPHVIEW_cleanup(NEPHVIEW_head *h);

/* Span-check phases (44) and results (45) of the display's own source, with data. TRUE
 * when the message was one. */
BOOL NEPHVIEW_msg_proc(NEPHVIEW_head *h, const KIVMSG_proc_msg *pm, FTIME curtime);
/* What every nephelometer display takes alike: from any other source, the station state
 * `state_type` (MSG_LOG_AVG_BYPASS or MSG_LOG_AVG_CONTAMINATION) sets is_bypassed; from the
 * own source, the span-check phase and results and MSG_LOG_INFO (when the display has a
 * status-line character). TRUE unless the message is one of the own source's, with data,
 * that the display itself must take. */
BOOL NEPHVIEW_common_msg_proc(NEPHVIEW_head *h, const KIVMSG_proc_msg *pm, FTIME curtime,
                              int state_type, BOOL *is_logging);
BOOL NEPHVIEW_check_running(const NEPHVIEW_head *h);

/* Adds the span-check entries to the display's menu from `row`, with hot keys `key`
 * (begin or abort) and `key` + 1 (show window), or `show_key_running` for the latter during
 * a check when one is given. Gives the row after the last entry. */
int NEPHVIEW_add_menu_entries(NEPHVIEW_head *h, CURSDIALOG_dialog *menu, int row, char key,
                              char show_key_running = 0);
/* TRUE while the display's main or span-check window has the focus. */
BOOL NEPHVIEW_focused(const NEPHVIEW_head *h);
/* Keys of the main and the span-check window: default window keys, then, while one of them
 * has the focus, 'M' opens the menu and Enter hides the span-check window once no check
 * runs. TRUE when the key was taken. */
BOOL NEPHVIEW_keypress(NEPHVIEW_head *h, void *private_data, int key, DWORD uid,
                       INSTDISP_open_menu_fn open_menu);
/* Draws the span-check window; the display's update calls it last. */
void NEPHVIEW_update_spancheck(NEPHVIEW_head *h);

/* ---- Texts (pure) ---- */
/* "HH:MM:SS" (UTC) of `t` rounded down to the second. */
std::string NEPHVIEW_hms(FTIME t);
/* Short phase name: "NONE" ... "S. AIR"; a phase above 5 takes the last. */
const char *NEPHVIEW_short_phase(int phase);
/* The span-check window's body: (row, text) pairs. */
std::vector<std::pair<int, std::string>>
NEPHVIEW_spancheck_rows(const NET_COMMON_Neph_SpancheckPhase &ph,
                        const NET_COMMON_Neph_SpancheckResults &r, FTIME last_time);
/* The heads and the two value rows of results, as the span-check and results windows show. */
extern const char *const NEPHVIEW_results_head;
std::string NEPHVIEW_bsg_row(const NET_COMMON_Neph_SpancheckResults &r);
std::string NEPHVIEW_pcterr_row(const NET_COMMON_Neph_SpancheckResults &r);
/* The five end times of a span check begun at `now`. */
NET_COMMON_Neph_SpancheckIssue NEPHVIEW_issue(FTIME now,
                                              const NET_COMMON_Neph_SpancheckDuration &d);

#endif
