/* The mobility size spectrometer's bar graph: 60 bins over the diameters, bars from row 19
 * upward at column 8 + i, nine diameter labels on row 20 and seven value labels at column 1. */
#ifndef KIV2_CURSCLIENT_SEMS_GRAPH_H
#define KIV2_CURSCLIENT_SEMS_GRAPH_H

#include "instdisp.h"

/* Draws nothing without a diameter range or a value range (none yet, or a single value). */
void SEMS_drawgraph(INSTDISP_head *h, const double *xaxis, double x_min, double x_max,
                    const char *x_format, const double *yaxis, double y_min, double y_max,
                    const char *y_format);

#endif
