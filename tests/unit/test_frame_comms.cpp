// The frame's comms states and bad-report rule, driven by a scripted instrument.
#include "frame/frame_comms.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

// The instrument's answers, the frame's actions and the texts it sent, in order.
struct Script {
    std::deque<bool> starts, works;
    std::vector<std::string> events;
    bool stop = false;
    bool drop_in_work = false; // the next work drops comms itself, as after a failed command
    bool overlong_in_work = false; // each work's read drops a line too long for its buffer
    unsigned long overlong = 0;
};
Script *g_script;

bool next(std::deque<bool> &answers)
{
    bool a = !answers.empty() && answers.front();
    if (!answers.empty())
        answers.pop_front();
    return a;
}

BOOL start_comms(void)
{
    return next(g_script->starts);
}
BOOL instrument_work(void)
{
    bool ok = next(g_script->works);
    if (g_script->overlong_in_work)
        ++g_script->overlong;
    if (g_script->drop_in_work) {
        g_script->drop_in_work = false;
        g_script->events.push_back("drop");
        FRAME_comms_dropped();
    }
    return ok;
}
void drop_comms(void)
{
    g_script->events.push_back("drop");
}
void monitor(const char *fmt)
{
    char text[128];
    snprintf(text, sizeof text, fmt, "P");
    g_script->events.push_back(text);
}
void reset_port(void)
{
    g_script->events.push_back("reset");
}
BOOL stop_pending(void)
{
    return g_script->stop;
}

unsigned long overlong_lines(void)
{
    return g_script->overlong;
}

const frame_comms_io g_io = {monitor, reset_port, stop_pending, overlong_lines};

class FrameComms : public ::testing::Test {
protected:
    void SetUp() override { g_script = &script; }
    void TearDown() override { g_script = nullptr; }

    // Starts, then runs `passes` comms steps; gives the pause each pass ended with
    // ('s'hort or 'l'ong).
    std::string run(int passes)
    {
        frame_comms_begin(&st, &client, &g_io);
        std::string pauses;
        for (int i = 0; i < passes; ++i) {
            frame_comms_step(&st, &client, &g_io);
            pauses += st.had_comms ? 's' : 'l';
        }
        return pauses;
    }

    Script script;
    FRAME_client client = {.start_comms = start_comms,
                           .instrument_work = instrument_work,
                           .drop_comms = drop_comms};
    frame_comms st = {};
};

using Events = std::vector<std::string>;

TEST_F(FrameComms, LossRetriesOnceAfterTheShortPauseThenResetsAfterEachLongWait)
{
    script.starts = {true, false, false, false, true};
    script.works = {true, false, true};
    EXPECT_EQ(run(7), "sslllss");
    EXPECT_EQ(script.events, (Events{"drop", "P: Comms lost", "P: Comms restore failed", "reset",
                                     "reset", "P: Comms restored"}));
    EXPECT_TRUE(st.have_comms);
}

TEST_F(FrameComms, SilentAtStart)
{
    script.starts = {false, false, false};
    EXPECT_EQ(run(3), "lll");
    EXPECT_EQ(script.events,
              (Events{"P: Failed to initialize comms", "P: Comms restore failed", "reset",
                      "reset"}));
}

TEST_F(FrameComms, DropBeforeTheFirstFailureWhenTheClientAsks)
{
    client.options = FRAME_DROP_ON_FAILED_START;
    script.starts = {false, true};
    EXPECT_EQ(run(1), "s");
    EXPECT_EQ(script.events,
              (Events{"drop", "P: Failed to initialize comms", "P: Comms restored"}));
}

TEST_F(FrameComms, AStopSilencesLossAndFailureButNotARestore)
{
    script.stop = true;
    script.starts = {true, false, true};
    script.works = {false};
    run(3);
    EXPECT_EQ(script.events, (Events{"drop", "P: Comms restored"}));
}

// A hook that dropped comms itself: no "Comms lost", whatever its work gave, and the next
// pass starts comms again with the usual texts.
TEST_F(FrameComms, AHookThatDropsCommsItselfIsNotReportedAsALoss)
{
    for (bool work_result : {true, false}) {
        SCOPED_TRACE(work_result ? "work gave TRUE" : "work gave FALSE");
        script = {};
        st = {};
        script.starts = {true, true, false};
        script.works = {true, work_result};
        frame_comms_begin(&st, &client, &g_io);
        frame_comms_step(&st, &client, &g_io);
        script.drop_in_work = true;
        frame_comms_step(&st, &client, &g_io);
        EXPECT_FALSE(st.have_comms);
        frame_comms_step(&st, &client, &g_io);
        EXPECT_TRUE(st.have_comms);
        EXPECT_EQ(script.events, (Events{"drop", "P: Comms restored"}));
    }
}

// A work that failed on a line too long for its buffer read one bad report: comms stand until
// the eleventh; a work that failed otherwise loses them at once.
TEST_F(FrameComms, ALineTooLongIsABadReportNotALoss)
{
    g_bad_reports = 0;
    script.starts = {true};
    script.works = std::deque<bool>(11, false);
    script.overlong_in_work = true;
    run(11);
    EXPECT_FALSE(st.have_comms);
    EXPECT_EQ(script.events, (Events{"P: Excessive bad reports", "drop", "P: Comms lost"}));

    // The bad reports were too many already (the hook's own rule said so): no second count.
    script = {};
    st = {};
    g_bad_reports = FRAME_MAX_BAD_REPORTS + 1;
    script.starts = {true};
    script.works = {false};
    script.overlong_in_work = true;
    run(1);
    EXPECT_EQ(script.events, (Events{"drop", "P: Comms lost"}));
    g_bad_reports = 0;
}

TEST_F(FrameComms, WithoutAnInstrumentThereIsNoCommsStep)
{
    client.start_comms = nullptr;
    EXPECT_EQ(run(3), "sss");
    EXPECT_TRUE(script.events.empty());
}

TEST(FrameBadReports, TheEleventhSinceTheCountWasClearedLosesComms)
{
    std::vector<std::string> texts;
    static std::vector<std::string> *sink;
    sink = &texts;
    auto note = [](const char *fmt) { sink->push_back(fmt); };
    int bad = 0;
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(frame_count_report(FALSE, &bad, note)) << i;
        EXPECT_TRUE(frame_count_report(TRUE, &bad, note)) << "good reports do not lower it";
    }
    EXPECT_TRUE(texts.empty());
    EXPECT_FALSE(frame_count_report(FALSE, &bad, note));
    EXPECT_EQ(texts, (std::vector<std::string>{"%s: Excessive bad reports"}));
}

} // namespace
