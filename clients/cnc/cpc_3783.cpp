/* kiv2.cpc_3783: the model 3783 condensation particle counter. At the start of comms the
 * client sets the counter's clock to UTC; every pass polls its data record (count, live time,
 * flags, voltages), its status record (pressures and temperatures) and six single values,
 * computes N from count and live time and publishes the liquid-full state in its status. */
#include "cnc_common.h"
#include "cpc_3783_reply.h"

namespace {

NET_CPC_3783_Instant g_last_instant;
/* The liquid-full state last published; kept across a loss of comms. */
BOOL g_last_full = TRUE;

const LOG_map_defn g_lmd[] = {
    CNC_LMD_N,
    /* The inlet temperature under its historic description. */
    CNC_LMD_MONITOR(g_last_instant, "Tu", "*@02.1f", T_inlet,
                    "Instantaneous inlet temperature (C)"),
    CNC_LMD_MONITOR(g_last_instant, "T1", "*@02.1f", T_growth,
                    "Instantaneous growth tube temperature (C)"),
    CNC_LMD_MONITOR(g_last_instant, "T2", "*@02.1f", T_condenser,
                    "Instantaneous condenser temperature (C)"),
    CNC_LMD_MONITOR(g_last_instant, "T3", "*@02.1f", T_optics,
                    "Instantaneous optics temperature (C)"),
    CNC_LMD_MONITOR(g_last_instant, "T4", "*@02.1f", T_water,
                    "Instantaneous water temperature (C)"),
    CNC_LMD_MONITOR(g_last_instant, "T5", "*@02.1f", T_cabinet,
                    "Instantaneous cabinet temperature (C)"),
    CNC_LMD_MONITOR(g_last_instant, "Qu", "*@02.3f", Q_inlet,
                    "Instantaneous inlet flow rate (lpm)"),
    CNC_LMD_MONITOR(g_last_instant, "P1", "*@04.0f", P_absolute,
                    "Instantaneous absolute pressure (hPa)"),
    CNC_LMD_MONITOR(g_last_instant, "P2", "*@04.0f", P_vacuum,
                    "Instantaneous vacuum pressure (hPa)"),
    CNC_LMD_MONITOR(g_last_instant, "P3", "*@03.0f", P_nozzle,
                    "Instantaneous nozzle pressure (percent)"),
    CNC_LMD_MONITOR(g_last_instant, "A", "*@04.0f", I_laser, "Instantaneous laser current (mA)"),
    CNC_LMD_MONITOR(g_last_instant, "V1", "*@04.0f", V_photo,
                    "Instantaneous photodetector voltage (mV)"),
    CNC_LMD_MONITOR(g_last_instant, "V2", "*@04.0f", V_pulse, "Instantaneous pulse height (mV)"),
    CNC_LMD_LIQUID(g_last_instant),
    CNC_LMD_F2,
    CNC_LMD_F1,
    CNC_LMD_END,
};

/* The status with comms carries the liquid state last published; the one without, full. */
void make_status(void *status, BOOL have_comms, WORD flags)
{
    auto *s = static_cast<NET_CPC_3783_Status *>(status);
    s->have_comms = have_comms;
    s->flags = flags;
    s->full = have_comms ? g_last_full : TRUE;
}

const CNC_model g_model = {
    .messages = CNC_MESSAGES(MSG_CPC_3783, NET_CPC_3783),
    .make_status = make_status,
    .default_q = CNC_DEFAULT_Q_CC_S,
    .lmd = g_lmd,
    .record_a = "F1;F2;N",
    .record_m = "Tu;T1;T2;T3;T4;T5;Qu;P1;P2;P3;A;V1;V2;ZLiquid",
};

constexpr double ANSWER_TIMEOUT = 5.0;

void pre_init(CONF_node *, CONF_node *local, const char *)
{
    CNC_pre_init(&g_model, local);
    g_last_full = TRUE;
    const double M = MISSING_VALUE;
    g_last_instant = {-1, M, M, M, M, M, M, M, M, M, M, M, M, M, M, M, 0, {-1, M, M}};
}

/* A data record: its display concentration, voltages and flags are always taken; a live
 * time above 0 and a count give the reading. An impossible N is missing, and the record a
 * bad report (FALSE when that ends comms). */
BOOL process_data(const char *line)
{
    CPC3783_data d;
    if (!CPC3783_parse_data(line, &d))
        return FALSE;
    g_last_instant.display_concentration = d.display_concentration;
    g_last_instant.V_photo = d.V_photo;
    g_last_instant.V_pulse = d.V_pulse;
    if (d.flags != g_last_flags) {
        g_last_flags = d.flags;
        CNC_queue_model_status(TRUE, d.flags);
    }
    if (UTIL_is_missing(d.live_time) || d.live_time <= 0 || UTIL_is_missing(d.counts))
        return TRUE;
    double n = CPC3783_concentration(d.counts, d.live_time, CNC_flow_configured(), g_cfg_q_cnc);
    BOOL sample = CNC_judge_concentration(&n);
    g_last_instant.concentration = n;
    CNC_add_sample(n);
    CNC_average_flags();
    return sample || FRAME_bad_report();
}

BOOL process_status(const char *line)
{
    CPC3783_status s;
    if (!CPC3783_parse_status(line, &s))
        return FALSE;
    g_last_instant.P_absolute = s.P_absolute;
    g_last_instant.P_vacuum = s.P_vacuum;
    g_last_instant.T_condenser = s.T_condenser;
    g_last_instant.T_growth = s.T_growth;
    g_last_instant.T_optics = s.T_optics;
    g_last_instant.T_water = s.T_water;
    g_last_instant.T_inlet = s.T_inlet;
    return TRUE;
}

BOOL start_comms(void)
{
    char line[CNC_LINE_SIZE], clock[64];
    if (!CNC_write("SM,0,10\r"))
        return FALSE;
    UTIL_fsleep(0.5);
    if (!CNC_write("SM,0,10\r"))
        return FALSE;
    UTIL_fsleep(1.0);
    if (!CNC_flush(0.5))
        return FALSE;
    g_bad_reports = 0;
    CPC3783_clock_command((time_t)UTIL_ftime(), clock, sizeof clock);
    if (!CNC_write(clock) || !CNC_read_line(line, 2.0, 1.0) || UTIL_strcasecmp(line, "OK") != 0)
        return FALSE;
    if (!CNC_write("RRD\r") || !CNC_read_line(line, 2.0, 1.0) || !process_data(line))
        return FALSE;
    if (!CNC_exchange("RLL\r", line, ANSWER_TIMEOUT) ||
        !CPC3783_parse_liquid(line, &g_last_full, nullptr))
        return FALSE;
    CNC_queue_model_status(TRUE, g_last_flags);
    CNC_start_instant_event(&g_last_instant);
    return TRUE;
}

/* One number answered to `command`, or FALSE when no answer came. */
BOOL ask_number(const char *command, double *value)
{
    return CNC_ask_number(command, value, ANSWER_TIMEOUT);
}

BOOL instrument_work(void)
{
    char line[CNC_LINE_SIZE];
    if (!CNC_exchange("RRD\r", line, ANSWER_TIMEOUT) || !process_data(line) ||
        !CNC_exchange("RRS\r", line, ANSWER_TIMEOUT) || !process_status(line))
        return FALSE;
    double cabinet, inlet, laser, nozzle, vacuum;
    BOOL full;
    int level;
    if (!ask_number("RTA\r", &cabinet) || !ask_number("RIF\r", &inlet) ||
        !ask_number("RL\r", &laser) || !CNC_exchange("RLL\r", line, ANSWER_TIMEOUT) ||
        !CPC3783_parse_liquid(line, &full, &level) || !ask_number("RPN\r", &nozzle) ||
        !ask_number("RPV\r", &vacuum))
        return FALSE;
    g_last_instant.T_cabinet = cabinet;
    g_last_instant.Q_inlet = inlet;
    g_last_instant.I_laser = laser;
    g_last_instant.liquid = level;
    g_last_instant.P_nozzle = nozzle;
    /* The answer to "RPV" replaces the vacuum pressure of the status record. */
    g_last_instant.P_vacuum = vacuum;
    if (full != g_last_full) {
        g_last_full = full;
        CNC_queue_model_status(TRUE, g_last_flags);
    }
    return TRUE;
}

const FRAME_client g_client = CNC_frame<NET_CPC_3783_Avg>({
    .type = "cpc_3783",
    .header_line = "!fil;kiv2;revision,$Revision: 2119 $ Sep 12 2012 17:49:54",
    .pre_init = pre_init,
    .start_comms = start_comms,
    .instrument_work = instrument_work,
    .short_pause = FRAME_pause{FRAME_PAUSE_FSLEEP, 0.5, FALSE},
});

} // namespace

int main(int argc, char **argv)
{
    return FRAME_main(argc, argv, &g_client);
}
