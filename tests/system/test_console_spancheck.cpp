// The span-check workflow of the nephelometer displays across the station: the results of
// several nephelometers gathered in one window, the choice of nephelometers when some are
// unticked or leave, the keys after "Begin", and the control program's builtins that take
// part (the contamination state refuses a check, the humidograph holds its span-check
// setpoint through one). Bus probes play the nephelometer clients.
#include "test_console_neph.h"

#include "net_ds/humidograph.h"
#include "net_ds/io.h"
#include "net_ds/nephm903.h"

using namespace kiv2test;
using namespace kiv2test::neph;

namespace {

// The screen row on which `text` first stands, -1 when it is not shown.
int row_of(const std::string &screen, const std::string &text)
{
    size_t at = screen.find(text);
    if (at == std::string::npos)
        return -1;
    return int(std::count(screen.begin(), screen.begin() + long(at), '\n'));
}

// Results of one check gather sorted by bus name with their average error; a result more
// than 30 s after the first one kept starts a new list. A source without a registration
// gets no name row. The console's clock runs ten times faster.
TEST_F(ConsoleNeph, ResultsOfOneCheckGatherAndALaterOneStartsAgain)
{
    start_at(utc(10, 40), 10);
    auto b = nephelometer("NEPHB", "nephM903", "Neph B", 'B');
    auto a = nephelometer("NEPHA", "nephM903", "Neph A", 'A');
    BusProbe stranger("NEPHX");
    ASSERT_TRUE(b->send(MSG_COMMON_NEPH_SPANCHECK_RESULTS, 1, nullptr, results(2.0)));
    ASSERT_TRUE(a->send(MSG_COMMON_NEPH_SPANCHECK_RESULTS, 1, nullptr, results(1.0)));
    ASSERT_TRUE(shows("Average error of all nephs:  1.50")) << tmux_.screen();
    double shown = console_now();
    std::string screen = tmux_.screen();
    int title = row_of(screen, "Spancheck Results");
    ASSERT_GE(title, 0) << screen;
    EXPECT_EQ(row_of(screen, "Neph A:"), title + 2) << screen;
    EXPECT_EQ(row_of(screen, "Neph B:"), title + 5) << screen;

    ASSERT_TRUE(wait_until([&] { return console_now() > shown + 31; }));
    ASSERT_TRUE(stranger.send(MSG_COMMON_NEPH_SPANCHECK_RESULTS, 1, nullptr, results(4.0)));
    ASSERT_TRUE(shows("Average error of all nephs:  4.00")) << tmux_.screen();
    screen = tmux_.screen();
    EXPECT_EQ(row_of(screen, "Neph A:"), -1) << screen;
    EXPECT_EQ(row_of(screen, "Neph B:"), -1) << screen;
    title = row_of(screen, "Spancheck Results");
    EXPECT_EQ(row_of(screen, "TS_blue"), title + 1) << screen;
    EXPECT_EQ(row_of(screen, "BsgCO2:"), title + 2) << screen;
    EXPECT_EQ(row_of(screen, "PctError:"), title + 3) << screen;
}

// Once the selection has been opened, unticking every nephelometer makes "Begin" send nothing
// at all: no check, no durations, and the span-check window stays closed.
TEST_F(ConsoleNeph, AnEmptiedSelectionSendsNothing)
{
    start_at(utc(10, 40));
    auto nephs = three_nephelometers();
    focus_display('A');
    ASSERT_TRUE(shows("Neph A")) << tmux_.screen();
    configure();
    open_selection();
    for (const char *n : {"Neph A", "Neph B", "Neph C"}) {
        keys({"Tab", "Enter"}); // from "Close", then from each one to the next
        ASSERT_TRUE(shows(std::string("[ ] ") + n)) << tmux_.screen();
    }
    keys({"Escape"});
    ASSERT_TRUE(gone("[ ] Neph A")) << tmux_.screen();
    keys({"Tab", "Enter"}); // from the selection button to "Begin"
    ASSERT_TRUE(gone("Configure spancheck")) << tmux_.screen();
    flush_buffers(); // what the console sent before reaches each one ahead of the flush
    for (const auto &p : nephs) {
        ASSERT_TRUE(p->wait_type(MSG_LOG_FLUSH, "CLIENT"));
        EXPECT_TRUE(console_messages(*p, MSG_COMMON_NEPH_SPANCHECK_ISSUE).empty());
        EXPECT_TRUE(console_messages(*p, MSG_COMMON_NEPH_SPANCHECK_DURATION).empty());
    }
    EXPECT_EQ(tmux_.screen().find("No spancheck done or in progress."), std::string::npos)
        << tmux_.screen();
}

// "Begin" in a dialog whose nephelometer left while it was open sends nothing: neither the
// check that every nephelometer would take nor the durations.
TEST_F(ConsoleNeph, BeginAfterItsNephelometerLeftSendsNothing)
{
    start_at(utc(10, 40));
    auto neph = nephelometer("NEPH", "nephM903", "M903 Neph", 'N');
    BusProbe other("OTHERNEPH");
    ASSERT_TRUE(other.connected());
    focus_display('N');
    ASSERT_TRUE(shows(" Instant")) << tmux_.screen();
    configure();
    neph.reset();
    ASSERT_TRUE(gone(" Instant")) << tmux_.screen();
    ASSERT_TRUE(shows("Configure spancheck")) << tmux_.screen();
    keys({"BTab", "Enter"}); // from "Cancel" to "Begin"
    ASSERT_TRUE(gone("Configure spancheck")) << tmux_.screen();
    EXPECT_TRUE(commands(other, MSG_COMMON_NEPH_SPANCHECK_ISSUE).empty());
    EXPECT_TRUE(console_messages(other, MSG_COMMON_NEPH_SPANCHECK_DURATION).empty());
}

// A nephelometer that leaves the bus loses its display, and a check begun with it still
// chosen goes to the others only: a link that takes its bus name later, without
// registering, gets nothing.
TEST_F(ConsoleNeph, ALeavingNephelometerLosesItsWindowAndIsSkipped)
{
    start_at(utc(10, 40));
    auto nephs = three_nephelometers();
    BusProbe *a = nephs[0].get(), *c = nephs[2].get();
    // Neph B's window to the left edge, clear of the others and of the dialogs.
    focus_display('B');
    ASSERT_TRUE(shows("Neph B")) << tmux_.screen();
    for (int i = 0; i < 40; i++)
        keys({"Left"});
    ASSERT_TRUE(screen_matches("\\nlq+Neph Bq+k")) << tmux_.screen();
    focus_display('A');
    configure();
    open_selection();
    keys({"Escape"});
    ASSERT_TRUE(gone("[*] Neph C")) << tmux_.screen();

    nephs[1].reset();
    ASSERT_TRUE(gone("Neph B")) << tmux_.screen();
    BusProbe newcomer("NEPHB");
    ASSERT_TRUE(newcomer.connected());
    keys({"Tab", "Enter"}); // from the selection button to "Begin"
    ASSERT_TRUE(console_sent(*a, MSG_COMMON_NEPH_SPANCHECK_ISSUE)) << tmux_.screen();
    ASSERT_TRUE(console_sent(*c, MSG_COMMON_NEPH_SPANCHECK_ISSUE));
    EXPECT_EQ(console_messages(*a, MSG_COMMON_NEPH_SPANCHECK_ISSUE)[0].dest, "NEPHA");
    EXPECT_EQ(console_messages(*c, MSG_COMMON_NEPH_SPANCHECK_ISSUE)[0].dest, "NEPHC");
    ASSERT_TRUE(console_sent(newcomer, MSG_COMMON_NEPH_SPANCHECK_DURATION));
    EXPECT_TRUE(console_messages(newcomer, MSG_COMMON_NEPH_SPANCHECK_ISSUE).empty());
}

// A display name is a bus text: a control character in it draws as a blank in the window's
// title and in its span-check window's title, and as '?' in its menu's title (as in the root
// menu), so no border breaks; a name wider than the window is cut inside its corners. An
// identifier that is a control character takes one cell of the status line.
TEST_F(ConsoleNeph, DisplayNamesStayInsideTheBorders)
{
    start_at(utc(10, 40));
    auto odd = nephelometer("NEPHC", "nephM903", "Neph\tC\nX", 'C');
    auto wide = nephelometer("NEPHW", "nephM903", "Nephelometer at the north inlet", 'W');
    SkelClient ctl("CTL", "Control", '\x01');
    ASSERT_TRUE(ctl.registered());
    focus_display('C');
    EXPECT_TRUE(window_is("Neph C X", 31, 11)) << tmux_.screen();
    open_menu("2 Begin spancheck");
    EXPECT_TRUE(screen_matches("lq+ Neph\\?C\\?X q+k")) << tmux_.screen();
    keys({"Escape"});
    ASSERT_TRUE(gone("2 Begin spancheck")) << tmux_.screen();
    show_spancheck_window(*odd);
    EXPECT_TRUE(window_is("Neph C X spancheck", 77, 10)) << tmux_.screen();
    focus_display('W');
    EXPECT_TRUE(window_is("Nephelometer at the north inl", 31, 11)) << tmux_.screen();
    EXPECT_TRUE(screen_matches("\\n\\?CW +UTC: ")) << tmux_.screen();
}

// "Begin" leaves the focus on the span-check window. Until the nephelometer reports a phase,
// Enter there hides the window (and is taken); the next Enter opens the root menu, whose keys
// work as ever.
TEST_F(ConsoleNeph, KeysAfterBegin)
{
    start_at(utc(10, 40));
    auto neph = nephelometer("NEPH", "nephM903", "M903 Neph", 'N');
    auto other = nephelometer("OTHER", "nephM903", "Other Neph", 'O');
    focus_display('N');
    ASSERT_TRUE(shows(" Instant")) << tmux_.screen();
    configure();
    keys({"BTab", "Enter"});
    ASSERT_TRUE(shows("No spancheck done or in progress.")) << tmux_.screen();
    keys({"Enter"});
    ASSERT_TRUE(gone("No spancheck done or in progress.")) << tmux_.screen();
    EXPECT_EQ(tmux_.screen().find("Disk operations"), std::string::npos) << tmux_.screen();
    keys({"Enter"});
    ASSERT_TRUE(shows("Disk operations")) << tmux_.screen();
    keys({"O"});
    ASSERT_TRUE(gone("Disk operations")) << tmux_.screen();
    ASSERT_TRUE(shows("Other Neph")) << tmux_.screen();

    // During a check Enter is not the window's: it opens the root menu over it.
    focus_display('N');
    open_menu("2 Begin spancheck");
    keys({"Escape"});
    ASSERT_TRUE(gone("2 Begin spancheck")) << tmux_.screen();
    show_spancheck_window(*neph);
    ASSERT_TRUE(shows("The CO2 span check will begin at 10:45:00")) << tmux_.screen();
    keys({"Enter"});
    ASSERT_TRUE(shows("Disk operations")) << tmux_.screen();
    keys({"Down"});
    ASSERT_TRUE(wait_until([&] {
        for (const auto &row : cells()) {
            std::string chosen;
            for (const auto &cell : row)
                if (cell.reverse)
                    chosen += cell.c;
            if (chosen.find("Client options") != std::string::npos)
                return true;
        }
        return false;
    })) << tmux_.screen();
    keys({"Escape"});
    ASSERT_TRUE(gone("Disk operations")) << tmux_.screen();
    ASSERT_TRUE(shows("The CO2 span check will begin at 10:45:00")) << tmux_.screen();
}

// The station with kiv2.control besides the console and the nephelometer "NEPH".
class ConsoleNephStation : public ConsoleNeph {
protected:
    void start_station(const std::string &config)
    {
        start_at(utc(10, 40));
        start_control(config, utc(10, 40));
        neph_ = nephelometer("NEPH", "nephM903", "M903 Neph", 'N');
        focus_display('N');
        ASSERT_TRUE(shows(" Instant")) << tmux_.screen();
    }
    // The console has taken every message the control program sent before: a reading sent
    // after the watcher saw them is shown.
    void console_caught_up(double bs)
    {
        NET_NEPHM903_Instant in;
        in.start_time = utc(10, 40);
        in.bspg = bs * 1e-6;
        in.greenref = in.T_neph = in.RH_neph = in.T_inlet = in.RH_inlet = in.P = M;
        in.running = {utc(10, 39), M, M, M, M, M, M, M};
        ASSERT_TRUE(neph_->send(MSG_NEPHM903_INSTANT, 1, nullptr, in));
        char text[32];
        snprintf(text, sizeof text, "Bs (1/Mm): %9.1f", bs);
        ASSERT_TRUE(shows(text)) << tmux_.screen();
    }

    std::unique_ptr<BusProbe> neph_;
};

// The contamination builtin's state reaches the M903 display: a bypass lock alone lets a
// check begin, a contamination lock makes "Begin spancheck" end in "Spancheck Error".
TEST_F(ConsoleNephStation, AContaminationLockRefusesTheCheck)
{
    start_station("[Control;Contam]\nType = CONTAMINATION\n");
    BusProbe locker("LOCKER");
    ASSERT_TRUE(lock_and_wait(locker, MSG_CONTAMINATION_BYPASS, MSG_LOG_AVG_BYPASS, true));
    console_caught_up(1.0);
    configure();
    keys({"Escape"});
    ASSERT_TRUE(gone("Configure spancheck")) << tmux_.screen();

    ASSERT_TRUE(lock_and_wait(locker, MSG_CONTAMINATION_CONTAMINATE, MSG_LOG_AVG_CONTAMINATION,
                              true));
    console_caught_up(2.0);
    open_menu("2 Begin spancheck");
    keys({"2"});
    ASSERT_TRUE(shows("Spancheck Error")) << tmux_.screen();
    ASSERT_TRUE(shows("Can't initiate a spancheck while bypassed/contaminated.")) << tmux_.screen();
    keys({"Enter"});
    ASSERT_TRUE(gone("Spancheck Error")) << tmux_.screen();

    // Its release lets the check begin again.
    ASSERT_TRUE(lock_and_wait(locker, MSG_CONTAMINATION_UNCONTAMINATE,
                              MSG_LOG_AVG_CONTAMINATION, false));
    console_caught_up(3.0);
    configure();
    EXPECT_TRUE(console_messages(*neph_, MSG_COMMON_NEPH_SPANCHECK_ISSUE).empty());
}

// End to end: a check begun at the console reaches the nephelometer, whose phases make the
// humidograph builtin apply its span-check setpoint and stop scanning until the check ends;
// then the schedule's setpoint returns and scanning resumes.
TEST_F(ConsoleNephStation, TheHumidographHoldsItsSpanCheckSetpoint)
{
    start_station("[Control;Hum]\nType = HUMIDOGRAPH\nStartupTime = 1\n"
                  "Setpoint;Init = 30;40;0;L\nSetpoint;Idle = 10;10;-100;L\n"
                  "Setpoint;Spancheck = 0;0;100;H\nSetpoint;0 = 50;60;50;H\n"
                  "Setpoint;30:00 = 70;80;-100;L\n");
    using Status = NET_HUMIDOGRAPH_Status;
    auto sp_is = [](double a, double b, double pump, int range) {
        return [=](const Status &s) {
            return s.sp_cur.a == a && s.sp_cur.b == b && s.sp_cur.pump == pump &&
                   s.sp_cur.range == range;
        };
    };
    ASSERT_GE(wait_control<Status>(MSG_HUMIDOGRAPH_STATUS, 0, sp_is(70, 80, -100, 0)), 0)
        << "start-up over";

    configure();
    keys({"BTab", "Enter"});
    ASSERT_TRUE(console_sent(*neph_, MSG_COMMON_NEPH_SPANCHECK_ISSUE)) << tmux_.screen();
    NET_COMMON_Neph_SpancheckIssue issue;
    memcpy(&issue, console_messages(*neph_, MSG_COMMON_NEPH_SPANCHECK_ISSUE)[0].data.data(),
           sizeof issue);
    const double ends[] = {issue.end_init_air_flush, issue.end_init_co2_flush,
                           issue.end_co2_sample, issue.end_sample_air_flush,
                           issue.end_air_sample};

    size_t from = mark();
    NET_COMMON_Neph_SpancheckPhase ph = {1, ends[0]};
    ASSERT_TRUE(neph_->send(MSG_COMMON_NEPH_SPANCHECK_PHASE, 1, nullptr, ph));
    long held = wait_control<Status>(MSG_HUMIDOGRAPH_STATUS, from, sp_is(0, 0, 100, 1));
    ASSERT_GE(held, 0) << "the span-check setpoint";
    ASSERT_GE(wait_control<NET_HUMIDOGRAPH_Scanning>(MSG_HUMIDOGRAPH_SCANNING, size_t(held),
                                                     [](const auto &s) { return !s.enable; }),
              0);
    ASSERT_TRUE(shows("The CO2 span check will begin at " + hms(ends[0])))
        << tmux_.screen();
    for (int phase = 2; phase <= 5; phase++) {
        ph = {phase, ends[phase - 1]};
        ASSERT_TRUE(neph_->send(MSG_COMMON_NEPH_SPANCHECK_PHASE, 1, nullptr, ph));
    }
    ASSERT_TRUE(shows("Air will be sampled until " + hms(ends[4])))
        << tmux_.screen();
    // The setpoint still holds: a setpoint that sets nothing brings the current status.
    from = mark();
    NET_HUMIDOGRAPH_Setpoint none = {M, M, M, -1};
    ASSERT_TRUE(watch_->send(MSG_HUMIDOGRAPH_CHANGE_SETPOINT, 0, "KIV-CONTROL", none));
    long now =
        wait_control<Status>(MSG_HUMIDOGRAPH_STATUS, from, [](const Status &) { return true; });
    ASSERT_GE(now, 0);
    Status s;
    memcpy(&s, watch_->received()[size_t(now)].data.data(), sizeof s);
    EXPECT_TRUE(sp_is(0, 0, 100, 1)(s)) << "held through the check";

    from = mark();
    ASSERT_TRUE(neph_->send(MSG_COMMON_NEPH_SPANCHECK_RESULTS, 1, nullptr, results(0.5)));
    ph = {0, -1};
    ASSERT_TRUE(neph_->send(MSG_COMMON_NEPH_SPANCHECK_PHASE, 1, nullptr, ph));
    long back = wait_control<Status>(MSG_HUMIDOGRAPH_STATUS, from, sp_is(70, 80, -100, 0));
    ASSERT_GE(back, 0) << "the schedule's setpoint again";
    EXPECT_GE(wait_control<NET_HUMIDOGRAPH_Scanning>(MSG_HUMIDOGRAPH_SCANNING, size_t(back),
                                                     [](const auto &s) { return s.enable != 0; }),
              0);
    ASSERT_TRUE(shows("Average error of all nephs:  0.50")) << tmux_.screen();
}

} // namespace
