/* kiv2.orba_bufferlogger PREFIX: keeps the latest averages of the station's filter absorption
 * photometer (the ORBA client, or a PSAP or three-wavelength PSAP client) in a small CSV file
 * for readers outside the system. It has no instrument and registers none: it listens to the
 * photometer's averages and instants from the sources carrying its tag, keeps the last
 * "BufferSize" averages and, after each, replaces the whole "File". README "ORBA buffer logger". */
#include "frame/frame.h"
#include "orba_buffer.h"

#include "net_ds/orba3w.h"
#include "net_ds/psap.h"
#include "util.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

namespace {

#define DEFAULT_BUFFER_SIZE 60

std::unique_ptr<ORBABUF_ring> g_buffer;
std::string g_output_name;     /* empty: no "File", nothing is buffered or written */
char g_tag_from[32];           /* empty: every source */
ORBABUF_mvc_mode g_cfg_mvc_mode = MVCM_NORMAL;
DWORD g_last_flags = 0xFFFF;   /* flags of the latest ORBA instant */
double g_last_psap_flow = MISSING_VALUE;
double g_last_psap_IrG = MISSING_VALUE;

/* "BufferSize": a whole number above 0, else the default. */
long buffer_size(const char *text)
{
    if (!text)
        return DEFAULT_BUFFER_SIZE;
    long n = strtol(text, nullptr, 10); /* as atoi, but an overflow saturates */
    return n > 0 ? n : DEFAULT_BUFFER_SIZE;
}

void pre_init(CONF_node *, CONF_node *local, const char *)
{
    long size = buffer_size(CONF_lookup(local, "BufferSize"));
    /* A relative "File" is taken under $KIV, as the data files are; an empty one is none. */
    const char *file = CONF_lookup(local, "File");
    if (file && *file) {
        char path[PATH_MAX];
        if (!UTIL_make_relative(file, path, sizeof path)) {
            fprintf(stderr, "%s\"File\" is too long: %s (%s:%i)\n", g_dbg_msg_title, file,
                    __FILE_NAME__, __LINE__);
            exit(2);
        }
        g_output_name = path;
    }
    try {
        g_buffer = std::make_unique<ORBABUF_ring>(size_t(size));
    } catch (const std::exception &) {
        /* Running on without the ring would lose every average: stop here. */
        fprintf(stderr, "%sassertion failed (%s:%i): %s: %s\n", g_dbg_msg_title, __FILE_NAME__,
                __LINE__, "(g_buffer=new BUFFER_ENTRY[g_max_buffer]) != NULL",
                strerror(ENOMEM));
        exit(2);
    }
    const char *tag = CONF_lookup(local, "Tag;ORBA");
    UTIL_strncpynt(g_tag_from, tag ? tag : "psap", sizeof g_tag_from);
    g_cfg_mvc_mode = ORBABUF_parse_mvc_mode(CONF_lookup(local, "MVCMode"));
}

void subscribe(INST_link *link)
{
    static const int types[] = {MSG_ORBA3W_AVERAGE, MSG_PSAP3_AVERAGE, MSG_PSAP_AVERAGE,
                                MSG_ORBA3W_INSTANT, MSG_PSAP3_INSTANT, MSG_PSAP_INSTANT};
    for (int type : types)
        KIVMSG_add_filter(link, 1, 0, 0, type, 0, g_tag_from[0] ? g_tag_from : nullptr, nullptr);
}

void write_average(FTIME start, const double ba[3], const double ir[3], double Q,
                   double T_sample, double T_case)
{
    if (g_output_name.empty())
        return;
    BUFFER_ENTRY e;
    e.start_time = start;
    e.system_flags = LOG_avg_effective_flags(&g_lac);
    e.orba_flags = g_last_flags;
    for (int i = 0; i < 3; ++i) {
        e.ba[i] = ba[i];
        e.ir[i] = ir[i];
    }
    e.Q = Q;
    e.T_sample = T_sample;
    e.T_case = T_case;
    g_buffer->add(e);
    std::string error;
    if (!ORBABUF_replace_file(g_output_name, ORBABUF_format_file(*g_buffer, g_cfg_mvc_mode),
                              error))
        fprintf(stderr, "%sCan't open output file %s: %s (%s:%i)\n", g_dbg_msg_title,
                g_output_name.c_str(), error.c_str(), __FILE_NAME__, __LINE__);
}

void message_proc(KIVMSG_proc_msg *pm, void *)
{
    if (!pm->msg || !pm->pds)
        return;
    switch (pm->msg->msg) {
    case MSG_ORBA3W_AVERAGE: {
        const auto *a = static_cast<const NET_ORBA3W_Avg *>(pm->pds);
        write_average(a->start_time, a->bap, a->tr, a->Q, a->T, a->T_case);
        break;
    }
    case MSG_ORBA3W_INSTANT:
        g_last_flags = static_cast<const NET_ORBA3W_Instant *>(pm->pds)->flags;
        break;
    case MSG_PSAP3_AVERAGE: {
        const auto *a = static_cast<const NET_PSAP3_Avg *>(pm->pds);
        write_average(a->start_time, a->bap, a->tr, g_last_psap_flow, MISSING_VALUE,
                      MISSING_VALUE);
        break;
    }
    case MSG_PSAP3_INSTANT:
        g_last_psap_flow = static_cast<const NET_PSAP3_Instant *>(pm->pds)->Q;
        break;
    case MSG_PSAP_AVERAGE: {
        const auto *a = static_cast<const NET_PSAP_Avg *>(pm->pds);
        const double ba[3] = {MISSING_VALUE, a->bapG, MISSING_VALUE};
        const double ir[3] = {MISSING_VALUE, g_last_psap_IrG, MISSING_VALUE};
        write_average(a->start_time, ba, ir, g_last_psap_flow, MISSING_VALUE, MISSING_VALUE);
        break;
    }
    case MSG_PSAP_INSTANT: {
        const auto *in = static_cast<const NET_PSAP_Instant *>(pm->pds);
        g_last_psap_flow = in->Q_slpm;
        g_last_psap_IrG = in->tr;
        break;
    }
    default:
        break;
    }
}

void instrument_cleanup(void)
{
    g_buffer.reset();
    g_output_name.clear();
}

const FRAME_client g_client = {
    .pre_init = pre_init,
    .message_proc = message_proc,
    .instrument_cleanup = instrument_cleanup,
    .short_pause = {FRAME_PAUSE_FSLEEP, 0.25, FALSE},
    .long_pause = {FRAME_PAUSE_FSLEEP, 0.25, FALSE},
    .options = FRAME_NO_PORT | FRAME_NO_OUTPORT | FRAME_NO_REGISTER,
    .codes = {.link = 3, .wait = 5, .avg_control = 4, .prefix = 2},
    .subscribe = subscribe,
};

} // namespace

int main(int argc, char **argv)
{
    return FRAME_main(argc, argv, &g_client);
}
