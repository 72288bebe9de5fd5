// kiv2.orba3w's flow locks and pauses against the simulated photometer: the console's flow
// stop and the station's bypass as locks of their own kinds, overrides, the return to the
// pause spot with its volume and flush flag, a stop during a filter change, spot advances in
// a pause, and averaging paused by the station.
#include "test_orba3w.h"

using namespace kiv2test;

namespace {

class OrbaFlow : public OrbaStation {
protected:
    void console()
    {
        cons = std::make_unique<BusProbe>("CLIENT");
        ASSERT_TRUE(cons->connected());
    }
    // A lock command of the console: to the client, or broadcast (the bypass), with a lock
    // number or without data.
    bool lock(int type, int id = -1)
    {
        bool broadcast = type >= MSG_CONTAMINATION_BYPASS && type <= MSG_CONTAMINATION_UNCONTAMINATEOVERRIDE;
        const char *dest = broadcast ? nullptr : "ORBA";
        if (id < 0)
            return cons->send(type, broadcast ? 1 : 0, dest);
        NET_IO_LockID l = {id};
        return cons->send(type, broadcast ? 1 : 0, dest, l);
    }
    // A flow stop that reaches the client while it waits for a report: the reports come
    // slowly and the stop goes out well after the last one, so the client takes it from the
    // bus once the next report is read and before that report is parsed.
    bool stop_flow_while_reading()
    {
        dev->must("set period 1.8");
        if (!more_instants(2))
            return false;
        const double seen = UTIL_ftime();
        return wait_until([&] { return UTIL_ftime() >= seen + 0.6; }) && lock(MSG_ORBA3W_NOFLOW);
    }
    std::unique_ptr<BusProbe> cons;
};

// A flow stop and a bypass from the console: two locks. The flow stays off until the last is
// released; the instrument returns to the spot, the volume goes on from where it stopped, and
// the averages of the flush time after it carry system flag 0001.
TEST_F(OrbaFlow, FlowAndBypassLocksStopTheFlowUntilBothAreReleased)
{
    watch_own();
    console();
    instrument({"set flow 6.0"});
    client(ORBA_QUICK + "Flow;RestartFlushTime = 10\n");
    to_run_state();
    ASSERT_TRUE(more_instants(4));
    dev->must("clear");
    ASSERT_TRUE(lock(MSG_ORBA3W_NOFLOW));
    ASSERT_TRUE(wait_position(ST_PAUSE_RUN, 1));
    EXPECT_EQ(asked("spot=0\r"), 1u);
    double pause_Qt = saved().back().pause_Qt;
    EXPECT_GT(pause_Qt, 0.0);
    ASSERT_TRUE(more_instants(2));
    EXPECT_EQ(double(last_instant().Q), 0.0) << "no flow in a pause";
    ASSERT_TRUE(lock(MSG_CONTAMINATION_BYPASS, 7));
    ASSERT_TRUE(lock(MSG_ORBA3W_FLOW));
    ASSERT_TRUE(more_instants(4));
    EXPECT_EQ(saved().back().status, ST_PAUSE_RUN) << "the bypass still holds the flow off";
    EXPECT_EQ(asked("spot=1\r"), 0u);

    ASSERT_TRUE(lock(MSG_CONTAMINATION_UNBYPASS, 7));
    ASSERT_TRUE(wait_state(ST_RUN));
    EXPECT_EQ(asked("spot=1\r"), 1u);
    ASSERT_TRUE(more_instants(3));
    EXPECT_GE(double(saved().back().Qt), pause_Qt);
    EXPECT_LT(double(saved().back().Qt), pause_Qt + 0.01) << "the volume goes on, it does not start again";
    const double T0 = 1.8e9;
    ASSERT_TRUE(send_new_average(*probe, T0));
    DataRecord a;
    DataFile f;
    ASSERT_TRUE(wait_record("a", T0, a, f));
    EXPECT_EQ(f.value(a, "F1"), "0001");
    // After the flush time the flag is gone.
    ASSERT_TRUE(more_instants(12));
    ASSERT_TRUE(send_new_average(*probe, T0 + 60));
    ASSERT_TRUE(more_instants(2));
    ASSERT_TRUE(send_new_average(*probe, T0 + 120));
    ASSERT_TRUE(wait_record("a", T0 + 120, a, f));
    EXPECT_EQ(f.value(a, "F1"), "0000");

    // The overrides clear every lock of either kind.
    ASSERT_TRUE(lock(MSG_ORBA3W_NOFLOW, 3));
    ASSERT_TRUE(lock(MSG_CONTAMINATION_BYPASS));
    ASSERT_TRUE(wait_state(ST_PAUSE_RUN));
    ASSERT_TRUE(lock(MSG_ORBA3W_FLOWOVERRIDE));
    ASSERT_TRUE(wait_state(ST_RUN));
    ASSERT_TRUE(lock(MSG_CONTAMINATION_BYPASSOVERRIDE));
    ASSERT_TRUE(wait_state(ST_PAUSE_RUN));
    ASSERT_TRUE(lock(MSG_CONTAMINATION_UNBYPASSOVERRIDE));
    ASSERT_TRUE(wait_state(ST_RUN));
    // A release of a lock nobody holds turns the flow on (it is on): no error, no change.
    ASSERT_TRUE(lock(MSG_ORBA3W_FLOW, 99));
    ASSERT_TRUE(more_instants(3));
    EXPECT_EQ(saved().back().status, ST_RUN);
}

TEST_F(OrbaFlow, WithoutDisableWithBypassTheBypassIsIgnored)
{
    watch_own();
    console();
    instrument();
    client(ORBA_QUICK + "Flow;DisableWithBypass = FALSE\n");
    to_run_state();
    dev->must("clear");
    for (int type : {MSG_CONTAMINATION_BYPASS, MSG_CONTAMINATION_BYPASSMULTI, MSG_CONTAMINATION_BYPASSOVERRIDE})
        ASSERT_TRUE(lock(type));
    ASSERT_TRUE(more_instants(5));
    EXPECT_EQ(saved().back().status, ST_RUN);
    EXPECT_EQ(asked("spot="), 0u);
    ASSERT_TRUE(lock(MSG_ORBA3W_NOFLOWOVERRIDE));
    ASSERT_TRUE(wait_state(ST_PAUSE_RUN));
    ASSERT_TRUE(lock(MSG_CONTAMINATION_UNBYPASSOVERRIDE));
    ASSERT_TRUE(more_instants(5));
    EXPECT_EQ(saved().back().status, ST_PAUSE_RUN);
}

// A flow stop during a filter change: the new filter, once stable, waits on spot 0 (spot=0
// sent) with pause spot 1. Spot advances in a pause raise the pause spot up to 8; in state 6
// they also mean the spot must be normalised (state 7).
TEST_F(OrbaFlow, StopDuringAFilterChangeAndAdvancesInAPause)
{
    watch_own();
    console();
    instrument();
    client(ORBA_QUICK);
    ASSERT_TRUE(wait_state(ST_REQUIRE_WHITE, 30.0));
    ASSERT_TRUE(command(MSG_ORBA3W_FILTERCHANGE));
    ASSERT_TRUE(wait_state(ST_IN_FILTER_CHANGE));
    ASSERT_TRUE(lock(MSG_ORBA3W_NOFLOW));
    ASSERT_TRUE(more_instants(2));
    EXPECT_EQ(saved().back().status, ST_IN_FILTER_CHANGE);
    dev->must("clear");
    ASSERT_TRUE(command(MSG_ORBA3W_FILTERCHANGE));
    ASSERT_TRUE(wait_position(ST_PAUSE_SPOT_WAIT_STABLITY, 1));
    EXPECT_EQ(saved().back().paused, 2);
    EXPECT_EQ(asked("spot=0\r"), 1u);
    EXPECT_EQ(asked("spot=1\r"), 0u);
    ASSERT_TRUE(command(MSG_ORBA3W_SPOTADVANCE));
    ASSERT_TRUE(wait_position(ST_PAUSE_SPOT_WAIT_STABLITY, 2));
    ASSERT_TRUE(lock(MSG_ORBA3W_FLOW));
    ASSERT_TRUE(wait_position(ST_RUN, 2));
    EXPECT_EQ(asked("spot=2\r"), 1u);

    // A pause in the run state, then an advance: state 7 on the next spot.
    ASSERT_TRUE(lock(MSG_ORBA3W_NOFLOW));
    ASSERT_TRUE(wait_position(ST_PAUSE_RUN, 2));
    ASSERT_TRUE(command(MSG_ORBA3W_SPOTADVANCE));
    ASSERT_TRUE(wait_position(ST_PAUSE_SPOT_WAIT_STABLITY, 3));
    for (int i = 0; i < 6; i++)
        ASSERT_TRUE(command(MSG_ORBA3W_SPOTADVANCE));
    ASSERT_TRUE(wait_position(ST_PAUSE_SPOT_WAIT_STABLITY, 8));
    ASSERT_TRUE(more_instants(3));
    EXPECT_EQ(saved().back().active_spot, 8);

    // Two locks without data from the console, a flow stop and a bypass: releasing one keeps
    // the flow off.
    ASSERT_TRUE(lock(MSG_CONTAMINATION_BYPASS));
    ASSERT_TRUE(lock(MSG_ORBA3W_FLOW));
    ASSERT_TRUE(more_instants(4));
    EXPECT_EQ(saved().back().status, ST_PAUSE_SPOT_WAIT_STABLITY);
    ASSERT_TRUE(lock(MSG_CONTAMINATION_UNBYPASS));
    ASSERT_TRUE(wait_position(ST_RUN, 8));
    EXPECT_EQ(asked("spot=8\r"), 1u);
}

// A spot command that the instrument does not answer restarts comms without "Comms lost";
// the state stays. The report read before the command is not judged once comms are down.
TEST_F(OrbaFlow, AFailedSpotCommandRestartsCommsAndKeepsTheState)
{
    watch_own();
    console();
    instrument();
    client(ORBA_QUICK);
    to_run_state();
    dev->must("set spot_silent 1");
    dev->must("clear");
    ASSERT_TRUE(stop_flow_while_reading());
    ASSERT_TRUE(wait_text("ORBA: Comms restored"));
    EXPECT_EQ(asked("spot=0\r"), 1u);
    dev->must("set spot_silent 0");
    ASSERT_TRUE(more_instants(3));
    EXPECT_EQ(saved().back().status, ST_PAUSE_RUN);
    EXPECT_EQ(saved().back().active_spot, 1);
    EXPECT_EQ(count_monitor(*probe, "ORBA: Comms lost"), 0u);
    EXPECT_EQ(statuses(), (std::vector<int>{0, 1, 0, 1}));
    ASSERT_TRUE(lock(MSG_ORBA3W_FLOW));
    ASSERT_TRUE(wait_position(ST_RUN, 1));
}

// A flow stop taken from the bus between the reading and the parsing of a report: the report
// still shows the spot of before the stop, which is no sign of the instrument leaving its
// pause. One "spot=0", no restore, comms stand.
TEST_F(OrbaFlow, AFlowStopBeforeAReportIsParsedMovesToSpotZeroOnce)
{
    watch_own();
    console();
    instrument();
    client(ORBA_QUICK);
    to_run_state();
    dev->must("clear");
    ASSERT_TRUE(stop_flow_while_reading());
    ASSERT_TRUE(wait_position(ST_PAUSE_RUN, 1));
    ASSERT_TRUE(more_instants(3));
    EXPECT_EQ(asked("spot=0\r"), 1u);
    EXPECT_EQ(count_monitor(*probe, "ORBA: Instrument moved out of flow bypass mode, restoring"), 0u);
    EXPECT_EQ(saved().back().status, ST_PAUSE_RUN);
    EXPECT_EQ(statuses(), (std::vector<int>{0, 1}));
}

// Averaging paused by the station (MSG_LOG_AVG_BYPASS) up to the end of an average: the
// average's absorption covers the span up to the pause.
TEST_F(OrbaFlow, AnAverageEndingInAPauseOfAveragingCoversTheSavedSpan)
{
    watch_own();
    instrument({"set bap 50"});
    client(ORBA_QUICK);
    to_run_state();
    const double T0 = 1.8e9;
    ASSERT_TRUE(more_instants(2));
    ASSERT_TRUE(send_new_average(*probe, T0));
    ASSERT_TRUE(more_instants(5));
    NET_LOG_AVG_Bypass bypass = {TRUE, -1};
    ASSERT_TRUE(probe->send(MSG_LOG_AVG_BYPASS, 1, nullptr, bypass));
    ASSERT_TRUE(more_instants(5));
    ASSERT_TRUE(send_new_average(*probe, T0 + 60));
    ASSERT_TRUE(wait_count(MSG_ORBA3W_AVERAGE, 2));
    NET_ORBA3W_Avg avg = from_client<NET_ORBA3W_Avg>(MSG_ORBA3W_AVERAGE).back();
    for (int c = 0; c < 3; c++) {
        EXPECT_NEAR(avg.bap[c], 50e-6, 0.5e-6) << c;
        EXPECT_LT(double(avg.tr[c]), 1.0);
    }
}

} // namespace
