/* The CCN model program, kiv2.dmtmodel, on pipes: started once, told its settings file, then
 * given the flows, pressure and temperatures of each average; its one-line answer, the
 * calculated supersaturation, completes that average's record "a" and goes out as 15. The
 * client works without it ("Uc" then stays missing). */
#include "ccn.h"
#include "ccn_compute.h"

#include "prgpipe.h"
#include "util.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

PRGPIPE_link g_dmtmodel = {-1, -1, -1, -1};
BOOL g_dmtmodel_running = FALSE;
BOOL g_waiting_results = FALSE;
NET_CCN_DMTModelResults g_dmtmodel_results;

/* Answers are read into a buffer of this size; a longer one is taken by its start. */
constexpr size_t ANSWER_SIZE = 64;

/* The request goes out a character at a time, as the model reads it. FALSE when the pipe
 * refused it (the model has gone): no answer can come. */
BOOL write_slowly(const char *text)
{
    for (const char *p = text; *p; ++p) {
        if (KIVFILE_write(g_dmtmodel.write_stdin, p, 1) != 1)
            return FALSE;
        KIVFILE_flush(g_dmtmodel.write_stdin);
        UTIL_sched_yield();
    }
    return TRUE;
}

} // namespace

void model_drain(void)
{
    /* The model's standard error is read and dropped, so a chatty model never blocks on it. */
    if (g_dmtmodel_running)
        KIVFILE_flush(g_dmtmodel.read_stderr);
}

void model_start(CONF_node *local)
{
    g_dmtmodel_running = FALSE;
    if (!CONF_bool(CONF_lookup(local, "RunDMTModel"), TRUE))
        return;
    if (!PRGPIPE_createchild("kiv2.dmtmodel", &g_dmtmodel, FALSE, nullptr)) {
        KIVMSG_writemonitor(&g_lnk, 1, std::floor(UTIL_ftime()), "%s: Unable to start DMTModel",
                            g_logname);
        return;
    }
    g_dmtmodel_running = TRUE;
    KIVFILE_set_quiet(g_dmtmodel.write_stdin);
    const char *root = getenv("KIV");
    KIVFILE_printf(g_dmtmodel.write_stdin, "%s/etc/dmtmodel_default.inp\n", root ? root : "");
    KIVFILE_flush(g_dmtmodel.write_stdin);
}

BOOL issue_dmtmodel_calc(FTIME t)
{
    if (!g_dmtmodel_running || g_waiting_results)
        return FALSE;
    if (!CCN_model_inputs(&g_last_avg, t, &g_dmtmodel_results))
        return FALSE;
    char request[256];
    CCN_model_request(&g_dmtmodel_results, request, sizeof request);
    if (!write_slowly(request))
        return FALSE;
    g_waiting_results = TRUE;
    return TRUE;
}

void check_dmtmodel(void)
{
    if (!g_dmtmodel_running)
        return;
    if (!g_waiting_results) {
        KIVFILE_flush(g_dmtmodel.read_stdout); /* output nobody asked for is not kept */
        return;
    }
    if (KIVFILE_read_offsetof(g_dmtmodel.read_stdout, "\n") < 0)
        return; /* no whole answer yet */
    /* A whole line is waiting, so a refusal means it was too long: it was taken out, and
     * its start (when kept) is the answer. */
    char line[ANSWER_SIZE] = "";
    KIVFILE_readuntil_int(g_dmtmodel.read_stdout, line, sizeof line, "\n", 1);
    g_dmtmodel_results.ss_calc = UTIL_atofv(line);
    KIVMSG_queue_message(&g_lnk, MSG_CCN_DMTMODELRESULTS, 1, nullptr, &g_dmtmodel_results,
                         sizeof g_dmtmodel_results, "NET_CCN_DMTModelResults");
    if (!g_written_avg && g_dmtmodel_results.start_time >= g_last_avg.start_time) {
        g_avg_ss_calc = g_dmtmodel_results.ss_calc;
        ccn_write_avg_record();
    }
    g_waiting_results = FALSE;
}

void model_stop(void)
{
    if (g_dmtmodel_running)
        PRGPIPE_killchild(&g_dmtmodel);
    g_dmtmodel_running = FALSE;
}
