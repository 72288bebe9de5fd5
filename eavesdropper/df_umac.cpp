// The uMAC filter: the modules' binary frames decoded into commands and replies, and typed
// commands framed and sent.
#include "dfilters.h"
#include "eavesdropper.h"
#include "framedview.h"
#include "umac_proto.h"

#include "cursdialog.h"

#include <cstdlib>

namespace {

FRAMEDVIEW g_dfumac = {{}, {}, {}, FALSE, TRUE};
BYTE g_dfumac_address = 0;
BYTE g_dfumac_seqnum = 0;
BYTE g_dfumac_lastcommand = 0;

void show(LINEVIEW_SOURCE source, const std::string &text)
{
    LINEVIEW_addtext(&g_dfumac.view, source, text, TRUE);
}

/* Every frame read sets the sequence number of the next command built here. */
void saw(const DF_UMAC_frame &f)
{
    g_dfumac_seqnum = (BYTE)((f.seq + 1) % 32);
}

FRAMEBUF_verdict read_command(const BYTE *at, size_t avail)
{
    DF_UMAC_frame f;
    FRAMEBUF_verdict v = DF_UMAC_read(at, avail, g_dfumac_address, -1, &f);
    if (v.used == 0)
        return v;
    saw(f);
    /* Every code is taken, so that no frame waits in the buffer to be read again. */
    const auto &table = DF_UMAC_commands();
    g_dfumac_lastcommand = f.code;
    show(LINEVIEW_TX, DF_UMAC_printcommand(table[DF_UMAC_cmdstructfornumber(table, f.code)],
                                           f.params, f.n_params));
    return v;
}

/* Replies are decoded by the last command: none while it has no response row. */
FRAMEBUF_verdict read_reply(const BYTE *at, size_t avail)
{
    const auto &table = DF_UMAC_responses();
    int row = DF_UMAC_cmdstructfornumber(table, g_dfumac_lastcommand);
    DF_UMAC_frame f;
    FRAMEBUF_verdict v = {0, 0};
    if (row == 0 ||
        (v = DF_UMAC_read(at, avail, g_dfumac_address, g_dfumac_lastcommand, &f)).used == 0)
        return v;
    saw(f);
    if (f.error) {
        char text[32];
        snprintf(text, sizeof text, "uMAC Error: %hu", (unsigned short)f.error_code);
        show(LINEVIEW_ERROR, text);
    }
    show(LINEVIEW_RX, DF_UMAC_printcommand(table[row], f.params, f.n_params));
    g_dfumac.responded = TRUE;
    return v;
}

/* A typed or replayed command: framed into the send queue, or refused. */
void send_command(const std::string &text)
{
    BYTE frame[DF_UMAC_FRAME_MAX];
    size_t n = DF_UMAC_translateto(text.c_str(), g_dfumac_address, g_dfumac_seqnum, frame);
    if (FRAMEDVIEW_send(&g_dfumac, text, frame, n))
        g_dfumac_lastcommand = frame[5];
}

/* Commands are found by the address alone; replies also by the command they answer. */
unsigned long context(BOOL echoed)
{
    return echoed ? g_dfumac_address
                  : g_dfumac_address | (unsigned long)g_dfumac_lastcommand << 8;
}

void address_entered(CURSDIALOG_dialog *, void *, CURSDIALOG_widget *, void *, const char *text,
                     CURSDIALOG_entry_action *)
{
    g_dfumac_address = (BYTE)std::atoi(text);
}

void configure()
{
    CURSDIALOG_dialog *dlg = CURSDIALOG_create(EAVES_DLG_ATTR, EAVES_DLG_FOCUS,
                                               "uMAC data filter configuration", 32, nullptr, 0,
                                               nullptr, nullptr);
    if (!dlg)
        return;
    CURSDIALOG_DEFAULT_entry_numeric_param p = {0, 255, "%.0f", address_entered};
    char address[8];
    snprintf(address, sizeof address, "%hhu", g_dfumac_address);
    CURSDIALOG_add_entry(dlg, 1, 1, 0, EAVES_STYLE_OPTION, 0, "Address: ", address, 4,
                         CURSDIALOG_DEFAULT_entry_numeric, &p, sizeof p, 0);
    FRAMEDVIEW_add_options(&g_dfumac, dlg);
}

const FRAMEDVIEW_PROTOCOL g_umac_protocol = {
    .read_command = read_command,
    .read_reply = read_reply,
    .context = context,
    .send = send_command,
};

} // namespace

constinit const DATAFILTER_DEF DF_UMAC_filter =
    FRAMEDVIEW_row<&g_dfumac, &g_umac_protocol>("uMAC", configure);
