/* What the framed filters (uMAC, Love PID) share: a line view fed by a frame search in each
 * direction, replayed command lines, and the filter-table row built from the view and the
 * protocol's own readers, so that a framed filter writes only its protocol. */
#ifndef EAVES_FRAMEDVIEW_H
#define EAVES_FRAMEDVIEW_H

#include "datafilter.h"
#include "framebuf.h"
#include "lineview.h"

#include "cursdialog.h"

#include <cstdio>
#include <string>

/* The state the framed filters share. */
typedef struct {
    LINEVIEW view;
    FRAMEBUF receive, echo; /* unparsed bytes of the device and of the echo */
    BOOL waitonsend;        /* "Wait for command responses" (replay only) */
    BOOL responded;         /* the last command sent from here has had a reply */
} FRAMEDVIEW;

/* What a framed filter's protocol does for its view. */
typedef struct {
    FRAMEBUF_verdict (*read_command)(const BYTE *at, size_t avail); /* the echo */
    FRAMEBUF_verdict (*read_reply)(const BYTE *at, size_t avail);   /* the device's bytes */
    /* What the direction's reader finds frames under besides the bytes (FRAMEBUF_accept). */
    unsigned long (*context)(BOOL echoed);
    /* A typed or replayed command line: framed and sent, or refused. */
    void (*send)(const std::string &line);
} FRAMEDVIEW_PROTOCOL;

/* Init and destroy: the view and both buffers empty; the options stay. */
void FRAMEDVIEW_clear(FRAMEDVIEW *fv);
/* Bytes from the port: echo read as commands, the device's bytes as replies. */
void FRAMEDVIEW_accept(FRAMEDVIEW *fv, const FRAMEDVIEW_PROTOCOL *proto, BOOL echoed,
                       const BYTE *bytes, size_t count);
/* One replay step: nothing while a frame waits to go out or, with the wait option, while
 * the last command has had no reply; else the next command line is sent. */
BOOL FRAMEDVIEW_diskproc(FRAMEDVIEW *fv, const FRAMEDVIEW_PROTOCOL *proto, FILE *replay);
/* A command line framed as `frame` (`n` 0: it could not be framed): put in the send queue
 * and shown, awaiting its reply; or refused with the error line. FALSE when refused. */
BOOL FRAMEDVIEW_send(FRAMEDVIEW *fv, const std::string &line, const void *frame, size_t n);
/* The configuration dialog's rows below the address: "Wait for command responses" and OK. */
void FRAMEDVIEW_add_options(FRAMEDVIEW *fv, CURSDIALOG_dialog *dlg);

/* The table's callbacks take no state: these bind them to one filter's view and protocol. */
template <FRAMEDVIEW *fv, const FRAMEDVIEW_PROTOCOL *proto> struct FRAMEDVIEW_bound {
    static void clear() { FRAMEDVIEW_clear(fv); }
    static void redraw() { LINEVIEW_redraw(&fv->view); }
    static BOOL keypress(int key) { return LINEVIEW_keypress(&fv->view, key, typed); }
    static void typed(const char *line, size_t n) { proto->send(std::string(line, n)); }
    static void accept_data(BOOL echoed, const BYTE *bytes, size_t count)
    {
        FRAMEDVIEW_accept(fv, proto, echoed, bytes, count);
    }
    static size_t generate_data(BYTE *buffer, size_t max)
    {
        return SENDQUEUE_take(&fv->view.send, buffer, max);
    }
    static BOOL diskproc(FILE *replay) { return FRAMEDVIEW_diskproc(fv, proto, replay); }
};

/* The filter-table row of a framed filter: its name and configuration dialog, the rest the
 * view's own. */
template <FRAMEDVIEW *fv, const FRAMEDVIEW_PROTOCOL *proto>
constexpr DATAFILTER_DEF FRAMEDVIEW_row(const char *name, DATAFILTER_configure_cb configure)
{
    using bound = FRAMEDVIEW_bound<fv, proto>;
    return {name,
            bound::clear,
            bound::clear,
            configure,
            bound::redraw,
            bound::keypress,
            bound::accept_data,
            bound::generate_data,
            bound::diskproc};
}

#endif
