// The flask sampler display's pure parts: the table's columns, the fill times, the state line
// through the phases of a fill, and the flask the start-sample dialog proposes.
#include "test_console_globals.h"

#include "flask_logic.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const double M = MISSING_VALUE;
// 2026-03-02 10:40:05.75 UTC.
const double T104005 = 1772409600 + 10 * 3600 + 40 * 60 + 5.75;

NET_FLASK_Info idle_info()
{
    NET_FLASK_Info in;
    in.active_flask = -1;
    in.active_state = FLASK_IDLE;
    for (int i = 0; i < FLASK_COUNT; i++) {
        in.fill_times[i] = -1;
        in.flows[i] = M;
        in.pressures[i] = M;
    }
    return in;
}

TEST(ConsoleFlask, TableRowsKeepTheirColumns)
{
    NET_FLASK_Info in = idle_info();
    in.fill_times[2] = T104005;
    in.flows[2] = 2.1;
    in.pressures[2] = 35.2;
    in.fill_times[11] = M; // no time either
    in.flows[11] = 12.25;
    std::vector<std::string> rows = FLASK_rows(in);
    ASSERT_EQ(rows.size(), 13u);
    // Columns 1, 9, 20 and 28 of the window: offsets 0, 8, 19 and 27 of the row.
    EXPECT_EQ(rows[0], "Flask   Time       Flow    Pressure");
    EXPECT_EQ(rows[1], " 1                 ----    ----");
    EXPECT_EQ(rows[3], " 3      10:40:05    2.1    35.2");
    EXPECT_EQ(rows[12], "12                 12.2    ----");
}

TEST(ConsoleFlask, FillTimes)
{
    EXPECT_EQ(FLASK_fill_time(T104005), "10:40:05");
    EXPECT_EQ(FLASK_fill_time(-1), "");
    EXPECT_EQ(FLASK_fill_time(M), "");
    EXPECT_EQ(FLASK_fill_time(0), "00:00:00");
}

TEST(ConsoleFlask, StateLineThroughAFill)
{
    NET_FLASK_Info in = idle_info();
    EXPECT_EQ(FLASK_state_line(in), "Idle");
    in.active_flask = 2;
    // A value not yet received shows the screen's placeholder, as in the table's rows.
    const struct {
        int state;
        double flow, pressure;
        const char *line;
    } cases[] = {
        {FLASK_IDLE, 2.1, 35.2, "Idle, last flask was 3"},
        {FLASK_FLUSH_MANIFOLD, 2.1, 35.2, "Flask 3, flushing manifold @  2.1 lpm"},
        {FLASK_FLUSH_FLASK, 2.1, 35.2, "Flask 3, flushing flask @  2.1 lpm"},
        {FLASK_PRESSURIZE_FLASK, 2.1, 35.2, "Flask 3, pressurizing flask @ 35.2 psia"},
        {FLASK_FLUSH_MANIFOLD, M, M, "Flask 3, flushing manifold @ ---- lpm"},
        {FLASK_FLUSH_FLASK, M, M, "Flask 3, flushing flask @ ---- lpm"},
        {FLASK_PRESSURIZE_FLASK, M, M, "Flask 3, pressurizing flask @ ---- psia"},
    };
    for (const auto &c : cases) {
        in.active_state = c.state;
        in.flows[2] = c.flow;
        in.pressures[2] = c.pressure;
        EXPECT_EQ(FLASK_state_line(in), c.line);
    }
    in.active_flask = 12;
    EXPECT_EQ(FLASK_state_line(in), "Idle");
}

TEST(ConsoleFlask, TheDialogProposesTheNextFlask)
{
    const struct {
        int active, proposed;
    } cases[] = {{-1, 0}, {0, 1}, {2, 3}, {10, 11}, {11, 0}, {12, 0}, {-5, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(FLASK_proposed_flask(c.active), c.proposed) << c.active;
}

} // namespace
