/* kiv2.ioload: a simulated process for testing control loops without hardware. A set request
 * on any of its "AOT" output channels becomes the load's input; its "var" input channels
 * publish the load's output every second. The output follows the transformed input through a
 * first-order lag (with an optional bounded inertia term), integrated in every pass of the
 * main loop. No serial port and no data file; the averaging control keeps the published
 * averages in step with the station. */
#include "frame/frame.h"
#include "ioload_model.h"

#include "eventat.h"
#include "io.h"
#include "libkiv.h"
#include "util.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

double g_input = 0;
FTIME g_last_time = -1;
LOAD_model g_load;
IO_real_input_def g_ai_var_defs;
IO_real_output_def g_ao_var_defs;
EVENTAT_event *g_eva_broadcast_instant = nullptr;

BOOL ai_var_update(const char *, void *, double *value)
{
    *value = g_load.output;
    return TRUE;
}

void define_ai_var(IO_real_input_var_defn *def)
{
    def->valid = TRUE;
    def->get = ai_var_update;
    def->get_pd = nullptr;
}

/* Every output channel drives the one input; a value that is missing or not finite is no
 * input and is ignored. */
void io_set_aot(const char *, void *, double value)
{
    if (!UTIL_is_missing(value) && std::isfinite(value))
        g_input = value;
}

void define_aot_var(IO_real_output_var_defn *def)
{
    def->valid = TRUE;
    def->set = io_set_aot;
    def->set_pd = nullptr;
}

void run_load(void)
{
    FTIME now = UTIL_ftime();
    if (g_last_time < 0) {
        g_last_time = now;
        return;
    }
    double dt = now - g_last_time;
    g_last_time = now;
    LOAD_step(&g_load, g_input, dt);
}

void broadcast_instant(const EVENTAT_event_params *ev, EVENTAT_event_action *action, void *)
{
    IO_real_input_update(&g_ai_var_defs, &g_lac);
    IO_real_input_send_instant(&g_ai_var_defs, &g_lnk);
    action->repeat_time = ev->time + 1.0;
}

[[noreturn]] void config_error(const char *key)
{
    fprintf(stderr, "%sInvalid \"%s\", aborting\n", g_dbg_msg_title, key);
    exit(3);
}

/* A number key; `fallback` when absent. A text that is no number ends the start-up. */
double number_key(CONF_node *local, const char *key, double fallback)
{
    const char *text = CONF_lookup(local, key);
    if (!text)
        return fallback;
    double v = UTIL_atofv(text);
    if (UTIL_is_missing(v) || !std::isfinite(v))
        config_error(key);
    return v;
}

void pre_init(CONF_node *, CONF_node *local, const char *)
{
    IO_real_input_init(&g_ai_var_defs);
    if (CONF_node *vars = CONF_lookup_tree(local, "var"))
        IO_real_input_build(&g_ai_var_defs, vars, define_ai_var, nullptr, nullptr, nullptr,
                            nullptr);
}

void post_init(CONF_node *, CONF_node *local, const char *)
{
    IO_real_output_init(&g_ao_var_defs);
    if (CONF_node *aot = CONF_lookup_tree(local, "AOT"))
        IO_real_output_build(&g_ao_var_defs, aot, define_aot_var);
    if (!PHYSUNITS_buildpoly(&g_load.transform, CONF_lookup(local, "OutputTransform")))
        config_error("OutputTransform");
    /* Time constants must be above 0; 0 keeps its meaning ("fastest"), a negative one is
     * refused, as it would make the lag run away. */
    g_load.response_time = number_key(local, "ResponseTime", 2);
    if (g_load.response_time == 0)
        g_load.response_time = 0.1;
    if (g_load.response_time < 0)
        config_error("ResponseTime");
    if (CONF_lookup(local, "InitialStablityPoint"))
        g_load.output =
            PHYSUNITS_applypoly(&g_load.transform, number_key(local, "InitialStablityPoint", 0));
    g_load.inertial_response_time = number_key(local, "InertialResponseTime", 2);
    if (g_load.inertial_response_time == 0)
        g_load.inertial_response_time = 2;
    if (g_load.inertial_response_time < 0)
        config_error("InertialResponseTime");
    g_load.inertia_limit = std::fabs(number_key(local, "Inertia", 0));
    g_eva_broadcast_instant = EVENTAT_add(UTIL_ftime(), broadcast_instant, nullptr, 0);
}

void register_links(INST_link *link)
{
    IO_real_output_register_link(&g_ao_var_defs, link);
}

void clear_avgs(void)
{
    IO_real_input_clear_avg(&g_ai_var_defs);
}

BOOL io_stage_init(CONF_node *, CONF_node *)
{
    return IO_init();
}

void io_stage_cleanup(void)
{
    IO_real_input_delete(&g_ai_var_defs);
    IO_real_output_delete(&g_ao_var_defs);
    IO_cleanup();
}

void instrument_cleanup(void)
{
    EVENTAT_delete(g_eva_broadcast_instant);
    PHYSUNITS_freepoly(&g_load.transform);
}

const FRAME_stage g_stages[] = {
    {io_stage_init, io_stage_cleanup, "Unable to initialize IO control", 6},
};

const char *const g_groups[] = {"log", "io", nullptr};

const FRAME_client g_client = {
    .type = "ioload",
    .header_line = nullptr,
    .pre_init = pre_init,
    .post_init = post_init,
    .clear_avgs = clear_avgs,
    .instrument_cleanup = instrument_cleanup,
    .short_pause = {FRAME_PAUSE_YIELD, 0, FALSE},
    .long_pause = {FRAME_PAUSE_YIELD, 0, FALSE},
    .options = FRAME_NO_PORT | FRAME_NO_OUTPORT,
    .groups = g_groups,
    .register_links = register_links,
    .loop_work = run_load,
    .stages = g_stages,
    .n_stages = 1,
};

} // namespace

int main(int argc, char **argv)
{
    return FRAME_main(argc, argv, &g_client);
}
