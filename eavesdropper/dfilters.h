/* The filters of the table: each plain unit's eight callbacks are named after its prefix. */
#ifndef EAVES_DFILTERS_H
#define EAVES_DFILTERS_H

#include "datafilter.h"

#define DATAFILTER_DECL(p)                                                                   \
    void p##_init(void);                                                                     \
    void p##_destroy(void);                                                                  \
    void p##_configure(void);                                                                \
    void p##_redraw(void);                                                                   \
    BOOL p##_keypress(int key);                                                              \
    void p##_accept_data(BOOL echoed, const BYTE *bytes, size_t count);                      \
    size_t p##_generate_data(BYTE *buffer, size_t max);                                      \
    BOOL p##_diskproc(FILE *replay);

/* The table row of a filter. */
#define DATAFILTER_DEFN(name, p)                                                             \
    {name,           p##_init,        p##_destroy,       p##_configure, p##_redraw,         \
     p##_keypress,   p##_accept_data, p##_generate_data, p##_diskproc}

DATAFILTER_DECL(DF_RAW)  /* every byte as it comes, marked by source */
DATAFILTER_DECL(DF_LINE) /* text lines marked by direction */
/* The framed filters build their rows themselves (framedview.h). */
extern const DATAFILTER_DEF DF_UMAC_filter;    /* uMAC I/O modules' binary frames */
extern const DATAFILTER_DEF DF_LOVEPID_filter; /* Love PID controllers' ASCII frames */

#endif
