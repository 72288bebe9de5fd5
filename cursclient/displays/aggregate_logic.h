/* The station summary's rows, built as texts that start at the window's column 1. */
#ifndef KIV2_CURSCLIENT_AGGREGATE_LOGIC_H
#define KIV2_CURSCLIENT_AGGREGATE_LOGIC_H

#include "net_ds/cutpoints.h"
#include "net_ds/dispaggregator.h"
#include "net_ds/filter.h"

#include <string>
#include <vector>

/* The window's title for the station code (control characters shown as blanks). */
std::string AGGREGATE_title(const char *station);
/* The two header rows. */
std::string AGGREGATE_header1(unsigned n_avgs);
std::string AGGREGATE_header2();
/* Every quantity row of the summary, in table order; quantities without a value give none. */
std::vector<std::string> AGGREGATE_quantity_rows(const NET_DISPAGGREGATOR_All &all);
/* One quantity row, "" when its five values are all missing. */
std::string AGGREGATE_print_line(const char *label, const NET_DISPAGGREGATOR_One &q,
                                 double scale);
/* The wind direction row, "" when it has no value and the wind flag is clear. */
std::string AGGREGATE_wind_dir_row(const NET_DISPAGGREGATOR_One &d, unsigned contam_flags);
/* Stack flow in slpm of a pitot pressure drop; missing unless the drop is above 0. */
double AGGREGATE_stack_flow(double dP_pitot);
std::string AGGREGATE_stack_row(double dP_pitot);
/* The cut size row (not bypassed), "" before any cut-point status. */
std::string AGGREGATE_cut_row(const NET_CUTPOINTS_Status &cp, bool defined);
std::string AGGREGATE_filter_row(const NET_FILTER_Status &f);

#endif
