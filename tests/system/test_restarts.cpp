// A program that starts again finds the station as it was. A control program killed and
// started again ends the filter sampler's bypass lock that the killed one held, while a lock
// that the console holds on the sampler itself stays; a datalogger killed and started again
// gets the control builtins' outputs back with its first start of comms; any owner of
// outputs that asks for channel states at its start gets the outputs of its kind again.
// Real programs on the real servers; the probes stand in for the console and an owner of
// outputs.
#include "test_dio.h"

#include "net_ds/cutpoints.h"
#include "net_ds/filter.h"
#include "net_ds/humidograph.h"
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

// ---- The builtins' outputs ----

// The contamination, cut-point and humidograph entries on the datalogger's outputs 0 to 2:
// not bypassed (on), coarse (off), range high (on).
const char BUILTINS[] = "[Control;Contam]\nType = CONTAMINATION\n"
                        "[Control;Cut]\nType = CUTPOINTS\nCutpoint;0 = COARSE\n"
                        "[Control;Humid]\nType = HUMIDOGRAPH\nStartupTime = 1:00:00\n"
                        "Setpoint;Init = 40;60;50;H\n";

// The word that the builtins' statuses say, outputs 0 to 2 as the entries above name them.
uint32_t word_of_statuses(const NET_LOG_AVG_Bypass &b, const NET_CUTPOINTS_Status &c,
                          const NET_HUMIDOGRAPH_Status &h)
{
    return (b.bypassed ? 0u : 1u) | (c.cp_cur.val != 0 ? 2u : 0u) | (h.sp_cur.range == 1 ? 4u : 0u);
}

// The datalogger starts at InitDO 02, each output the opposite of the builtins' word 05. Killed
// and started again at InitDO, it has the builtins' answers to its request long before its
// first start of comms (2 s after its start), and takes them between two passes: the word
// goes out by the second pass, after at most three "RST" (the two of the start of comms and
// the first pass's poll).
TEST_F(Restarts, DataloggerGetsTheBuiltinsOutputsBack)
{
    device("cr1000.sim", {}, "cr1000");
    st.write_config("[LOG1]\nPort = " + dev->port("9600,8,N,1") + "\nInitDO = 02\n" +
                    "[LOG1;DIO;AnalyzerBypass]\nchan = 0\n[LOG1;DIO;AnalyzerImpactor]\nchan = 1\n"
                    "[LOG1;DIO;PumpRange]\nchan = 2\n" + BUILTINS);
    Process *logger = &program("kiv2.cr1000", "LOG1");
    ASSERT_TRUE(wait_until([&] { return dev->received().find("SDO,00000002\r") != std::string::npos; }));
    start_control();
    ASSERT_TRUE(probe->wait_for([&](auto &) {
        return dev->received().find("SDO,00000005\r") != std::string::npos;
    }));
    auto b = control_data<NET_LOG_AVG_Bypass>(MSG_LOG_AVG_BYPASS);
    auto c = control_data<NET_CUTPOINTS_Status>(MSG_CUTPOINTS_STATUS);
    auto h = control_data<NET_HUMIDOGRAPH_Status>(MSG_HUMIDOGRAPH_STATUS);
    ASSERT_FALSE(b.empty() || c.empty() || h.empty());
    EXPECT_EQ(word_of_statuses(b.back(), c.back(), h.back()), 5u);

    kill_hard(*logger);
    dev->must("clear");
    program("kiv2.cr1000", "LOG1");
    ASSERT_TRUE(wait_until([&] { return dev->received().find("SDO,00000005\r") != std::string::npos; }));
    std::string before = dev->received();
    before.resize(before.find("SDO,00000005\r"));
    EXPECT_LE(occurrences(before, "RST\r"), 3u) << dev->received();
}

// Any owner's request at its start: the outputs of its kind that the builtins drove, as their
// statuses show them, and nothing they never drove. The humidograph's scanning request, sent
// after it, marks the end of the answer.
struct Request {
    const char *name;
    const char *entries;
    int type;
    std::vector<std::pair<std::string, double>> analog;
    std::vector<std::pair<std::string, uint32_t>> digital;
};

void PrintTo(const Request &r, std::ostream *os) { *os << r.name; }

class OwnerRequest : public Restarts, public ::testing::WithParamInterface<Request> {};

TEST_P(OwnerRequest, DrivesTheOutputsOfItsKindAgain)
{
    const Request &r = GetParam();
    st.write_config(r.entries);
    start_control();
    ASSERT_TRUE(probe->wait_type(MSG_HUMIDOGRAPH_SCANNING, "KIV-CONTROL"));
    BusProbe owner("AO1");
    ASSERT_TRUE(owner.connected());
    size_t from = probe->received().size();
    ASSERT_TRUE(owner.send(r.type, 1, nullptr));
    NET_HUMIDOGRAPH_Scanning on = {TRUE};
    ASSERT_TRUE(owner.send(MSG_HUMIDOGRAPH_SET_SCANNING, 1, nullptr, on));
    ASSERT_TRUE(probe->wait_for([&](auto &) {
        return !control_data<NET_HUMIDOGRAPH_Scanning>(MSG_HUMIDOGRAPH_SCANNING, from).empty();
    }));
    std::vector<std::pair<std::string, double>> analog;
    for (const NET_IO_Real &s : control_data<NET_IO_Real>(MSG_IO_SET_REAL, from))
        analog.emplace_back(s.name, double(s.val));
    std::vector<std::pair<std::string, uint32_t>> digital;
    for (const NET_IO_DigitalOut &d : control_data<NET_IO_DigitalOut>(MSG_IO_SET_DIGITAL, from))
        digital.emplace_back(d.info[0].name, d.val);
    EXPECT_EQ(analog, r.analog);
    EXPECT_EQ(digital, r.digital);
}

const char PARTIAL[] = "[Control;Contam]\nType = CONTAMINATION\n"
                       "[Control;Cut]\nType = CUTPOINTS\n"
                       "[Control;Humid]\nType = HUMIDOGRAPH\nStartupTime = 1:00:00\n"
                       "Setpoint;Init = 40\n";

INSTANTIATE_TEST_SUITE_P(
    Kinds, OwnerRequest,
    ::testing::Values(
        Request{"AnalogSetpoints", BUILTINS, MSG_IO_RESEND_REAL,
                {{"HumidographA", 40}, {"HumidographB", 60}, {"HumidographPump", 7.0}}, {}},
        Request{"DigitalOutputs", BUILTINS, MSG_IO_RESEND_DIGITAL, {},
                {{"AnalyzerBypass", 0xFFFFFFFFu}, {"AnalyzerImpactor", 0}, {"PumpRange", 0xFFFFFFFFu}}},
        Request{"OnlyAnalogOutputsDriven", PARTIAL, MSG_IO_RESEND_REAL, {{"HumidographA", 40}}, {}},
        Request{"OnlyDigitalOutputsDriven", PARTIAL, MSG_IO_RESEND_DIGITAL, {},
                {{"AnalyzerBypass", 0xFFFFFFFFu}}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
