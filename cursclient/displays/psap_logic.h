/* The rows of the PSAP photometer displays, built as text so the layout is tested without a
 * terminal. Absorption travels in m^-1 and is shown in Mm^-1; a missing value stays missing
 * and prints the placeholder. */
#ifndef KIV2_CURSCLIENT_PSAP_LOGIC_H
#define KIV2_CURSCLIENT_PSAP_LOGIC_H

#include "net_ds/psap.h"

#include <string>
#include <vector>

/* `v` (m^-1) in Mm^-1; the missing value is passed on unchanged. */
double PSAP_per_Mm(double v);
/* Rows 1 to 11 of the one-wavelength window, each from column 1. */
std::vector<std::string> PSAP_rows(const NET_PSAP_Instant &in);
/* Rows 1 to 11 of the three-wavelength window, from column 1: labels, then blue, green
 * and red at columns 18, 31 and 46. */
std::vector<std::string> PSAP3_rows(const NET_PSAP3_Instant &in);

#endif
