// kiv2.control's contamination builtin and the lock commands of the bus: per lock and per
// sender, the overrides, a command without data, the bridged child that cannot touch the
// builtin's own impactor lock, the bypass output and the filter sampler's locks, the flush
// period, the spin-up, and the states told again for programs that start later.
#include "test_contamination.h"

using namespace kiv2test;

namespace {

using Texts = std::vector<std::string>;

const char IMPACTOR_HIGH[] =
    "Neph impactor dP too high, analyzers bypassed.  Check the manual ball valve";
const char IMPACTOR_RELEASED[] =
    "Neph impactor dP contam lock released, manual override requried for complete unbypass";

using ContamLocks = ContamStation;

// Every row: who sends what, and the states once the builtin has acted on it.
TEST_F(ContamLocks, LockCommandsActPerLockAndPerSender)
{
    station("");
    BusProbe console("CLIENT");
    ASSERT_TRUE(console.connected());
    const int NONE = -1; // no data
    const struct Step {
        char sender; // 'P' the probe, 'C' the console's bus name
        int type, id;
        int bypassed, contaminated, flags;
        const char *why;
    } steps[] = {
        {'C', MSG_CONTAMINATION_BYPASS, NONE, 1, 0, -1, "a lock without data is lock 0"},
        {'C', MSG_CONTAMINATION_BYPASS, NONE, 1, 0, -1, "the same lock again adds nothing"},
        {'C', MSG_CONTAMINATION_UNBYPASS, 0, 0, 0, -1, "one release frees it"},
        {'P', MSG_CONTAMINATION_BYPASSMULTI, 5, 1, 0, -1, "lock 5 of PROBE"},
        {'C', MSG_CONTAMINATION_UNBYPASS, 5, 1, 0, -1, "another sender's release"},
        {'P', MSG_CONTAMINATION_UNBYPASS, 4, 1, 0, -1, "another number"},
        {'P', MSG_CONTAMINATION_UNBYPASSMUTLI, 5, 0, 0, -1, "its owner's release"},
        {'P', MSG_CONTAMINATION_BYPASS, 5, 1, 0, -1, "two owners"},
        {'C', MSG_CONTAMINATION_BYPASS, NONE, 1, 0, -1, ""},
        {'C', MSG_CONTAMINATION_UNBYPASS, NONE, 1, 0, -1, "PROBE's lock still holds"},
        {'C', MSG_CONTAMINATION_UNBYPASSOVERRIDE, NONE, 0, 0, -1, "the override clears all"},
        {'P', MSG_CONTAMINATION_BYPASS, 7, 1, 0, -1, ""},
        {'P', MSG_CONTAMINATION_UNBYPASS, 7, 0, 0, -1, "lock 5 went with the override"},
        {'P', MSG_CONTAMINATION_BYPASSOVERRIDE, NONE, 1, 0, -1, "bypassed without a lock"},
        {'C', MSG_CONTAMINATION_BYPASS, 3, 1, 0, -1, ""},
        {'C', MSG_CONTAMINATION_UNBYPASS, 3, 0, 0, -1, "the list empties: the override ends"},
        {'C', MSG_CONTAMINATION_BYPASSOVERRIDE, NONE, 1, 0, -1, ""},
        {'P', MSG_CONTAMINATION_UNBYPASS, 9, 0, 0, -1, "a release on an empty list clears"},

        {'C', MSG_CONTAMINATION_CONTAMINATE, NONE, 0, 1, 1, "contaminated by lock 0"},
        {'P', MSG_CONTAMINATION_CONTAMINATEMULTI, 2, 0, 1, 1, ""},
        {'C', MSG_CONTAMINATION_UNCONTAMINATE, 0, 0, 1, 1, "PROBE's lock 2 holds"},
        {'C', MSG_CONTAMINATION_UNCONTAMINATE, 2, 0, 1, 1, "another sender's release"},
        {'P', MSG_CONTAMINATION_UNCONTAMINATEMUTLI, 2, 0, 0, 0, "its owner's release"},
        {'P', MSG_CONTAMINATION_CONTAMINATE, 3, 0, 1, 1, "a bus lock 3 is no count criterion"},
        {'C', MSG_CONTAMINATION_CONTAMINATE, 1, 0, 1, 1, "nor a bus lock 1 a wind criterion"},
        {'P', MSG_CONTAMINATION_UNCONTAMINATEOVERRIDE, NONE, 0, 0, 0, "the override clears all"},
        {'C', MSG_CONTAMINATION_UNCONTAMINATE, 1, 0, 0, 0, "nothing left to release"},
        {'C', MSG_CONTAMINATION_CONTAMINATEOVERRIDE, NONE, 0, 1, 0, "contaminated, no lock"},
        {'P', MSG_CONTAMINATION_UNCONTAMINATE, 4, 0, 0, 0, "a release on an empty list clears"},
    };
    ContamStates s = sync(*probe);
    EXPECT_EQ(s.bypassed, 0);
    EXPECT_EQ(s.contaminated, 0);
    for (const Step &step : steps) {
        SCOPED_TRACE(std::string(1, step.sender) + " " + std::to_string(step.type) + " " +
                     std::to_string(step.id) + ": " + step.why);
        BusProbe &sender = step.sender == 'P' ? *probe : console;
        ASSERT_TRUE(lock(sender, step.type, step.id));
        s = sync(sender);
        EXPECT_EQ(s.bypassed, step.bypassed);
        EXPECT_EQ(s.contaminated, step.contaminated);
        if (step.flags >= 0) {
            EXPECT_EQ(s.flags, step.flags);
        }
    }
}

// The builtin's own locks carry an owner that no bus name can be: the bridge's children send
// as "KIV-CONTROL", and their releases cannot end the impactor's bypass. Only an override can.
TEST_F(ContamLocks, ABridgedChildCannotReleaseTheImpactorLock)
{
    station("dP_NephImpactor;Max = 10\n");
    ASSERT_TRUE(channels(*probe, {{"Pd_P11", 5}}));
    EXPECT_EQ(sync(*probe).bypassed, 0);
    ASSERT_TRUE(channels(*probe, {{"Pd_P11", 10.5}}));
    EXPECT_EQ(sync(*probe).bypassed, 1);
    EXPECT_EQ(control_texts(), (Texts{IMPACTOR_HIGH}));
    EXPECT_TRUE(monitor_texts(*probe, "KIV-CONTROL").back().error);

    EXPECT_EQ(child_lock("UNBYPASS", 1).bypassed, 1);
    EXPECT_EQ(child_lock("UNBYPASSMUTLI", 0).bypassed, 1);
    // The child's own lock 1 is a lock of its own.
    EXPECT_EQ(child_lock("BYPASS", 1).bypassed, 1);
    EXPECT_EQ(child_lock("UNBYPASS", 1).bypassed, 1);

    ASSERT_TRUE(channels(*probe, {{"Pd_P11", 9.5}}));
    EXPECT_EQ(sync(*probe).bypassed, 1);
    EXPECT_EQ(control_texts().size(), 1u) << "9.5 is not below 0.9 of the limit";
    ASSERT_TRUE(channels(*probe, {{"Pd_P11", 8.9}}));
    EXPECT_EQ(sync(*probe).bypassed, 1) << "lock 1 waits for an override";
    EXPECT_EQ(control_texts(), (Texts{IMPACTOR_HIGH, IMPACTOR_RELEASED}));
    EXPECT_EQ(child_lock("UNBYPASS", 1).bypassed, 1);

    ASSERT_TRUE(lock(*probe, MSG_CONTAMINATION_UNBYPASSOVERRIDE, -1));
    EXPECT_EQ(sync(*probe).bypassed, 0);
    ASSERT_TRUE(channels(*probe, {{"Pd_P11", 11}}));
    EXPECT_EQ(sync(*probe).bypassed, 1) << "the criterion holds again";
    EXPECT_EQ(control_texts().size(), 3u);
}

// A bypass drives the named digital channels off and sends the filter sampler's lock 1; its
// end turns them on, releases the lock and opens the flush period. With BypassOnContam and
// BypassFiltersOnContam a contamination bypasses too and sends the filter lock 0.
TEST_F(ContamLocks, TheBypassOutputTheFilterLocksAndTheFlush)
{
    station("Bypass = BypassValve;Pump2\nFlushTime = 2:00\nBypassOnContam = TRUE\n"
            "BypassFiltersOnContam = TRUE\n");
    ContamStates s = sync(*probe);
    ASSERT_EQ(s.bypassed, 0);
    auto outputs = [&](size_t from, size_t to) {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (size_t i : control_messages(MSG_IO_SET_DIGITAL, from, to)) {
            auto d = data_of<NET_IO_DigitalOut>(probe->received()[i]);
            EXPECT_STREQ(d.info[0].name, "BypassValve");
            EXPECT_STREQ(d.info[1].name, "Pump2");
            EXPECT_STREQ(d.info[2].name, "");
            out.push_back({d.val, d.mask});
        }
        return out;
    };
    using Outputs = std::vector<std::pair<uint32_t, uint32_t>>;
    auto filter_locks = [&](int type, int id, size_t from, size_t to) {
        size_t n = 0;
        for (size_t i : control_messages(type, from, to))
            n += data_of<NET_IO_LockID>(probe->received()[i]).id == id;
        return n;
    };
    const uint32_t ALL = 0xFFFFFFFFu;
    EXPECT_EQ(outputs(0, mark()), (Outputs{{ALL, ALL}})) << "post-init: not bypassed";

    size_t from = mark();
    ASSERT_TRUE(lock(*probe, MSG_CONTAMINATION_BYPASS, 1));
    auto on = wait_bypassed(true, from);
    ASSERT_TRUE(on);
    ASSERT_EQ(sync(*probe).bypassed, 1);
    EXPECT_EQ(outputs(from, mark()), (Outputs{{0, ALL}}));
    EXPECT_GE(filter_locks(MSG_FILTER_BYPASSMULTI, 1, from, *on), 1u) << "95 before 147";
    double none = data_of<NET_LOG_AVG_Bypass>(probe->received()[*on]).flush_until;
    EXPECT_EQ(none, -1);

    from = mark();
    double before = UTIL_ftime();
    ASSERT_TRUE(lock(*probe, MSG_CONTAMINATION_UNBYPASS, 1));
    auto off = wait_bypassed(false, from);
    double after = UTIL_ftime();
    ASSERT_TRUE(off);
    EXPECT_EQ(outputs(from, *off), (Outputs{{ALL, ALL}}));
    EXPECT_GE(filter_locks(MSG_FILTER_UNBYPASSMUTLI, 1, from, *off), 1u);
    double until = data_of<NET_LOG_AVG_Bypass>(probe->received()[*off]).flush_until;
    EXPECT_GE(until, before + 120);
    EXPECT_LE(until, after + 120);

    // A contamination bypasses (the builtin's lock 2) and holds the filter sampler's lock 0.
    from = mark();
    ASSERT_TRUE(lock(*probe, MSG_CONTAMINATION_CONTAMINATE, 1));
    s = sync(*probe);
    EXPECT_EQ(s.contaminated, 1);
    EXPECT_EQ(s.bypassed, 1);
    EXPECT_EQ(outputs(from, mark()), (Outputs{{0, ALL}}));
    EXPECT_GE(filter_locks(MSG_FILTER_BYPASSMULTI, 0, from, mark()), 1u);
    EXPECT_EQ(child_lock("UNBYPASS", 2).bypassed, 1) << "lock 2 is the builtin's own";
    from = mark();
    ASSERT_TRUE(lock(*probe, MSG_CONTAMINATION_UNCONTAMINATE, 1));
    s = sync(*probe);
    EXPECT_EQ(s.contaminated, 0);
    EXPECT_EQ(s.bypassed, 0);
    EXPECT_EQ(outputs(from, mark()), (Outputs{{ALL, ALL}}));
    EXPECT_GE(filter_locks(MSG_FILTER_UNBYPASSMUTLI, 0, from, mark()), 1u);
    auto c = control_messages(MSG_LOG_AVG_CONTAMINATION, from, mark());
    ASSERT_FALSE(c.empty());
    double flush = data_of<NET_LOG_AVG_Contamination>(probe->received()[c.front()]).flush_until;
    EXPECT_GT(flush, UTIL_ftime() + 100);
}

// An active state goes out again at most once a second (of the station's clock), so that a
// program that starts later learns it from the next repeat, and never floods the bus; an idle
// one (not contaminated, the filter lock released) goes out on its change only.
TEST_F(ContamLocks, StatesAreToldAgainAtMostOnceASecond)
{
    station("BypassFiltersOnContam = TRUE\n");
    ASSERT_TRUE(lock(*probe, MSG_CONTAMINATION_BYPASS, 2));
    ASSERT_EQ(sync(*probe).bypassed, 1);
    size_t from = mark();
    double t0 = UTIL_ftime();
    ASSERT_TRUE(wait_until([&] { return UTIL_ftime() > t0 + 20; }, 20.0, 0.05));
    sync(*probe);
    double seconds = UTIL_ftime() - t0;
    for (int type : {MSG_LOG_AVG_BYPASS, MSG_FILTER_BYPASSMULTI}) {
        SCOPED_TRACE(type);
        size_t n = control_messages(type, from, mark()).size();
        EXPECT_GE(n, 5u);
        EXPECT_LE(double(n), seconds + 2);
    }
    for (size_t i : control_messages(MSG_FILTER_BYPASSMULTI, from, mark()))
        EXPECT_EQ(data_of<NET_IO_LockID>(probe->received()[i]).id, 1) << "not contaminated";
    for (int type : {MSG_LOG_AVG_CONTAMINATION, MSG_LOG_AVG_CONTAM_FLAGS, MSG_FILTER_UNBYPASSMUTLI})
        EXPECT_EQ(control_messages(type, from, mark()).size(), 0u) << type;

    BusProbe late("LATE");
    ASSERT_TRUE(late.connected());
    ASSERT_TRUE(late.wait_for([](const std::vector<BusMessage> &r) {
        for (const BusMessage &m : r)
            if (m.type == MSG_LOG_AVG_BYPASS && m.source == "KIV-CONTROL" && m.data.size() == 12 &&
                m.data[0] == 1)
                return true;
        return false;
    }));
}

// The spin-up after the start holds a bypass of its own: the output, 147 and the filter lock
// agree from the start, and its end releases all three.
TEST_F(ContamLocks, TheSpinUpBypassesUntilItEnds)
{
    double start = UTIL_ftime();
    station("", "[Global]\nSpinupTime = 0:30\n");
    auto on = wait_bypassed(true, 0);
    ASSERT_TRUE(on);
    // The spin-up's lock is the builtin's own.
    EXPECT_EQ(child_lock("UNBYPASS", 3).bypassed, 1);
    ASSERT_TRUE(lock(*probe, MSG_CONTAMINATION_UNBYPASS, 3));
    EXPECT_EQ(sync(*probe).bypassed, 1);

    auto off = wait_bypassed(false, *on, 30.0);
    ASSERT_TRUE(off);
    double end = UTIL_ftime();
    EXPECT_GE(end, start + 30);
    auto outputs = control_messages(MSG_IO_SET_DIGITAL);
    ASSERT_EQ(outputs.size(), 2u);
    auto first = data_of<NET_IO_DigitalOut>(probe->received()[outputs[0]]);
    auto last = data_of<NET_IO_DigitalOut>(probe->received()[outputs[1]]);
    EXPECT_STREQ(first.info[0].name, "AnalyzerBypass");
    EXPECT_EQ(first.val, 0u) << "bypassed from post-init on";
    EXPECT_EQ(last.val, 0xFFFFFFFFu);
    EXPECT_LT(outputs[1], *off) << "the output goes with the state";
    auto releases = control_messages(MSG_FILTER_UNBYPASSMUTLI, 0, *off);
    ASSERT_EQ(releases.size(), 1u) << "no filter release during the spin-up, one at its end";
    EXPECT_GT(releases[0], outputs[1]);
    EXPECT_FALSE(control_messages(MSG_FILTER_BYPASSMULTI, 0, *off).empty());
}

// Two entries, one of each name, are two instances that both act on every lock message.
TEST_F(ContamLocks, BypassIsTheSameBuiltinAndEachEntryItsOwnInstance)
{
    st.write_config(control_config("") + "\n[Control;Second]\nType = bypass\n");
    start_control();
    sync(*probe); // past the start-up's outputs
    size_t from = mark();
    ASSERT_TRUE(lock(*probe, MSG_CONTAMINATION_BYPASS, -1));
    sync(*probe);
    size_t on = 0;
    for (size_t i : control_messages(MSG_LOG_AVG_BYPASS, from, mark()))
        on += data_of<NET_LOG_AVG_Bypass>(probe->received()[i]).bypassed;
    EXPECT_GE(on, 2u);
    EXPECT_EQ(control_messages(MSG_IO_SET_DIGITAL, from, mark()).size(), 2u);
}

} // namespace
