/* The mobility size spectrometer display's computations: the derived distributions of both
 * sweeps (dN/dlogD, dV/dlogD, cumulative N(D)) with their ranges and totals, rebuilt when a
 * message of the family arrives; the views' state and keys; what the graphs and the table
 * give the size-distribution painters (sizedist.h); and the housekeeping page's rows as
 * text. All of it is tested without a terminal. */
#ifndef KIV2_CURSCLIENT_SEMS_LOGIC_H
#define KIV2_CURSCLIENT_SEMS_LOGIC_H

#include "net_ds/sems.h"
#include "sizedist_logic.h"

#include <string>
#include <vector>

/* One array of 60 bins (unpacked, so it is read directly) with the range and the sum of its
 * present values. A bin without a value holds the missing value; ranges are seeded as the
 * size-distribution views' (SIZEDIST_seed). */
struct SEMS_series {
    double v[SEMS_N_BINS];
    double max, min, total;
};

/* The derived distributions of one sweep. */
struct SEMS_sweep {
    SEMS_series dNdLogD, dVdLogD, N;
};

/* What the display keeps of the messages and derives from them. The bins of the last
 * diameter, width and sweep messages are kept unpacked, so they are read directly. */
struct SEMS_data {
    double D[SEMS_N_BINS], dLogD[SEMS_N_BINS], dN_up[SEMS_N_BINS], dN_down[SEMS_N_BINS];
    double D_max, D_min;
    SEMS_sweep up, down;
    NET_SEMS_Info info;
    NET_SEMS_Status stat;
};

/* Every value missing, every range at its seeds, totals and times 0, no comms. */
void SEMS_data_init(SEMS_data *d);
/* Takes a message of the family (its catalogue number and data of the structure's size)
 * and rebuilds what depends on it: diameters and widths both sweeps, a sweep only its own.
 * FALSE for any other type or size, which changes nothing. */
bool SEMS_take(SEMS_data *d, int type, const void *data, size_t size);

/* A value a bin's computation can use: a finite number other than 0 and the missing value. */
bool SEMS_usable(double v);
/* Sets *max and *min to the largest and smallest present (finite, not missing) value of
 * the 60 bins, after seeding them. */
void SEMS_proc_bin(const double *bins, double *max, double *min);

/* The views. */
enum SEMS_DISPLAY_MODE { SEMS_DM_GRAPH = 0, SEMS_DM_TABULAR = 1, SEMS_DM_STATUS = 2 };
enum SEMS_GRAPH_MODE {
    SEMS_GM_dNdlogD_UP = 0,
    SEMS_GM_dNdlogD_DOWN = 1,
    SEMS_GM_dVdlogD_UP = 2,
    SEMS_GM_dVdlogD_DOWN = 3,
    SEMS_GM_N_UP = 4,
    SEMS_GM_N_DOWN = 5,
};
#define SEMS_TABLE_PAGES 4
#define SEMS_TABLE_ROWS 17

/* The view state, which keys and the display menu change; also a menu entry's button data. */
struct SEMS_setmode_arg {
    SEMS_DISPLAY_MODE dm;
    SEMS_GRAPH_MODE gm;
    BOOL tabular_up;
};
struct SEMS_view {
    SEMS_setmode_arg mode;
    int tabular_page;
};

/* The upward dN/dlogD graph, the upward table at page 0. */
SEMS_view SEMS_view_init(void);
/* The graph of a quantity (its upward mode: dN/dlogD, dV/dlogD or N) that 'N', 'V' or 'C'
 * and their menu entries choose: the downward sweep while the upward graph of that quantity
 * is being shown, else the upward one. */
SEMS_setmode_arg SEMS_graph_choice(const SEMS_view &v, SEMS_GRAPH_MODE quantity_up);
/* The menu's table entry: the other sweep while the upward table is shown, else upward. */
SEMS_setmode_arg SEMS_table_choice(const SEMS_view &v);
/* A menu entry chosen: the graph view takes the entry's graph, the tabular view its sweep
 * and keeps the page, the housekeeping page nothing more. */
void SEMS_setmode(SEMS_view *v, const SEMS_setmode_arg &a);
/* A key of the view (after the window's default keys and 'M'): 'N', 'V', 'C', 'T', 'H'/'S'
 * in either case, and page_step +1/-1 for Page Down/Up (0 for another key). TRUE when taken. */
bool SEMS_view_key(SEMS_view *v, int key, int page_step);

/* What the graph view draws for a graph mode: the axes of the bar graph (the values' range
 * shared by both sweeps of the quantity) and the title. */
struct SEMS_graph {
    SIZEDIST_axis x, y;
    const char *title;
};
SEMS_graph SEMS_graph_of(const SEMS_data &d, SEMS_GRAPH_MODE gm);
/* Where the bars and labels of the window's graphs stand. */
extern const SIZEDIST_graph_geom SEMS_GRAPH_GEOM;

/* The tabular view: headings on row 1, units on row 2, then from row 3 the bins of a page
 * (page 3 holds bins 51 to 59): diameter, concentration, N(D), dN/dlogD and dV/dlogD. */
extern const SIZEDIST_table SEMS_TABLE;
/* The five columns' values of the chosen sweep, for the table's painter. */
struct SEMS_table_values {
    const double *v[5];
};
SEMS_table_values SEMS_table_of(const SEMS_data &d, bool up);
/* The housekeeping page's rows from row 1 (row 5 empty). */
std::vector<std::string> SEMS_status_rows(const SEMS_data &d);

#endif
