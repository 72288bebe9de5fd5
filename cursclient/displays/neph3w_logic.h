/* The rows of the three-wavelength nephelometer windows ("neph", "neph_passive" and
 * "neph_aurora3000"), built whole so that their layout can be tested without a terminal:
 * labels at column 1, the blue, green and red values at columns 18, 30 and 44, and in the
 * lower rows a value at column 18, a second label at column 30 and its value at column 44.
 * Rows are given from column 1 (index 0 is row 1). */
#ifndef KIV2_CURSCLIENT_NEPH3W_LOGIC_H
#define KIV2_CURSCLIENT_NEPH3W_LOGIC_H

#include "consts.h"
#include "net_ds/neph.h"
#include "net_ds/nephaurora3000.h"

#include <string>
#include <vector>

/* ---- Views and menu texts, shared by both kinds ---- */
/* The data shown: 0 the latest reading, 1 the running average, 2 the last average. Any
 * other number counts as 0. */
int NEPH3W_view(int mode);
int NEPH3W_next_view(int mode);
/* "2 Displaying instantanous data", "2 Displaying running average", "2 Displaying last
 * average". */
const char *NEPH3W_view_label(int mode);
/* The view the next press shows: "S Display scattering" or "S Display counts". */
const char *NEPH3W_counts_label(bool counts);
/* "NONE", "FLUSH AIR (INIT)" ... "SAMPLE AIR"; a phase above 5 takes the last. */
const char *NEPH3W_phase_name(int phase);
/* The status row once the client has comms: "SPANCHECK: <phase> UNTIL HH:MM:SS" during a
 * check, else "Next zero:      HH:MM:SS" when a zero is planned, else "". */
std::string NEPH3W_status_text(int phase, FTIME phase_end, FTIME next_zero);

/* ---- The three-wavelength display ---- */
/* What rows 2 to 15 show, from the chosen view. */
struct NEPH_source {
    NET_NEPH_Scattering s;
    NET_NEPH_PhotonCounts pc;
    double T_inlet, T_neph, RH_inlet, RH_neph, P_neph, alphaGR, alphabGR;
};
NEPH_source NEPH_source_of(int mode, const NET_NEPH_Instant &in, const NET_NEPH_Avg &avg);
/* Rows 1 to 15; row 8 (the rule) is empty. Scattering is shown in 1/Mm, the counts as
 * received. */
std::vector<std::string> NEPH_rows(const NEPH_source &src, const NET_NEPH_Instant &in,
                                   const NET_NEPH_Zero &zero, const NET_NEPH_Modes &modes,
                                   bool counts);

/* ---- The Aurora 3000 display ---- */
struct NEPHAURORA3000_source {
    NET_NEPHAURORA3000_Scattering s;
    NET_NEPHAURORA3000_Counts c;
    double T_sample, T_cell, RH_sample, P_sample, aGR, abGR;
};
NEPHAURORA3000_source NEPHAURORA3000_source_of(int mode, const NET_NEPHAURORA3000_Instant &in,
                                               const NET_NEPHAURORA3000_Avg &avg);
/* Rows 1 to 12; row 8 (the rule) is empty. Scattering is shown as received. */
std::vector<std::string> NEPHAURORA3000_rows(const NEPHAURORA3000_source &src,
                                             const NET_NEPHAURORA3000_Zero &zero,
                                             const NET_NEPHAURORA3000_Modes &modes, bool counts);

#endif
