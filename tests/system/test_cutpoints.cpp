// kiv2.control's cut-point builtin on the real message server: the start-up schedule, the
// scheduled switches with their flush periods, the operator's cut and scanning commands, and
// commands it must refuse. Every control program starts at a chosen UTC time; the switches
// run on a clock ten times faster.
#include "test_builtins.h"

using namespace kiv2test;

namespace {

const double RATE = 10;

// Fine at the full hour, coarse at half past; flush for 2 minutes.
const char ENTRY[] = "[Control;Cut]\nType = CUTPOINTS\nFlushTime = 2:00\n"
                     "Cutpoint;0 = FINE\nCutpoint;30:00 = COARSE\n";

using Status = NET_CUTPOINTS_Status;
using Cutpoints = BuiltinStation;

const std::vector<int> OUTPUTS = {MSG_CUTPOINTS_STATUS, MSG_IO_SET_DIGITAL, MSG_CUTPOINTS_SCANNING,
                                  MSG_LOG_AVG_FLUSH};

// At 10:40 the coarse entry (due 10:29:58.9) is taken at once; the status names fine (2) at
// 11:00:00 as the next cut; status and scanning state repeat every 15 s from 10 s on.
TEST_F(Cutpoints, StartUpTakesTheEntryThatFellDueLast)
{
    const double start = utc(10, 40);
    start_bus(start, RATE);
    start_control(ENTRY);
    ASSERT_TRUE(probe->wait_for([&](auto &) {
        return control_types({MSG_CUTPOINTS_SCANNING}).size() >= 1;
    }));
    EXPECT_EQ(control_types(OUTPUTS),
              (std::vector<int>{MSG_CUTPOINTS_STATUS, MSG_IO_SET_DIGITAL, MSG_CUTPOINTS_STATUS,
                                MSG_CUTPOINTS_SCANNING}));
    auto status = control_data<Status>(MSG_CUTPOINTS_STATUS);
    ASSERT_EQ(status.size(), 2u);
    // The idle cut (none), applied first: no schedule event is there yet to name.
    EXPECT_EQ(status[0].second.cp_cur.val, 0);
    EXPECT_EQ(status[0].second.cp_next.val, -1);
    EXPECT_EQ(double(status[0].second.time_next), -1);
    EXPECT_NEAR(double(status[0].second.time_cur), start, 5);
    // The schedule's coarse entry.
    const Status &s = status[1].second;
    EXPECT_EQ(s.cp_cur.val, 0);
    EXPECT_EQ(s.cp_next.val, 2);
    EXPECT_NEAR(double(s.time_next), utc(11, 0), 1e-6);
    EXPECT_EQ(digital_sets(0),
              (std::vector<std::pair<std::string, unsigned>>{{"AnalyzerImpactor", 0}}));
    EXPECT_TRUE(control_data<NET_LOG_AVG_Flush>(MSG_LOG_AVG_FLUSH).empty()) << "no change of cut";
    auto scanning = control_data<NET_CUTPOINTS_Scanning>(MSG_CUTPOINTS_SCANNING);
    EXPECT_TRUE(scanning[0].second.enable);

    // The repeats: status then scanning state, at 10 s and every 15 s after.
    size_t from = mark();
    std::vector<double> seen;
    ASSERT_TRUE(probe->wait_for([&](auto &) {
        size_t n = control_types({MSG_CUTPOINTS_SCANNING}, from).size();
        if (n > seen.size())
            seen.push_back(UTIL_ftime());
        return seen.size() >= 3;
    }, 30));
    double first = start + 10;
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_NEAR(std::fmod(seen[i] - first, 15.0), 0.0, 1.5) << i;
    for (const auto &[i, st] : control_data<Status>(MSG_CUTPOINTS_STATUS, from)) {
        EXPECT_EQ(st.cp_cur.val, 0);
        EXPECT_EQ(double(st.time_cur), double(s.time_cur)) << "a repeat applies nothing";
        EXPECT_EQ(st.cp_next.val, 2);
    }
}

// The scheduled switches: to fine 1.1 s before the hour (2, the output all ones and a flush),
// 2.2 s later to 1 with a second flush; to coarse at 29:58.9 with a single flush.
struct Switch {
    const char *name;
    double start;
    std::vector<std::pair<int, double>> cuts; // each cut and when it is applied
    unsigned bits;                            // the output word
    int cp_next;                              // the next cut named after the last
    double time_next;
};

void PrintTo(const Switch &s, std::ostream *os) { *os << s.name; }

class CutpointSwitches : public BuiltinStation, public ::testing::WithParamInterface<Switch> {};

TEST_P(CutpointSwitches, FlushOnEveryChangeOfCut)
{
    const Switch &k = GetParam();
    start_bus(k.start, RATE);
    start_control(ENTRY);
    ASSERT_TRUE(next_control<NET_CUTPOINTS_Scanning>(MSG_CUTPOINTS_SCANNING, 0)) << "start-up";
    size_t from = mark();
    for (size_t n = 0; n < k.cuts.size(); ++n) {
        const auto &[cut, when] = k.cuts[n];
        auto s = wait_control<Status>(MSG_CUTPOINTS_STATUS, from,
                                      [&](const Status &x) { return x.cp_cur.val == cut; });
        ASSERT_TRUE(s) << "cut " << cut;
        EXPECT_NEAR(double(s->second.time_cur), when, 0.6);
        auto f = control_data<NET_LOG_AVG_Flush>(MSG_LOG_AVG_FLUSH, from, s->first);
        ASSERT_EQ(f.size(), 1u) << "one flush per change, cut " << cut;
        EXPECT_NEAR(double(f[0].second.flush_until), double(s->second.time_cur) + 120, 1e-6);
        auto d = digital_sets(from, s->first);
        ASSERT_EQ(d.size(), 1u);
        EXPECT_EQ(d[0].second, k.bits);
        from = s->first + 1;
        if (n + 1 == k.cuts.size()) {
            EXPECT_EQ(s->second.cp_next.val, k.cp_next);
            EXPECT_NEAR(double(s->second.time_next), k.time_next, 1e-6);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Schedule, CutpointSwitches,
    ::testing::Values(Switch{"ToFine", utc(10, 59, 30),
                             {{2, utc(10, 59, 58.9)}, {1, utc(11, 0, 1.1)}}, 0xFFFFFFFFu, 0,
                             utc(11, 30)},
                      Switch{"ToCoarse", utc(11, 29, 30), {{0, utc(11, 29, 58.9)}}, 0, 2,
                             utc(12, 0)}),
    [](const ::testing::TestParamInfo<Switch> &i) { return std::string(i.param.name); });

// The operator's cut holds until the next schedule event; scanning off applies the idle cut
// once, and the status then names no next cut; scanning on applies the schedule's last cut
// and the status names the next at once.
TEST_F(Cutpoints, OperatorCommands)
{
    start_bus(utc(10, 59, 30), RATE);
    start_control(std::string(ENTRY) + "Cutpoint;Idle = COARSE\n");
    ASSERT_TRUE(next_control<NET_CUTPOINTS_Scanning>(MSG_CUTPOINTS_SCANNING, 0)) << "start-up";
    size_t from = mark();
    auto status_where = [&](size_t at, const std::function<bool(const Status &)> &pred) {
        auto s = wait_control<Status>(MSG_CUTPOINTS_STATUS, at, pred);
        EXPECT_TRUE(s);
        return s ? *s : std::make_pair(size_t(0), Status{});
    };
    auto flushes = [&](size_t a, size_t b) {
        return control_data<NET_LOG_AVG_Flush>(MSG_LOG_AVG_FLUSH, a, b).size();
    };

    NET_CUTPOINTS_Cutpoint fine = {1};
    ASSERT_TRUE(probe->send(MSG_CUTPOINTS_CHANGE_CUTPOINT, 0, "KIV-CONTROL", fine));
    auto [i1, s1] = status_where(from, [](const Status &s) { return s.cp_cur.val == 1; });
    EXPECT_EQ(flushes(from, i1), 1u);
    EXPECT_EQ(digital_sets(from, i1),
              (std::vector<std::pair<std::string, unsigned>>{{"AnalyzerImpactor", 0xFFFFFFFFu}}));
    EXPECT_EQ(s1.cp_next.val, 2) << "the schedule still runs";
    EXPECT_NEAR(double(s1.time_next), utc(11, 0), 1e-6);

    // The next schedule event takes over: 2 at 10:59:58.9, then 1.
    auto [i2, s2] = status_where(i1 + 1, [](const Status &s) { return s.cp_cur.val == 2; });
    EXPECT_NEAR(double(s2.time_cur), utc(10, 59, 58.9), 0.6);
    auto [i3, s3] = status_where(i2 + 1, [](const Status &s) { return s.cp_cur.val == 1; });
    EXPECT_NEAR(double(s3.time_cur), utc(11, 0, 1.1), 0.6);

    // Scanning off: the idle cut, once.
    size_t m = mark();
    NET_CUTPOINTS_Scanning off = {FALSE}, on = {TRUE};
    ASSERT_TRUE(probe->send(MSG_CUTPOINTS_SET_SCANNING, 0, "KIV-CONTROL", off));
    auto sc = wait_control<NET_CUTPOINTS_Scanning>(MSG_CUTPOINTS_SCANNING, m,
                                                   [](auto &x) { return !x.enable; });
    ASSERT_TRUE(sc);
    auto idle = control_data<Status>(MSG_CUTPOINTS_STATUS, m, sc->first);
    ASSERT_FALSE(idle.empty());
    EXPECT_EQ(idle.back().second.cp_cur.val, 0);
    EXPECT_EQ(idle.back().second.cp_next.val, -1) << "scanning is off: no next cut";
    EXPECT_EQ(double(idle.back().second.time_next), -1);
    EXPECT_EQ(flushes(m, sc->first), 1u);
    EXPECT_EQ(digital_sets(m, sc->first),
              (std::vector<std::pair<std::string, unsigned>>{{"AnalyzerImpactor", 0}}));

    // Again: only the scanning state (a repeat of the status may pass by, unchanged).
    m = mark();
    ASSERT_TRUE(probe->send(MSG_CUTPOINTS_SET_SCANNING, 0, "KIV-CONTROL", off));
    sc = wait_control<NET_CUTPOINTS_Scanning>(MSG_CUTPOINTS_SCANNING, m,
                                              [](auto &x) { return !x.enable; });
    ASSERT_TRUE(sc);
    EXPECT_EQ(flushes(m, sc->first), 0u);
    EXPECT_TRUE(digital_sets(m, sc->first).empty());
    for (const auto &[i, s] : control_data<Status>(MSG_CUTPOINTS_STATUS, m, sc->first))
        EXPECT_EQ(double(s.time_cur), double(idle.back().second.time_cur));

    // Scanning on: the schedule's last cut (1, from 11:00:01.1), the next cut named at once.
    m = mark();
    ASSERT_TRUE(probe->send(MSG_CUTPOINTS_SET_SCANNING, 0, "KIV-CONTROL", on));
    sc = wait_control<NET_CUTPOINTS_Scanning>(MSG_CUTPOINTS_SCANNING, m,
                                              [](auto &x) { return x.enable; });
    ASSERT_TRUE(sc);
    auto back = control_data<Status>(MSG_CUTPOINTS_STATUS, m, sc->first);
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(back.back().second.cp_cur.val, 1);
    EXPECT_EQ(back.back().second.cp_next.val, 0);
    EXPECT_NEAR(double(back.back().second.time_next), utc(11, 30), 1e-6);
    EXPECT_EQ(flushes(m, sc->first), 1u);
}

// Commands without data and cuts that no cut can be are ignored, the latter with a report;
// a cut of -1 applies nothing but refreshes the status. Entries that cannot be read are
// reported at start.
TEST_F(Cutpoints, BadCommandsAndEntries)
{
    start_bus(utc(10, 40), RATE);
    start_control(std::string(ENTRY) + "Cutpoint;15:00 = FIEN\nCutpoint;45:00 =\n"
                  "Cutpoint;75:00 = FINE\nCutpoint;x = FINE\n");
    auto started = next_control<Status>(MSG_CUTPOINTS_STATUS, 0);
    ASSERT_TRUE(next_control<NET_CUTPOINTS_Scanning>(MSG_CUTPOINTS_SCANNING, 0));
    size_t m = mark();
    NET_CUTPOINTS_Cutpoint five = {5}, none = {-1};
    ASSERT_TRUE(probe->send(MSG_CUTPOINTS_CHANGE_CUTPOINT, 0, "KIV-CONTROL", five));
    ASSERT_TRUE(probe->send(MSG_CUTPOINTS_CHANGE_CUTPOINT, 0, "KIV-CONTROL"));
    ASSERT_TRUE(probe->send(MSG_CUTPOINTS_SET_SCANNING, 0, "KIV-CONTROL"));
    double before = UTIL_ftime();
    ASSERT_TRUE(probe->send(MSG_CUTPOINTS_CHANGE_CUTPOINT, 0, "KIV-CONTROL", none));
    auto refreshed = wait_control<Status>(MSG_CUTPOINTS_STATUS, m, [&](const Status &s) {
        return s.time_cur > started->second.time_cur;
    });
    ASSERT_TRUE(refreshed);
    EXPECT_GE(double(refreshed->second.time_cur), before - 0.5);
    EXPECT_EQ(refreshed->second.cp_cur.val, 0);
    EXPECT_EQ(control_types({MSG_IO_SET_DIGITAL, MSG_LOG_AVG_FLUSH, MSG_CUTPOINTS_SCANNING}, m,
                            refreshed->first),
              std::vector<int>{});
    for (const char *text : {
             "CUTPOINTS: cut 5 from \"PROBE\" is none of -1 to 2; ignored",
             "Control;Cut: Cutpoint;15:00 \"FIEN\" is neither FINE nor COARSE; taken as COARSE",
             "Control;Cut: Cutpoint;45:00 \"\" names no cut; entry ignored",
             "Control;Cut: Cutpoint;75:00 \"75:00\" is no offset in the hour (0 to 59:59); "
             "entry ignored",
             "Control;Cut: Cutpoint;x \"x\" is no offset in the hour"})
        EXPECT_TRUE(control->wait_stderr(text, 5)) << text << "\n" << control->err_text();
    // FIEN counts as coarse at 15:00: the next cut is still the fine one at the hour.
    EXPECT_EQ(refreshed->second.cp_next.val, 2);
}

// Two entries of one type: each status names that entry's own next cut.
TEST_F(Cutpoints, TwoEntriesEachNameTheirOwnNextCut)
{
    start_bus(utc(10, 40), RATE);
    start_control("[Control;A]\nType = CUTPOINTS\nChan;Impactor = ImpactorA\nCutpoint;0 = FINE\n"
                  "[Control;B]\nType = cutpoints\nChan;Impactor = ImpactorB\n"
                  "Cutpoint;30:00 = COARSE\n");
    ASSERT_TRUE(probe->wait_for([&](auto &) {
        return control_types({MSG_CUTPOINTS_SCANNING}).size() >= 2;
    }));
    EXPECT_EQ(digital_sets(0), (std::vector<std::pair<std::string, unsigned>>{
                                   {"ImpactorA", 0xFFFFFFFFu}, {"ImpactorB", 0}}));
    auto status = control_data<Status>(MSG_CUTPOINTS_STATUS);
    ASSERT_EQ(status.size(), 4u);
    const Status &a = status[1].second, &b = status[3].second;
    EXPECT_EQ(a.cp_cur.val, 1);
    EXPECT_EQ(a.cp_next.val, 2);
    EXPECT_NEAR(double(a.time_next), utc(11, 0), 1e-6);
    EXPECT_EQ(b.cp_cur.val, 0);
    EXPECT_EQ(b.cp_next.val, 0);
    EXPECT_NEAR(double(b.time_next), utc(11, 30), 1e-6);
}

} // namespace
