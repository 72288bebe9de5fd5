/* The ORBA photometer's serial protocol: commands ended by "\r", answers and reports ended by
 * "\n\r"; the start of comms with the flow calibration read-back, serial number and firmware;
 * the spot and filter-change commands; and the comms status message. */
#include "orba3w.h"

#include "serialcom.h"
#include "util.h"

#include <cstdio>

namespace {

const char EOL[] = "\n\r";
constexpr double ANSWER_TIMEOUT = 2.0;
constexpr double ANSWER_BURST = 1.0;
/* Every answer is read into a buffer that holds a whole report: the line read after a spot
 * or filter-change command may be the next report, of about 400 characters. */
constexpr int START_ANSWER_SIZE = 1024;
constexpr int COMMAND_ANSWER_SIZE = START_ANSWER_SIZE;
constexpr int FLOW_ATTEMPTS = 5;

/* A command of the first report failed: the start of comms failed with it. */
BOOL g_dropped_in_start = FALSE;

/* Commands written so far, and their count when the report in hand was read. */
unsigned long g_commands_written = 0, g_commands_at_report = 0;

SERIALCOM_link *port()
{
    return &g_lnk.sc_lnk;
}

BOOL write_command(const char *command)
{
    ++g_commands_written;
    return SERIALCOM_write_string_blocking(port(), command, -1);
}

/* A command, then the menu's settling time. */
BOOL command_wait(const char *command, double wait = 0.5)
{
    if (!write_command(command))
        return FALSE;
    UTIL_fsleep(wait);
    return TRUE;
}

BOOL flush_input(double burst = -1)
{
    return SERIALCOM_flush(port(), -1, burst < 0 ? SERIALCOM_burst_timeout(port()) : burst);
}

BOOL read_line(char *buf, int size)
{
    return SERIALCOM_read_until_string(port(), buf, size, EOL, ANSWER_TIMEOUT, ANSWER_BURST) > 0;
}

/* "name=value" asked with `command`; FALSE when unanswered or without a value. */
BOOL ask_value(const char *command, char *value, size_t size)
{
    char answer[START_ANSWER_SIZE];
    return write_command(command) && read_line(answer, sizeof answer) &&
           ORBA_answer_value(answer, value, size);
}

BOOL cal_matches(void)
{
    if (UTIL_is_missing(g_cfg.cal_Q_HW[0]))
        return TRUE;
    for (int k = 0; k < 4; k++)
        if (g_cal_Q_readback[k] != g_cfg.cal_Q_HW[k])
            return FALSE;
    return TRUE;
}

/* Reads the flow calibration back and writes the configured one where it differs, at most
 * five times. One that the instrument does not take is reported once: flows, volumes and
 * absorption then follow the instrument's own calibration. */
BOOL check_flow_calibration(void)
{
    for (int attempt = 0; attempt < FLOW_ATTEMPTS; attempt++) {
        char answer[START_ANSWER_SIZE];
        if (!write_command("flow\r") || !read_line(answer, sizeof answer))
            return FALSE;
        for (double &c : g_cal_Q_readback)
            c = 0;
        char value[START_ANSWER_SIZE];
        if (!ORBA_answer_value(answer, value, sizeof value))
            return FALSE;
        ORBA_read_list(value, g_cal_Q_readback);
        if (cal_matches())
            return TRUE;
        const double *hw = g_cfg.cal_Q_HW;
        char set[160];
        snprintf(set, sizeof set, "flow=%.8E,%.8E,%.8E,%.8E\r", hw[0], hw[1], hw[2], hw[3]);
        if (!command_wait(set) || !flush_input())
            return FALSE;
    }
    const double *r = g_cal_Q_readback, *hw = g_cfg.cal_Q_HW;
    ORBA_monitor(1,
                 "%s: Flow calibration not taken: the instrument holds %g,%g,%g,%g instead of "
                 "%g,%g,%g,%g; its own calibration stays in use",
                 g_logname, r[0], r[1], r[2], r[3], hw[0], hw[1], hw[2], hw[3]);
    return TRUE;
}

void queue_status(BOOL have_comms)
{
    NET_ORBA3W_Status s = {have_comms};
    KIVMSG_queue_message(&g_lnk.msg_lnk, MSG_ORBA3W_STATUS, 3, nullptr, &s, sizeof s,
                         "NET_ORBA3W_Status");
}

/* A command answered by one line that is not read: the answer, or the next report. */
BOOL command_answered(const char *command)
{
    char answer[COMMAND_ANSWER_SIZE];
    return command_wait(command, 1.1) && flush_input(0.5) && read_line(answer, sizeof answer);
}

} // namespace

BOOL ORBA_start_comms(void)
{
    g_dropped_in_start = FALSE;
    if (!flush_input() || !command_wait("main\r") || !command_wait("hide\r") ||
        !command_wait("cal\r") || !flush_input())
        return FALSE;
    if (!check_flow_calibration())
        return FALSE;
    char serial[64], firmware[64];
    if (!command_wait("main\r") || !command_wait("cfg\r") || !flush_input() ||
        !ask_value("sn\r", serial, sizeof serial))
        return FALSE;
    UTIL_fsleep(0.5);
    if (!flush_input() || !ask_value("fw\r", firmware, sizeof firmware))
        return FALSE;
    KIVMSG_writemonitor(&g_lnk.msg_lnk, 0, UTIL_ftime(),
                        "%s: ORBA serial number %s with firmware %s started comms", g_logname,
                        serial, firmware);
    UTIL_strncpynt(g_serial_number, serial, sizeof g_serial_number);

    UTIL_fsleep(0.5);
    char line[START_ANSWER_SIZE];
    if (!flush_input() || !command_wait("main\r") || !command_wait("show\r", 1.1) ||
        !flush_input(0.5) || !read_line(line, sizeof line))
        return FALSE;
    ORBA_report_read();
    g_filter_check_time = UTIL_ftime() + g_cfg.state_propagate_delay;
    if (!FRAME_start_report(line) || g_dropped_in_start)
        return FALSE;
    queue_status(TRUE);
    g_have_comms = TRUE;
    return TRUE;
}

void ORBA_report_read(void)
{
    g_commands_at_report = g_commands_written;
}

BOOL ORBA_report_predates_command(void)
{
    return g_commands_written != g_commands_at_report;
}

void ORBA_drop_comms(void)
{
    queue_status(FALSE);
    for (double &tr : g_current_tr)
        tr = MISSING_VALUE;
    AVG_rinterval_clear(&g_record_interval_avg);
    g_filter_check_time = -1;
    g_have_comms = FALSE;
    g_awaited_spot = 0;
    g_average_paused = FALSE;
    g_pause_bypassd = FALSE;
}

void ORBA_drop_comms_now(void)
{
    ORBA_drop_comms();
    g_dropped_in_start = TRUE;
    FRAME_comms_dropped();
}

BOOL send_set_spot(int spot)
{
    if (spot < 0 || spot > 9)
        return FALSE;
    char command[32];
    snprintf(command, sizeof command, "spot=%d\r", spot);
    if (!command_answered(command))
        return FALSE;
    g_filter_status.active_spot = WORD(spot);
    g_last_spot = spot;
    g_awaited_spot = spot;
    g_awaited_spot_until = UTIL_ftime() + g_cfg.state_propagate_delay;
    return TRUE;
}

BOOL send_filter_change(BOOL changing)
{
    return command_answered(changing ? "stop\r" : "go\r");
}
