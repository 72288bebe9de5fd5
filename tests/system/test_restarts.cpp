// A program that starts again finds the station as it was. A control program killed and
// started again ends the filter sampler's bypass lock that the killed one held, while a lock
// that the console holds on the sampler itself stays. Real programs on the real servers; the
// probes stand in for the console.
#include "test_dio.h"

#include "net_ds/filter.h"
#include "net_ds/io.h"
#include "net_ds/log.h"

#include <csignal>

using namespace kiv2test;

namespace {

class Restarts : public DioStation {
protected:
    Process &start_control()
    {
        Process &p = st.start("kiv2.control");
        EXPECT_TRUE(p.wait_stderr("KIV-CONTROL: start-up complete")) << p.err_text();
        return p;
    }
    static void kill_hard(Process &p)
    {
        p.signal(SIGKILL);
        EXPECT_EQ(p.wait_exit(), 128 + SIGKILL);
    }
    // The data of the control program's messages of `type` from index `from` of the record.
    template <class T> std::vector<T> control_data(int type, size_t from = 0) const
    {
        std::vector<T> out;
        const auto &r = probe->received();
        for (size_t i = from; i < r.size(); ++i)
            if (r[i].type == type && r[i].source == "KIV-CONTROL" && r[i].data.size() == sizeof(T)) {
                T v;
                memcpy(&v, r[i].data.data(), sizeof v);
                out.push_back(v);
            }
        return out;
    }
    template <class T, class Pred> bool wait_control(int type, size_t from, Pred pred)
    {
        return probe->wait_for([&](auto &) {
            for (const T &v : control_data<T>(type, from))
                if (pred(v))
                    return true;
            return false;
        });
    }
};

// ---- The control program's locks on the filter sampler ----

struct SamplerLock {
    const char *name;
    bool console_lock; // the console's filter window holds a bypass lock on the sampler too
};

void PrintTo(const SamplerLock &c, std::ostream *os) { *os << c.name; }

class ControlRestart : public Restarts, public ::testing::WithParamInterface<SamplerLock> {
protected:
    template <class Pred> bool wait_status(Pred pred, size_t from = 0)
    {
        return probe->wait_for([&](auto &) {
            const auto &r = probe->received();
            for (size_t i = r.size(); i-- > from;)
                if (r[i].type == MSG_FILTER_STATUS && r[i].source == "FILTER") {
                    NET_FILTER_Status s;
                    memcpy(&s, r[i].data.data(), std::min(sizeof s, r[i].data.size()));
                    return bool(pred(s));
                }
            return false;
        });
    }
};

// The operator bypasses through the control program (its lock 1 on the sampler); kill -9 of
// the control program, then a new one, which holds no bypass: it tells the sampler so, and
// the sampler leaves the bypass unless the console's own lock holds it.
TEST_P(ControlRestart, EndsTheSamplerLockOfTheKilledOne)
{
    const SamplerLock &c = GetParam();
    st.write_config("[FILTER]\nBlankTime = 0\n[Control;Contam]\nType = CONTAMINATION\n");
    program("kiv2.filter", "FILTER");
    Process *control = &start_control();
    BusProbe console("CLIENT");
    ASSERT_TRUE(console.connected());
    ASSERT_TRUE(console.send(MSG_CONTAMINATION_BYPASS, 1, nullptr));
    ASSERT_TRUE(wait_status([](auto &s) { return s.bypassed; }));
    if (c.console_lock) {
        ASSERT_TRUE(console.send(MSG_FILTER_BYPASS, 0, "FILTER"));
    }

    kill_hard(*control);
    size_t from = probe->received().size();
    start_control();
    EXPECT_TRUE(wait_control<NET_LOG_AVG_Bypass>(MSG_LOG_AVG_BYPASS, from,
                                                 [](auto &b) { return !b.bypassed; }));
    ASSERT_TRUE(wait_control<NET_IO_LockID>(MSG_FILTER_UNBYPASSMUTLI, from,
                                            [](auto &l) { return l.id == 1; }));
    EXPECT_TRUE(control_data<NET_IO_LockID>(MSG_FILTER_BYPASSMULTI, from).empty());
    if (c.console_lock) {
        // Three statuses after the release: the sampler has taken it, and its lock holds.
        ASSERT_TRUE(more(MSG_FILTER_STATUS, "FILTER", 3));
        ASSERT_TRUE(wait_status([](auto &s) { return s.bypassed; }));
        ASSERT_TRUE(console.send(MSG_FILTER_UNBYPASS, 0, "FILTER"));
    }
    EXPECT_TRUE(wait_status([](auto &s) { return !s.bypassed; }, from));
}

INSTANTIATE_TEST_SUITE_P(Locks, ControlRestart,
                         ::testing::Values(SamplerLock{"OnlyTheControlLock", false},
                                           SamplerLock{"WithTheConsolesLock", true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
