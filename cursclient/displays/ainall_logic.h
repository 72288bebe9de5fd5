/* The lists of the input channels display without a screen: every channel name seen on the
 * bus with its latest instant, running average and last average, kept sorted ignoring
 * letter case; the views of its filters (flows, pressure drops, winds, temperature and
 * humidity pairs with their dew point) and the paging of a view. */
#ifndef KIV2_CURSCLIENT_AINALL_LOGIC_H
#define KIV2_CURSCLIENT_AINALL_LOGIC_H

#include "net_ds/io.h"

#include <vector>

typedef enum AINALL_AverageMode {
    AINALL_AM_INSTANT = 0,
    AINALL_AM_RUNNING_AVG = 1,
    AINALL_AM_AVG = 2,
} AINALL_AverageMode;

typedef enum AINALL_FilterMode {
    AINALL_FM_ALL = 0,
    AINALL_FM_TRH = 1,
    AINALL_FM_Q = 2,
    AINALL_FM_PD = 3,
    AINALL_FM_WINDS = 4,
} AINALL_FilterMode;

#define AINALL_N_AVERAGE_MODES 3
#define AINALL_N_FILTER_MODES 5

/* One channel: its name as first spelled, and a value per average mode (missing until one
 * arrives). */
typedef struct AINALL_IO_var {
    char name[32];
    double vals[AINALL_N_AVERAGE_MODES];
} AINALL_IO_var;

typedef std::vector<AINALL_IO_var> AINALL_vars;

/* A temperature and humidity pair ("T_V11" and "U_V11" form "Td_V11"); either may be absent. */
typedef struct AINALL_triple {
    char name[32];
    const AINALL_IO_var *t;
    const AINALL_IO_var *u;
} AINALL_triple;

/* Stores the first n (at most 64) named channels of `m` in the slot of `mode`. */
void AINALL_store(AINALL_vars &vars, const NET_IO_MultiReal &m, AINALL_AverageMode mode);
/* The entries a list view shows, in order (every mode but T/RH). */
std::vector<const AINALL_IO_var *> AINALL_filtered(const AINALL_vars &vars,
                                                   AINALL_FilterMode fm);
/* The T/RH view's pairs, sorted by name ignoring case. */
std::vector<AINALL_triple> AINALL_triples(const AINALL_vars &vars);
/* The dew point of a pair in one average mode; missing when either half is absent. */
double AINALL_triple_td(const AINALL_triple &tr, AINALL_AverageMode am);
/* Pages of `count` entries at `per_page` a page (0 for none). */
int AINALL_page_count(size_t count, int per_page);
/* `page` kept within the pages there are. */
int AINALL_clamp_page(int page, int pages);

#endif
