/* DATAFILTER_: the table of data filters, the calls the main loop forwards to the active one,
 * and the dialogs that choose and configure a filter. */
#ifndef EAVES_DATAFILTER_H
#define EAVES_DATAFILTER_H

#include "consts.h"

#include <cstdio>

typedef void (*DATAFILTER_init_cb)(void);
typedef void (*DATAFILTER_destroy_cb)(void);
typedef void (*DATAFILTER_configure_cb)(void);
typedef void (*DATAFILTER_redraw_cb)(void);
typedef BOOL (*DATAFILTER_keypress_cb)(int key);
typedef void (*DATAFILTER_accept_data_cb)(BOOL echoed, const BYTE *bytes, size_t count);
typedef size_t (*DATAFILTER_generate_data_cb)(BYTE *buffer, size_t max);
typedef BOOL (*DATAFILTER_diskproc_cb)(FILE *replay);

/* One filter: every callback is present. */
typedef struct {
    const char *name;
    DATAFILTER_init_cb init_cb;             /* start with an empty state */
    DATAFILTER_destroy_cb destroy_cb;       /* free the screen, empty the state */
    DATAFILTER_configure_cb configure_cb;   /* open the configuration dialog */
    DATAFILTER_redraw_cb redraw_cb;         /* draw rows 0 to LINES-2 */
    DATAFILTER_keypress_cb keypress_cb;     /* TRUE when the key was taken */
    DATAFILTER_accept_data_cb accept_data_cb; /* bytes from the device (echoed FALSE) or the
                                               * echo of other clients' writes (TRUE) */
    DATAFILTER_generate_data_cb generate_data_cb; /* bytes to send now, up to max */
    DATAFILTER_diskproc_cb diskproc_cb;     /* the next part of a replay; FALSE ends it */
} DATAFILTER_DEF;

extern const DATAFILTER_DEF g_filters[];
extern const int g_n_filters;

/* Whom to tell when the selection changes. */
typedef void (*DATAFILTER_changed_cb)(void *cb_data);

BOOL DATAFILTER_init(void);
void DATAFILTER_cleanup(void);
void DATAFILTER_redraw(void);
BOOL DATAFILTER_keypress(int key);
void DATAFILTER_accept_data(BOOL echoed, const BYTE *bytes, size_t count);
size_t DATAFILTER_generate_data(BYTE *buffer, size_t max);
BOOL DATAFILTER_diskproc(FILE *replay);
const char *DATAFILTER_getselectedname(void);
void DATAFILTER_showselection(DATAFILTER_changed_cb cb, void *cb_data);

#endif
