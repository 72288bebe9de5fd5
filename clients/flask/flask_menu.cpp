/* The flask package's menu dialogues (see flask_menu.h). Commands end in "\r"; "Q\rQ\r"
 * leaves any menu for the main menu, whose prompt is "AS>" or, while a plan runs,
 * "AS/AUTO>". */
#include "flask_menu.h"
#include "flask_report.h"

#include "frame/frame.h"
#include "serialcom.h"
#include "util.h"

#include <cstdio>
#include <cstring>

namespace {

const char MAIN_MENU[] = "AS>\nAS/AUTO>";
const char LINE_END[] = "\n\r";
constexpr double PROMPT_WAIT = 2.0;
constexpr double FLUSH_TIME = 0.5;
/* Between two empty reads of a prompt wait: real seconds, so that a wait sleeps instead of
 * asking the serial server over and over whatever the clock's rate. */
constexpr double POLL_PAUSE_REAL = 0.02;
constexpr int LINE_SIZE = 256;

SERIALCOM_link *port(void)
{
    return &g_lnk.sc_lnk;
}

BOOL flush(void)
{
    return SERIALCOM_flush(port(), FLUSH_TIME, SERIALCOM_burst_timeout(port()));
}

BOOL send(const char *text)
{
    return SERIALCOM_write_string_blocking(port(), text, -1);
}

/* Only what the device sends during the wait counts; a read failure ends it at once. */
BOOL wait_prompt(const char *prompts)
{
    FLASK_prompt_window window(prompts);
    const double end = UTIL_ftime() + PROMPT_WAIT;
    while (UTIL_ftime() < end && !UTIL_exit_poll()) {
        char bytes[128];
        int n = SERIALCOM_read_new(port(), bytes, sizeof bytes);
        if (n < 0)
            return FALSE;
        if (n > 0 && window.feed(bytes, (size_t)n))
            return TRUE;
        if (n == 0)
            UTIL_fsleep(POLL_PAUSE_REAL / UTIL_real_duration(1.0));
    }
    return FALSE;
}

BOOL issue_command_prompt(const char *prompts, const char *command)
{
    return wait_prompt(prompts) && send(command);
}

/* Back to the main menu, and its prompt asked for again. */
BOOL to_main_menu(void)
{
    return send("Q\rQ\r") && flush() && send("\r");
}

/* Reads lines until one holds `phrase`: each within `per_line` seconds, all within `total`. */
BOOL read_until_line(const char *phrase, double per_line, double total, char *line)
{
    const double end = UTIL_ftime() + total;
    while (UTIL_ftime() < end) {
        if (SERIALCOM_read_until_string(port(), line, LINE_SIZE, LINE_END, per_line, -1) <= 0)
            return FALSE;
        if (strstr(line, phrase))
            return TRUE;
    }
    return FALSE;
}

BOOL fix_memory(void)
{
    if (!to_main_menu() || !issue_command_prompt(MAIN_MENU, "F\r") ||
        !issue_command_prompt("FIX MEMORY>", "F\rY\r"))
        return FALSE;
    UTIL_fsleep(5.0);
    return flush();
}

BOOL check_system_test(void)
{
    char line[LINE_SIZE];
    return read_until_line("system test succesful", 20.0, 120.0, line);
}

BOOL get_serial_number(char *sernum, size_t size)
{
    char line[LINE_SIZE];
    if (!read_until_line("Serial Number", 2.0, 10.0, line))
        return FALSE;
    memset(sernum, 0, size);
    UTIL_strncpynt(sernum, UTIL_strip_lead_trail_space(line), size);
    return TRUE;
}

} // namespace

BOOL FLASK_menu_start_comms(char *sernum, size_t size)
{
    if (wait_prompt("limits checksum error") && !fix_memory())
        return FALSE;
    if (!flush() || !to_main_menu() || !issue_command_prompt(MAIN_MENU, "T\r") ||
        !issue_command_prompt("TEST>", "S\r") || !check_system_test())
        return FALSE;
    if (!send("Q\rQ\r") || !flush() || !send("H\r") || !issue_command_prompt("HISTORY>", "N\r") ||
        !get_serial_number(sernum, size))
        return FALSE;
    return send("Q\rQ\r") && flush();
}

BOOL FLASK_menu_start_sample(int index)
{
    if (index < 0 || index >= FLASK_COUNT)
        return FALSE;
    char number[8];
    snprintf(number, sizeof number, "%d\r", index + 1);
    return to_main_menu() && issue_command_prompt(MAIN_MENU, "M\r") &&
           issue_command_prompt("MANUAL>", "S\r") && issue_command_prompt("ample", number) &&
           issue_command_prompt("(Y/N):", "Y\r");
}

BOOL FLASK_menu_default_plan(void)
{
    if (!to_main_menu() || !issue_command_prompt(MAIN_MENU, "S\r") ||
        !issue_command_prompt("SETUP>", "S\r"))
        return FALSE;
    for (int k = 1; k <= FLASK_COUNT; ++k) {
        char number[8];
        snprintf(number, sizeof number, "%d\r", k);
        if (!issue_command_prompt("SETUP PLAN>", "A\r") ||
            !issue_command_prompt("ample (1-12):", number) ||
            !issue_command_prompt("ltitude", "100\r") || !issue_command_prompt("atitude", "\r") ||
            !issue_command_prompt("ongitude", "\r") || !issue_command_prompt("ear:", "\r"))
            return FALSE;
    }
    return TRUE;
}
