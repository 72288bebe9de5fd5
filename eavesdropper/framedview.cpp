// The framed filters' shared view: both directions' frame searches, sending a framed command
// and the replay of command lines.
#include "framedview.h"
#include "eavesdropper.h"
#include "toggle.h"

// Routes port bytes into one frame search per direction, and typed or replayed lines out through
// the protocol, which hands its frame back to FRAMEDVIEW_send. That call clears `responded`, the
// protocol's reply reader sets it, and the replay step waits on it.
void FRAMEDVIEW_clear(FRAMEDVIEW *fv)
{
    LINEVIEW_clear(&fv->view);
    FRAMEBUF_clear(&fv->receive);
    FRAMEBUF_clear(&fv->echo);
}

void FRAMEDVIEW_accept(FRAMEDVIEW *fv, const FRAMEDVIEW_PROTOCOL *proto, BOOL echoed,
                       const BYTE *bytes, size_t count)
{
    FRAMEBUF *fb = echoed ? &fv->echo : &fv->receive;
    const FRAMEBUF_reader read = echoed ? proto->read_command : proto->read_reply;
    // Taken once for the whole run, so a reader must not change what its own direction's context
    // depends on.
    const unsigned long context = proto->context(echoed);
    for (size_t i = 0; i < count; i++)
        FRAMEBUF_accept(fb, bytes[i], context, read);
}

BOOL FRAMEDVIEW_diskproc(FRAMEDVIEW *fv, const FRAMEDVIEW_PROTOCOL *proto, FILE *replay)
{
    // Tested before the file is read, since a line taken too early would be lost.
    if (fv->view.send.n > 0 || (fv->waitonsend && !fv->responded))
        return TRUE;
    std::string line;
    if (LINEVIEW_next_command(replay, line) && !LINEVIEW_refuse_nul(&fv->view, line))
        proto->send(line);
    return TRUE;
}

BOOL FRAMEDVIEW_send(FRAMEDVIEW *fv, const std::string &line, const void *frame, size_t n)
{
    LINEVIEW_setsend(&fv->view, frame, n);
    if (n == 0) {
        LINEVIEW_addtext(&fv->view, LINEVIEW_ERROR, "Syntax error in command", TRUE);
        return FALSE;
    }
    LINEVIEW_addtext(&fv->view, LINEVIEW_LOCAL_TX, line, TRUE);
    // Cleared only for an accepted command; a refused one gets no reply, and waiting for it would
    // stall the replay.
    fv->responded = FALSE;
    return TRUE;
}

void FRAMEDVIEW_add_options(FRAMEDVIEW *fv, CURSDIALOG_dialog *dlg)
{
    TOGGLE_add(dlg, 1, 2, &fv->waitonsend, "Wait for command responses ", nullptr);
    CURSDIALOG_add_button(dlg, 1, 3, 0, EAVES_STYLE_CLOSE, 0, "OK",
                          CURSDIALOG_DEFAULT_button_close, nullptr, 0, 0);
}
