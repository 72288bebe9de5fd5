/* kiv2.lfe: a motor positioner driven from analog output channels. A set request on any of
 * the "Output" channels is a fraction from 0 to 1 of the travel, sent to the device as a step
 * position from 0 to 5700 ("<steps>g"). Each start of comms homes the motor with a fixed
 * sequence, after which the position is 0. The device answers nothing; no data file. */
#include "frame/frame.h"

#include "io.h"
#include "serialcom.h"
#include "util.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace {

constexpr double FULL_TRAVEL = 5700.0;

double g_want_output = 0;
BOOL g_output_updated = FALSE;
IO_real_output_def g_ao_var_defs;

/* A missing value is no position and is ignored; one that is not finite is refused. */
void io_set_aot(const char *, void *, double value)
{
    if (UTIL_is_missing(value))
        return;
    if (!std::isfinite(value)) {
        FRAME_monitor("%s: Refused an output that is no number");
        return;
    }
    value = value < 0 ? 0 : value > 1 ? 1 : value;
    if (value != g_want_output) {
        g_want_output = value;
        g_output_updated = TRUE;
    }
}

void define_aot_var(IO_real_output_var_defn *def)
{
    def->valid = TRUE;
    def->set = io_set_aot;
    def->set_pd = nullptr;
}

BOOL flush_input(void)
{
    return SERIALCOM_flush(&g_lnk.sc_lnk, -1, 0.5);
}

BOOL write(const char *text)
{
    return SERIALCOM_write_string_blocking(&g_lnk.sc_lnk, text, -1);
}

/* Homes the motor: the position is 0 afterwards. Bus messages are handled during the waits. */
BOOL start_comms(void)
{
    if (!flush_input() || !write("4!"))
        return FALSE;
    INST_sleep(&g_lnk, 1.0);
    if (!flush_input() || !write("x") || !write("-12000g"))
        return FALSE;
    INST_sleep(&g_lnk, 15.0);
    if (!write("0="))
        return FALSE;
    g_want_output = 0;
    g_output_updated = FALSE;
    return TRUE;
}

BOOL instrument_work(void)
{
    if (!g_output_updated)
        return TRUE;
    char command[32];
    snprintf(command, sizeof command, "%" PRId64 "g", int64_t(g_want_output * FULL_TRAVEL));
    if (!write(command))
        return FALSE;
    g_output_updated = FALSE;
    return TRUE;
}

void post_init(CONF_node *, CONF_node *local, const char *)
{
    IO_real_output_init(&g_ao_var_defs);
    if (CONF_node *outputs = CONF_lookup_tree(local, "Output"))
        IO_real_output_build(&g_ao_var_defs, outputs, define_aot_var);
    IO_request_resend_real(&g_lnk);
}

void register_links(INST_link *link)
{
    IO_real_output_register_link(&g_ao_var_defs, link);
}

void instrument_cleanup(void)
{
    IO_real_output_delete(&g_ao_var_defs);
}

const char *const g_groups[] = {"io", nullptr};

const FRAME_client g_client = {
    .type = "lfe",
    .header_line = nullptr,
    .post_init = post_init,
    .start_comms = start_comms,
    .instrument_work = instrument_work,
    .instrument_cleanup = instrument_cleanup,
    .short_pause = {FRAME_PAUSE_FSLEEP, 1.0, FALSE},
    .long_pause = {FRAME_PAUSE_INST_SLEEP, 20.0, FALSE},
    .options = FRAME_NO_OUTPORT | FRAME_NO_AVG_CONTROL,
    .groups = g_groups,
    .register_links = register_links,
};

} // namespace

int main(int argc, char **argv)
{
    return FRAME_main(argc, argv, &g_client);
}
