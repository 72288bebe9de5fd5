/* The lists of the input channels display without a screen: every channel name seen on the
 * bus with its latest instant, running average and last average, kept sorted ignoring
 * letter case, with the sources that named it (a source that leaves takes its names along,
 * and holds a bounded number of them); the views of its filters (flows, pressure drops,
 * winds, temperature and humidity pairs with their dew point) and the paging of a view. */
#ifndef KIV2_CURSCLIENT_AINALL_LOGIC_H
#define KIV2_CURSCLIENT_AINALL_LOGIC_H

#include "net_ds/io.h"

#include <cstddef>
#include <memory>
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

/* The names a source may hold in one list: a source that publishes ever new names would
 * otherwise grow the list without bound. Its later new names are not taken. */
#define AINALL_MAX_NAMES_PER_SOURCE 1024

/* The channels of one list, sorted by name ignoring case, one entry per name whatever its
 * letter case; each remembers the sources that named it. Finding, inserting and reaching the
 * i-th entry take logarithmic time, so a flood of new names costs little per name. */
class AINALL_vars {
public:
    /* With `report`, the first refused name of each source is reported on stderr. */
    explicit AINALL_vars(bool report = false);
    ~AINALL_vars();
    AINALL_vars(const AINALL_vars &) = delete;
    AINALL_vars &operator=(const AINALL_vars &) = delete;

    /* Stores the first n (at most 64) named channels of `m`, sent by `src`, in the slot of
     * `mode`. A new entry starts with the other slots missing. */
    void store(const NET_IO_MultiReal &m, AINALL_AverageMode mode, const char *src);
    /* Forgets what `src` named: entries that no other source named go. */
    void forget(const char *src);

    size_t size() const;
    /* The i-th entry in name order (i < size()). */
    const AINALL_IO_var &operator[](size_t i) const;
    /* The entries whose name begins with `prefix` ignoring case, in order. */
    std::vector<const AINALL_IO_var *> with_prefix(const char *prefix) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/* A temperature and humidity pair ("T_V11" and "U_V11" form "Td_V11"); either may be absent. */
typedef struct AINALL_triple {
    char name[32];
    const AINALL_IO_var *t;
    const AINALL_IO_var *u;
} AINALL_triple;

/* The entries a filter view shows, in order (flows, pressure drops, winds; none for all and
 * T/RH, which the display reaches by index and by triples). */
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
