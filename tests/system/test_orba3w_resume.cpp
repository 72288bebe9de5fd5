// kiv2.orba3w restarted while the message server keeps its saved position: a silent resume,
// the spot restored, the next spot or a filter change after too long a stop, a new
// instrument, the spot kept after a resume, and saved statuses that cannot be taken.
#include "test_orba3w.h"

#include <cmath>

using namespace kiv2test;

namespace {

class OrbaResume : public OrbaStation {
protected:
    void advance_to(int spot)
    {
        for (int k = saved().back().active_spot + 1; k <= spot; k++) {
            ASSERT_TRUE(command(MSG_ORBA3W_SPOTADVANCE));
            ASSERT_TRUE(wait_position(ST_RUN, k)) << k;
        }
    }
    void stop(Process &p)
    {
        p.stop();
        EXPECT_EQ(p.wait_exit(), 0);
    }
    // A new client after the last one stopped; what it says and sends from now on is new.
    Process &restart(const std::string &keys = "")
    {
        own->sync();
        own->clear();
        dev->must("clear");
        return client(ORBA_QUICK + keys);
    }
};

TEST_F(OrbaResume, RestartsResumeRestoreOrRefuseTheSavedPosition)
{
    watch_own();
    instrument();
    Process *p = &client(ORBA_QUICK);
    to_run_state();
    advance_to(3);
    stop(*p);

    // Same instrument, still on spot 3: the position resumes without a word or a command.
    p = &restart();
    ASSERT_TRUE(wait_position(ST_RUN, 3));
    ASSERT_TRUE(more_instants(3));
    EXPECT_EQ(asked("spot="), 0u);
    // The instrument moves by itself: it is sent back, once.
    dev->must("set jump 5");
    ASSERT_TRUE(wait_until([&] { return asked("spot=3\r") == 1; }));
    ASSERT_TRUE(more_instants(5));
    EXPECT_EQ(asked("spot=3\r"), 1u);
    EXPECT_EQ(saved().back().active_spot, 3);
    EXPECT_EQ(saved().back().status, ST_RUN);
    stop(*p);

    // The instrument went to spot 0 meanwhile: the client restores spot 3.
    dev->must("set jump 0");
    p = &restart();
    ASSERT_TRUE(wait_text("ORBA: Restored active spot to 3"));
    EXPECT_EQ(asked("spot=3\r"), 1u);
    ASSERT_TRUE(wait_position(ST_RUN, 3));
    stop(*p);

    // Down for longer than "ResumeTimeout" (1800 s): the next spot.
    st.set_env("KIV2_TIME_OFFSET", "1801");
    p = &restart();
    ASSERT_TRUE(wait_text("ORBA: Advancing to spot 4 because the system was down for too long"));
    ASSERT_TRUE(wait_position(ST_RUN, 4));
    EXPECT_EQ(asked("spot=4\r"), 1u);
    advance_to(8);
    stop(*p);

    // On spot 8 there is no next spot: a filter change is required.
    st.set_env("KIV2_TIME_OFFSET", "3700");
    p = &restart();
    ASSERT_TRUE(wait_text("ORBA: Filter change required because the system was down for too long"));
    ASSERT_TRUE(wait_state(ST_REQUIRE_CHANGE));
    EXPECT_EQ(asked("spot=0\r"), 1u);
    ASSERT_TRUE(command(MSG_ORBA3W_FILTERCHANGE));
    ASSERT_TRUE(wait_state(ST_IN_FILTER_CHANGE));
    ASSERT_TRUE(command(MSG_ORBA3W_FILTERCHANGE));
    ASSERT_TRUE(wait_position(ST_RUN, 1));
    stop(*p);

    // Another instrument on the port: a white filter check.
    dev->must("set sn \"sn=SIM999\"");
    p = &restart();
    ASSERT_TRUE(wait_text("ORBA: White filter check required because ORBA serial number changed from SIM123 to SIM999"));
    ASSERT_TRUE(probe->wait_for([&](auto &) {
        own->pump();
        auto s = saved();
        return !s.empty() && s.back().status == ST_REQUIRE_WHITE;
    }));
    EXPECT_EQ(asked("spot=0\r"), 1u);
}

// Stopped while the flow was stopped on spot 3 (the instrument on spot 0): the new client
// holds no lock and returns to spot 3. The report that still shows spot 0 while the return is
// under way is no new filter: no "spot=1", no normalisation, and the spot's volume goes on.
// So too when the instrument went to spot 0 meanwhile and, sent back, reports spot 0 once more.
TEST_F(OrbaResume, ARestartDuringAFlowPauseReturnsToTheSpotWithItsVolume)
{
    watch_own();
    instrument({"set flow 6.0"});
    // Since the restart: only spot 3 commanded, every saved position state 0 on spot 3, and
    // the volume on from `volume`.
    auto kept_on_spot_3 = [&](double volume) {
        EXPECT_EQ(asked("spot="), 1u) << dev->received();
        std::vector<NET_ORBA3W_FilterStatus> after = saved();
        ASSERT_FALSE(after.empty());
        for (const NET_ORBA3W_FilterStatus &f : after) {
            EXPECT_EQ(f.status, ST_RUN);
            EXPECT_EQ(f.active_spot, 3);
            EXPECT_GE(double(f.Qt), volume);
        }
        EXPECT_GT(double(after.back().Qt), volume) << "the volume goes on";
    };
    Process *p = &client(ORBA_QUICK);
    to_run_state();
    advance_to(3);
    ASSERT_TRUE(more_instants(4));
    ASSERT_TRUE(command(MSG_ORBA3W_NOFLOW));
    ASSERT_TRUE(wait_position(ST_PAUSE_RUN, 3));
    const double pause_Qt = saved().back().pause_Qt;
    ASSERT_GT(pause_Qt, 0.0);
    stop(*p);

    p = &restart();
    ASSERT_TRUE(wait_until([&] { return asked("spot=3\r") == 1; }));
    ASSERT_TRUE(more_instants(5));
    kept_on_spot_3(pause_Qt);
    EXPECT_EQ(last_instant().spot_index, 3);
    stop(*p);

    const double Qt = saved().back().Qt;
    dev->must("set jump 0");
    dev->must("set spot_lag 5");
    restart("FilterDetectDelay = 20\n");
    const std::string restored = "ORBA: Restored active spot to 3";
    ASSERT_TRUE(wait_text(restored));
    double restored_at = 0;
    for (const MonitorText &t : monitor_texts(*probe, "ORBA"))
        if (t.text == restored)
            restored_at = t.time;
    // The instants since the command: the restoring report itself sends none, so the last
    // instant may still be the previous client's on spot 3; only a later one shows the return.
    auto since_restore = [&](int spot) {
        size_t n = 0;
        for (const NET_ORBA3W_Instant &i : from_client<NET_ORBA3W_Instant>(MSG_ORBA3W_INSTANT))
            n += i.start_time > restored_at && i.spot_index == spot;
        return n;
    };
    ASSERT_TRUE(probe->wait_for([&](auto &) { return since_restore(3) > 0; }));
    ASSERT_TRUE(more_instants(3));
    kept_on_spot_3(Qt);
    EXPECT_GT(since_restore(0), 0u) << "reports of spot 0 after the command";
}

// A saved status whose state no client has, whose spot is on no filter, or whose position
// holds a number that is not finite, is refused with a reason: a white filter check. (A
// filter status from another program is no saved status.)
TEST_F(OrbaResume, SavedStatusesThatCannotBeTaken)
{
    watch_own();
    instrument();
    using Spoil = void (*)(NET_ORBA3W_FilterStatus &);
    const struct { int status, spot; Spoil spoil; const char *text; } cases[] = {
        {12, 3, nullptr, "ORBA: Saved filter status refused (unknown state 12); white filter check required"},
        {ST_RUN, 9, nullptr, "ORBA: Saved filter status refused (spot 9); white filter check required"},
        {ST_PAUSE_RUN, 200, nullptr, "ORBA: Saved filter status refused (spot 200); white filter check required"},
        {ST_RUN, 3, [](NET_ORBA3W_FilterStatus &f) { f.In[1] = NAN; },
         "ORBA: Saved filter status refused (normalisation nan); white filter check required"},
        {ST_PAUSE_RUN, 3, [](NET_ORBA3W_FilterStatus &f) { f.In[2] = INFINITY; },
         "ORBA: Saved filter status refused (normalisation inf); white filter check required"},
        {ST_PAUSE_SPOT_WAIT_STABLITY, 2, [](NET_ORBA3W_FilterStatus &f) { f.pause_Qt = -INFINITY; },
         "ORBA: Saved filter status refused (pause volume -inf); white filter check required"},
        {ST_WAIT_SPOT_STABLITY, 2, [](NET_ORBA3W_FilterStatus &f) { f.real_time = NAN; },
         "ORBA: Saved filter status refused (time nan); white filter check required"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        NET_ORBA3W_FilterStatus bad = {};
        bad.status = c.status;
        bad.active_spot = WORD(c.spot);
        bad.real_time = -1;
        if (c.spoil)
            c.spoil(bad);
        ASSERT_TRUE(own->send(MSG_ORBA3W_FILTERSTATUS, 15, "ORBA", bad));
        ASSERT_TRUE(own->sync());
        own->clear();
        Process &p = client(ORBA_QUICK);
        ASSERT_TRUE(wait_text(c.text));
        ASSERT_TRUE(wait_state(ST_REQUIRE_WHITE));
        p.stop();
        EXPECT_EQ(p.wait_exit(), 0);
    }
}

TEST_F(OrbaResume, AStatusFromAnotherProgramIsIgnored)
{
    watch_own();
    instrument();
    client(ORBA_QUICK);
    NET_ORBA3W_FilterStatus other = {};
    other.status = ST_RUN;
    other.active_spot = 3;
    ASSERT_TRUE(probe->send(MSG_ORBA3W_FILTERSTATUS, 0, "ORBA", other));
    ASSERT_TRUE(wait_state(ST_REQUIRE_WHITE, 30.0));
    EXPECT_EQ(asked("spot=3\r"), 0u);
    EXPECT_EQ(asked("spot=0\r"), 1u);
    // A spot advance without a spot sampled, and past spot 8, does nothing.
    ASSERT_TRUE(command(MSG_ORBA3W_SPOTADVANCE));
    ASSERT_TRUE(more_instants(3));
    EXPECT_EQ(saved().back().status, ST_REQUIRE_WHITE);
}

// Stable intensities broadcast by another photometer's client are not this filter's; a copy
// sent to this client (no broadcast bit) is taken. The instants' Irz shows which is in use.
TEST_F(OrbaResume, StableIntensitiesOfAnotherClientAreIgnored)
{
    instrument();
    client(ORBA_QUICK);
    ASSERT_TRUE(more_instants(2));
    NET_ORBA3W_Intensities other;
    for (double *a : {other.IB, other.IG, other.IR, other.ID})
        for (int k = 0; k < 10; k++)
            a[k] = 5.0;
    for (double *a : {other.InB, other.InG, other.InR})
        for (int k = 0; k < 8; k++)
            a[k] = 4.5;
    ASSERT_TRUE(probe->send(MSG_ORBA3W_LASTSTABLITY, 7, nullptr, other));
    ASSERT_TRUE(more_instants(4));
    EXPECT_TRUE(orba_missing(last_instant().IrzB[0])) << last_instant().IrzB[0];
    ASSERT_TRUE(probe->send(MSG_ORBA3W_LASTSTABLITY, 6, "ORBA", other));
    ASSERT_TRUE(probe->wait_for([&](auto &) { return !orba_missing(last_instant().IrzB[0]); }));
    EXPECT_DOUBLE_EQ(last_instant().IrzB[0], last_instant().in.InB[0] / 4.5);
}

} // namespace
