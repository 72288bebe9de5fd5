// The single-wavelength nephelometer display and the span-check workflow on a real terminal
// (tmux) against the real message server. Bus probes play the nephelometer clients, which run
// outside this system, and the contamination reports.
#include "test_console_neph.h"

#include "net_ds/nephm903.h"

using namespace kiv2test;
using namespace kiv2test::neph;

namespace {

// One console and one probe carry state through the whole test, so the steps depend on their
// order: the duration entered by hand is what the restarted console must offer at the end, and the
// window opened by the check is the one the phases, the unknown phase and the results are then
// read from.
TEST_F(ConsoleNeph, ValuesSpancheckPhasesAndResults)
{
    start_at(utc(10, 40));
    auto neph = nephelometer("NEPH", "nephM903", "M903 Neph", 'N');
    focus_display('N');
    ASSERT_TRUE(shows(" Instant")) << tmux_.screen();
    ASSERT_TRUE(shows("NO COMMS")) << tmux_.screen();
    ASSERT_TRUE(screen_matches("Bs \\(1/Mm\\): +-+ +-+")) << tmux_.screen();

    NET_NEPHM903_Status comms = {TRUE};
    NET_NEPHM903_Instant in;
    in.start_time = utc(10, 40);
    // The display scales from 1/m to 1/Mm, a factor of 1e6: 1.2e-5 must appear as 12.0 and the
    // running value 1.1e-5 as 11.0. The other fields are set to the missing value, so the
    // scattering line alone is checked.
    in.bspg = 1.2e-5;
    in.greenref = in.T_neph = in.RH_neph = in.T_inlet = in.RH_inlet = in.P = M;
    in.running = {utc(10, 39), 1.1e-5, M, M, M, M, M, M};
    ASSERT_TRUE(neph->send(MSG_NEPHM903_STATUS, 1, nullptr, comms));
    ASSERT_TRUE(neph->send(MSG_NEPHM903_INSTANT, 1, nullptr, in));
    ASSERT_TRUE(shows("Bs (1/Mm):      12.0     11.0")) << tmux_.screen();
    ASSERT_TRUE(gone("NO COMMS")) << tmux_.screen();

    // Until a check has run there is no span-check window to show.
    open_menu("2 Begin spancheck");
    EXPECT_TRUE(tmux_.screen().find("3 Show spancheck window") == std::string::npos);
    keys({"Escape"});
    ASSERT_TRUE(gone("2 Begin spancheck")) << tmux_.screen();

    // The operator enters 120 s of air flush and begins.
    configure();
    ASSERT_TRUE(shows("Air flush time (sec):180")) << tmux_.screen();
    // The field already holds 180, so the cursor goes to its end and the text is erased back to
    // its start; without that, 120 would be added to the old digits. The four Tabs after the entry
    // pass the remaining duration fields to the button that begins.
    keys({"Tab", "C-e", "C-u"});
    text("120");
    keys({"Tab", "Tab", "Tab", "Tab", "Enter"});
    ASSERT_TRUE(shows("No spancheck done or in progress.")) << tmux_.screen();
    // The predicate ignores the list it is given and counts through console_messages, which pumps
    // the probe and keeps only what came from "CLIENT". Both messages must have arrived before
    // either is indexed below.
    ASSERT_TRUE(neph->wait_for([&](const std::vector<BusMessage> &) {
        return console_messages(*neph, MSG_COMMON_NEPH_SPANCHECK_ISSUE).size() == 1 &&
               console_messages(*neph, MSG_COMMON_NEPH_SPANCHECK_DURATION).size() == 1;
    }));
    BusMessage issue = console_messages(*neph, MSG_COMMON_NEPH_SPANCHECK_ISSUE)[0];
    EXPECT_EQ(issue.flags, 1u);
    EXPECT_EQ(issue.dest, "");
    // The size is asserted, not merely expected, because the memcpy below reads a whole structure
    // from the payload.
    ASSERT_EQ(issue.data.size(), sizeof(NET_COMMON_Neph_SpancheckIssue));
    NET_COMMON_Neph_SpancheckIssue is;
    memcpy(&is, issue.data.data(), sizeof is);
    // The start depends on how long the keystrokes took, so the first end time gets a window of
    // 120 s, from 10:42:00 to before 10:44:00. The later ends are exact offsets from it: a check
    // begun at 10:40:20 gives 10:42:20, 10:52:20, 10:57:20, 10:59:20 and 11:09:20. The air flush
    // time counts twice, before the CO2 and after its sample.
    EXPECT_GE(double(is.end_init_air_flush), utc(10, 40) + 120);
    EXPECT_LT(double(is.end_init_air_flush), utc(10, 40) + 120 + 120);
    EXPECT_DOUBLE_EQ(is.end_init_co2_flush - is.end_init_air_flush, 600);
    EXPECT_DOUBLE_EQ(is.end_co2_sample - is.end_init_co2_flush, 300);
    EXPECT_DOUBLE_EQ(is.end_sample_air_flush - is.end_co2_sample, 120);
    EXPECT_DOUBLE_EQ(is.end_air_sample - is.end_sample_air_flush, 600);
    BusMessage dur = console_messages(*neph, MSG_COMMON_NEPH_SPANCHECK_DURATION)[0];
    EXPECT_EQ(dur.flags, 7u);
    ASSERT_EQ(dur.data.size(), sizeof(NET_COMMON_Neph_SpancheckDuration));
    NET_COMMON_Neph_SpancheckDuration d;
    memcpy(&d, dur.data.data(), sizeof d);
    EXPECT_EQ(double(d.air_flush), 120);
    EXPECT_EQ(double(d.air_sample), 600);
    EXPECT_EQ(double(d.co2_flush), 600);
    EXPECT_EQ(double(d.co2_sample), 300);

    struct Phase {
        int phase;
        const char *text, *status;
    } phases[] = {
        {1, "The CO2 span check will begin at 10:45:07", "F. AIR (INIT) UNTIL 10:45:07"},
        {2, "CO2 will be flushed until 10:45:07", "F. CO2 UNTIL 10:45:07"},
        {3, "CO2 will be sampled until 10:45:07", "S. CO2 UNTIL 10:45:07"},
        {4, "Air will be flushed until 10:45:07", "F. AIR (SMPL) UNTIL 10:45:07"},
        {5, "Air will be sampled until 10:45:07", "S. AIR UNTIL 10:45:07"},
    };
    for (const Phase &p : phases) {
        // The fraction checks that the time is cut down, not rounded: 10:45:07.9 must read
        // 10:45:07 in both windows.
        NET_COMMON_Neph_SpancheckPhase ph = {p.phase, utc(10, 45, 7.9)};
        ASSERT_TRUE(neph->send(MSG_COMMON_NEPH_SPANCHECK_PHASE, 1, nullptr, ph));
        ASSERT_TRUE(shows(p.text)) << p.phase << "\n" << tmux_.screen();
        // The main window, raised over the span-check window, names the phase on row 9.
        keys({"Tab"});
        ASSERT_TRUE(shows(std::string("x") + p.status + " "))
            << p.phase << "\n" << tmux_.screen();
        // The second Tab brings the span-check window back on top, where the next pass looks for
        // its text.
        keys({"Tab"});
    }
    // During a check the menu offers the abort, which goes to every nephelometer.
    open_menu("2 Abort spancheck");
    ASSERT_TRUE(shows("3 Show spancheck window")) << tmux_.screen();
    keys({"2"});
    ASSERT_TRUE(neph->wait_for([&](const std::vector<BusMessage> &) {
        return console_messages(*neph, MSG_COMMON_NEPH_SPANCHECK_ABORT).size() == 1;
    })) << tmux_.screen();
    BusMessage abort = console_messages(*neph, MSG_COMMON_NEPH_SPANCHECK_ABORT)[0];
    EXPECT_EQ(abort.flags, 1u);
    EXPECT_TRUE(abort.data.empty());

    // A phase this console does not know leaves the body empty.
    NET_COMMON_Neph_SpancheckPhase odd = {7, utc(10, 45, 7)};
    ASSERT_TRUE(neph->send(MSG_COMMON_NEPH_SPANCHECK_PHASE, 1, nullptr, odd));
    // The text of phase 5 is still displayed from the loop, so its disappearance proves that the
    // unknown phase was handled; the title check then shows that the window itself stayed open.
    ASSERT_TRUE(gone("Air will be sampled until")) << tmux_.screen();
    ASSERT_TRUE(shows("M903 Neph spancheck")) << tmux_.screen();

    // Results, then the end of the check.
    ASSERT_TRUE(neph->send(MSG_COMMON_NEPH_SPANCHECK_RESULTS, 1, nullptr, results(1.25)));
    // Phase 0 ends the check, and its time of -1 stands for no end. The results go first, so they
    // are already there when the check ends.
    NET_COMMON_Neph_SpancheckPhase none = {0, -1};
    ASSERT_TRUE(neph->send(MSG_COMMON_NEPH_SPANCHECK_PHASE, 1, nullptr, none));
    ASSERT_TRUE(shows("Spancheck Results")) << tmux_.screen();
    ASSERT_TRUE(shows("Average error of all nephs:  1.25")) << tmux_.screen();
    ASSERT_TRUE(shows("M903 Neph:")) << tmux_.screen();
    // A console started later offers the durations last used.
    restart();
    focus_display('N');
    configure();
    ASSERT_TRUE(shows("Air flush time (sec):120")) << tmux_.screen();
}

TEST_F(ConsoleNeph, ContaminationRefusesAndBadDurationsAreIgnored)
{
    start_at(utc(10, 40));
    auto neph = nephelometer("NEPH", "nephM903", "M903 Neph", 'N');
    BusProbe station("AVG");
    focus_display('N');
    ASSERT_TRUE(shows(" Instant")) << tmux_.screen();

    // Durations no dialog could offer are not taken over.
    NET_COMMON_Neph_SpancheckDuration bad = {0, 600, 600, 300};
    ASSERT_TRUE(station.send(MSG_COMMON_NEPH_SPANCHECK_DURATION, 7, nullptr, bad));
    NET_COMMON_Neph_SpancheckDuration good = {150, 600, 600, 300};
    NET_LOG_AVG_Bypass bypass = {TRUE, -1};
    ASSERT_TRUE(station.send(MSG_LOG_AVG_BYPASS, 3, nullptr, bypass));
    ASSERT_TRUE(station.send(MSG_COMMON_NEPH_SPANCHECK_DURATION, 7, nullptr, good));
    ASSERT_TRUE(station.send(MSG_COMMON_NEPH_SPANCHECK_DURATION, 7, nullptr, bad));
    station.sync();
    // A bypass alone does not refuse the check.
    configure();
    ASSERT_TRUE(shows("Air flush time (sec):150")) << tmux_.screen();
    keys({"Escape"});
    ASSERT_TRUE(gone("Configure spancheck")) << tmux_.screen();

    NET_LOG_AVG_Contamination contam = {TRUE, -1};
    ASSERT_TRUE(station.send(MSG_LOG_AVG_CONTAMINATION, 3, nullptr, contam));
    station.sync();
    // The menu is driven by hand here because configure() would wait for the dialog, which a
    // refusal never opens.
    open_menu("2 Begin spancheck");
    keys({"2"});
    ASSERT_TRUE(shows("Spancheck Error")) << tmux_.screen();
    ASSERT_TRUE(shows("Can't initiate a spancheck while bypassed/contaminated."))
        << tmux_.screen();
    keys({"Enter"});
    ASSERT_TRUE(gone("Spancheck Error")) << tmux_.screen();
    // Checked once the error has been shown and dismissed, so the console has already acted on the
    // key.
    EXPECT_TRUE(console_messages(*neph, MSG_COMMON_NEPH_SPANCHECK_ISSUE).empty());
}

TEST_F(ConsoleNeph, ChoosingNephelometers)
{
    start_at(utc(10, 40));
    auto nephs = three_nephelometers();
    // Borrowed pointers: the vector keeps ownership and must outlive their use.
    BusProbe *a = nephs[0].get(), *b = nephs[1].get(), *c = nephs[2].get();
    focus_display('A');
    ASSERT_TRUE(shows(" Instant")) << tmux_.screen();
    auto issues = [&](BusProbe &p) {
        return console_messages(p, MSG_COMMON_NEPH_SPANCHECK_ISSUE);
    };
    // Unticking one sends to each ticked one by name.
    configure();
    ASSERT_TRUE(shows("Select nephelometers to spancheck...")) << tmux_.screen();
    open_selection();
    keys({"Tab", "Tab", "Enter"}); // from "Close" to the second nephelometer
    ASSERT_TRUE(shows("[ ] Neph B")) << tmux_.screen();
    keys({"Escape"});
    ASSERT_TRUE(gone("[ ] Neph B")) << tmux_.screen();
    keys({"Tab", "Enter"}); // from the selection button to "Begin"
    ASSERT_TRUE(a->wait_for([&](const std::vector<BusMessage> &) { return issues(*a).size() == 1; }))
        << tmux_.screen();
    ASSERT_TRUE(c->wait_for([&](const std::vector<BusMessage> &) { return issues(*c).size() == 1; }));
    // With a nephelometer left out, the issue has flags 0 and a destination, one message for each
    // chosen client, whereas a check of all goes out once with flags 1 and an empty destination.
    EXPECT_EQ(issues(*a)[0].flags, 0u);
    EXPECT_EQ(issues(*a)[0].dest, "NEPHA");
    EXPECT_EQ(issues(*c)[0].dest, "NEPHC");
    // The absence of a message proves something only after the others have theirs and this probe
    // has caught up; without the sync, one still on its way would be missed.
    b->sync();
    EXPECT_TRUE(issues(*b).empty());
}

} // namespace
