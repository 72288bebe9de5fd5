/* The flask sampler display's rows and state line (see flask_logic.h). */
#include "flask_logic.h"

#include "rowtext.h"
#include "util.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

/* Columns of the table, counted from the window's column 1. */
constexpr size_t COL_FLASK = 0, COL_TIME = 8, COL_FLOW = 19, COL_PRESSURE = 27;

// Guards the uses of a flask number as an array index in this file; -1, the mark for no active
// flask, fails it.
bool in_range(int flask)
{
    return flask >= 0 && flask < FLASK_COUNT;
}

} // namespace

std::string FLASK_fill_time(FTIME t)
{
    // Infinities and NaN have to go before the cast, whose result would be undefined for them.
    if (t == -1.0 || UTIL_is_missing(t) || !std::isfinite(t))
        return "";
    // Floor and not truncation, since times before 1970 other than -1 get this far: -1.5 becomes
    // -2, not -1.
    time_t s = (time_t)std::floor(t);
    struct tm tm;
    if (!gmtime_r(&s, &tm))
        return "";
    char text[16];
    snprintf(text, sizeof text, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

// The heading and the flask rows are placed by the same column constants, so moving a column
// shifts both together.
std::vector<std::string> FLASK_rows(const NET_FLASK_Info &in)
{
    std::vector<std::string> rows;
    std::string head;
    ROWTEXT_place(head, COL_FLASK, "Flask");
    ROWTEXT_place(head, COL_TIME, "Time");
    ROWTEXT_place(head, COL_FLOW, "Flow");
    ROWTEXT_place(head, COL_PRESSURE, "Pressure");
    rows.push_back(head);
    for (int i = 0; i < FLASK_COUNT; i++) {
        std::string row;
        char number[8];
        snprintf(number, sizeof number, "%2d", i + 1);
        ROWTEXT_place(row, COL_FLASK, number);
        // The values are read through their addresses because the packed structure may place them
        // off their alignment.
        ROWTEXT_place(row, COL_TIME, FLASK_fill_time(ROWTEXT_value(&in.fill_times[i])));
        ROWTEXT_place(row, COL_FLOW, ROWTEXT_alt("*~2.1f", ROWTEXT_value(&in.flows[i])));
        ROWTEXT_place(row, COL_PRESSURE, ROWTEXT_alt("*~2.1f", ROWTEXT_value(&in.pressures[i])));
        rows.push_back(row);
    }
    return rows;
}

std::string FLASK_state_line(const NET_FLASK_Info &in)
{
    int a = in.active_flask;
    // Has to come before the switch, whose branches index the flows and pressures with this
    // number.
    if (!in_range(a))
        return "Idle";
    switch (in.active_state) {
    case FLASK_IDLE:
        // A valid index in the idle state names the flask used last: index 3 reads "last flask was
        // 4".
        return ROWTEXT_alt("Idle, last flask was %d", a + 1);
    case FLASK_FLUSH_MANIFOLD:
        return ROWTEXT_alt("Flask %d, flushing manifold @ *~2.1f lpm", a + 1,
                           ROWTEXT_value(&in.flows[a]));
    case FLASK_FLUSH_FLASK:
        return ROWTEXT_alt("Flask %d, flushing flask @ *~2.1f lpm", a + 1,
                           ROWTEXT_value(&in.flows[a]));
    case FLASK_PRESSURIZE_FLASK:
        return ROWTEXT_alt("Flask %d, pressurizing flask @ *~2.1f psia", a + 1,
                           ROWTEXT_value(&in.pressures[a]));
    // A state outside the four known ones gives an empty line rather than a wrong one.
    default:
        return "";
    }
}

int FLASK_proposed_flask(int active_flask)
{
    // Index 4 proposes 5. Index 11 leads to 12, which is out of range and wraps to 0, the first
    // flask.
    int next = active_flask + 1;
    return active_flask < 0 || !in_range(next) ? 0 : next;
}
