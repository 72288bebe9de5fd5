/* DISPLAY: the display framework. Every window that shows something of the station is a
 * display: a private record and a handful of callbacks, declared in one row of the display
 * table. The frame creates persistent displays at start, instrument displays when the
 * message server announces their instrument and match displays when their match callback
 * asks for it; it hands every message, key and redraw to the displays in list order, and
 * deletes them again. Displays never call each other. */
#ifndef KIV2_CURSCLIENT_DISPLAY_H
#define KIV2_CURSCLIENT_DISPLAY_H

#include "consts.h"
#include "kivmsg.h"

#include <cstddef>

typedef struct DISPLAY_common_params {
    KIVMSG_link *link;  /* the console's bus link */
    FTIME curtime;      /* taken once when the frame starts a distribution or a redraw */
    DWORD uid;          /* the display being called; meaningless in match calls */
} DISPLAY_common_params;

/* The announced instrument; the texts are valid during init only. */
typedef struct DISPLAY_match_params {
    const char *src_name;
    const char *type;
    const char *display_name;
    char id_ch;
} DISPLAY_match_params;

typedef struct DISPLAY_msg_params {
    KIVMSG_proc_msg *pm; /* valid during the call only */
} DISPLAY_msg_params;

typedef struct DISPLAY_keypress {
    int key; /* as CURSKEYS_handle_keys delivers it */
} DISPLAY_keypress;

typedef BOOL (*DISPLAY_cb_init)(void *private_data, DISPLAY_common_params *cps,
                                DISPLAY_match_params *mps, void *display_param);
typedef void (*DISPLAY_cb_cleanup)(void *private_data);
typedef void (*DISPLAY_cb_update)(void *private_data, DISPLAY_common_params *cparams,
                                  void *display_param);
typedef void (*DISPLAY_cb_msg_proc)(void *private_data, DISPLAY_common_params *cparams,
                                    DISPLAY_msg_params *mp, void *display_param);
typedef BOOL (*DISPLAY_cb_keypress)(void *private_data, DISPLAY_common_params *cparams,
                                    DISPLAY_keypress *kp, void *display_param);
/* With NULL: a new display's record (allocated zero-filled with calloc), or NULL for none.
 * With a record: the record to keep the display, NULL to delete it. */
typedef void *(*DISPLAY_cb_match)(void *private_data, DISPLAY_common_params *cps,
                                  DISPLAY_msg_params *msg, void *display_param);

/* One display kind. */
typedef struct DISPLAY_DECL {
    size_t sz_private; /* the record the frame allocates zero-filled; 0 for none */
    DISPLAY_cb_init cb_init;
    DISPLAY_cb_cleanup cb_cleanup;
    DISPLAY_cb_update cb_update;
    DISPLAY_cb_msg_proc cb_msg_proc;
    DISPLAY_cb_keypress cb_keypress;
    DISPLAY_cb_match cb_match;
} DISPLAY_DECL;

/* One table row: "PERSISTENT_..." rows are made at start; other rows with an init are made
 * for instruments of exactly that type; rows with a match callback are asked every message. */
typedef struct DISPLAY_DEFN {
    const char *match_type;
    const DISPLAY_DECL *dcl;
} DISPLAY_DEFN;

/* The display table (displays_generated.cpp). */
extern const DISPLAY_DEFN g_display_decls[];
extern const size_t g_n_display_decls;

/* The frame's record of a live display. */
typedef struct DISPLAY_type {
    DISPLAY_cb_update cb_update;
    DISPLAY_cb_msg_proc cb_msg_proc;
    DISPLAY_cb_keypress cb_keypress;
    DISPLAY_cb_cleanup cb_cleanup;
    DISPLAY_cb_match cb_match;
    void *prv_data;
    BOOL wasmatched;    /* made for an instrument announcement */
    char match_name[32]; /* announcing source; match type of a persistent display; else "" */
    DWORD uid;
} DISPLAY_type;

/* Creates the persistent displays; always TRUE. */
BOOL DISPLAY_init(void);
/* Every display's cleanup and record, in list order. */
void DISPLAY_cleanup(void);
/* Hands a bus message to the displays (and creates and deletes displays); always FALSE. */
BOOL DISPLAY_handle_message(KIVMSG_proc_msg *pm);
void DISPLAY_update(void);
BOOL DISPLAY_distribute_keypress(int key);
/* The record of the live display with that uid, NULL once it is gone. Dialogs and password
 * continuations find their display this way, never through a kept pointer. */
void *DISPLAY_privatedata_by_uid(DWORD uid);
/* A failed allocation in a display, reported on stderr (the debug window) in the system's
 * assertion form with errno's reason; the console goes on. */
void DISPLAY_report_alloc_failure(const char *file, int line, const char *what);
#define DISPLAY_ALLOC_FAILED(what) DISPLAY_report_alloc_failure(__FILE__, __LINE__, what)

/* The first display announced for that source, or NULL. */
DISPLAY_type *DISPLAY_by_name(const char *name);

#endif
