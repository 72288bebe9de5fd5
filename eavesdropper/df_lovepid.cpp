// The Love PID filter: the controllers' ASCII frames for one address decoded into commands and
// replies, and typed commands framed with their checksums and sent.
#include "dfilters.h"
#include "eavesdropper.h"
#include "framedview.h"
#include "lovepid_proto.h"

#include "cursdialog.h"

namespace {

FRAMEDVIEW g_dflovepid = {{}, {}, {}, FALSE, TRUE};
unsigned g_dflovepid_addr = 0x031;

void show(LINEVIEW_SOURCE source, const std::string &text)
{
    LINEVIEW_addtext(&g_dflovepid.view, source, text, TRUE);
}

void DF_LOVEPID_printcommand(LINEVIEW_SOURCE source, const std::string &data)
{
    show(source, data.empty() ? "<NULL>" : data);
}

/* A frame's end is found by its end byte, not its size: a place that begins with STX is read
 * again at every byte until its frame is decided; any other place never holds a frame. */
FRAMEBUF_verdict not_yet(const BYTE *at, size_t avail)
{
    return {0, at[0] == LOVEPID_STX ? avail + 1 : 0};
}

FRAMEBUF_verdict read_command(const BYTE *at, size_t avail)
{
    DF_LOVEPID_frame f;
    if (!DF_LOVEPID_extractcommand(at, avail, g_dflovepid_addr, &f))
        return not_yet(at, avail);
    DF_LOVEPID_printcommand(LINEVIEW_TX, f.data);
    return {f.used, 0};
}

FRAMEBUF_verdict read_reply(const BYTE *at, size_t avail)
{
    DF_LOVEPID_frame f;
    if (!DF_LOVEPID_extractresponse(at, avail, g_dflovepid_addr, &f))
        return not_yet(at, avail);
    if (f.error) {
        show(LINEVIEW_ERROR, "LovePID Error: " + (f.data.empty() ? "INVALID ERROR PACKET" : f.data));
        f.data.clear();
    }
    DF_LOVEPID_printcommand(LINEVIEW_RX, f.data);
    g_dflovepid.responded = TRUE;
    return {f.used, 0};
}

void send_command(const std::string &text)
{
    std::string frame = DF_LOVEPID_translateto(text, g_dflovepid_addr, SENDQUEUE_SIZE);
    FRAMEDVIEW_send(&g_dflovepid, text, frame.data(), frame.size());
}

/* Both directions are found by the address alone. */
unsigned long context(BOOL)
{
    return g_dflovepid_addr;
}

void address_entered(CURSDIALOG_dialog *, void *, CURSDIALOG_widget *wd, void *,
                     const char *text, CURSDIALOG_entry_action *act)
{
    unsigned addr;
    if (!DF_LOVEPID_parse_address(text, &addr)) {
        act->revert_value = TRUE;
        return;
    }
    g_dflovepid_addr = addr;
    char shown[8];
    snprintf(shown, sizeof shown, "%03X", addr);
    CURSDIALOG_setvalue(wd, shown);
}

void configure()
{
    CURSDIALOG_dialog *dlg = CURSDIALOG_create(EAVES_DLG_ATTR, EAVES_DLG_FOCUS,
                                               "Love PID data filter configuration", 32,
                                               nullptr, 0, nullptr, nullptr);
    if (!dlg)
        return;
    char address[8];
    snprintf(address, sizeof address, "%03x", g_dflovepid_addr);
    CURSDIALOG_add_entry(dlg, 1, 1, 0, EAVES_STYLE_OPTION, 0, "Address: ", address, 4,
                         address_entered, nullptr, 0, 0);
    FRAMEDVIEW_add_options(&g_dflovepid, dlg);
}

const FRAMEDVIEW_PROTOCOL g_lovepid_protocol = {
    .read_command = read_command,
    .read_reply = read_reply,
    .context = context,
    .send = send_command,
};

} // namespace

constinit const DATAFILTER_DEF DF_LOVEPID_filter =
    FRAMEDVIEW_row<&g_dflovepid, &g_lovepid_protocol>("Love PID", configure);
