// kiv2.ccn and bad input: garbled counter lines, a model program that answers without a
// number, with a line too long or with much on its standard error, an invalid TDMAPort; and
// the stand-in model program on its own.
#include "test_ccn.h"

#include <cstdio>
#include <sys/stat.h>

using namespace kiv2test;

namespace {

using CcnFaults = CcnStation;

// Garbled lines are bad reports; the eleventh ends comms, which come back with good lines.
TEST_F(CcnFaults, GarbledLinesEndCommsUntilTheCounterIsHeardAgain)
{
    start_station(10.0);
    counter();
    client();
    ASSERT_TRUE(wait_status({1, 0}));
    dev->must("garbage on");
    ASSERT_TRUE(wait_text("CCN: Excessive bad reports"));
    ASSERT_TRUE(probe->wait_for([&](auto &) { return statuses().back() == CcnStatus{0, 0}; }));
    dev->must("garbage off");
    ASSERT_TRUE(probe->wait_for([&](auto &) { return statuses().back() == CcnStatus{1, 0}; }, 30));
}

// A model that writes much on its standard error and answers first without a number, then
// with a line longer than the answer buffer, then well: every answer ends the wait.
TEST_F(CcnFaults, BadModelAnswers)
{
    start_station();
    std::string dir = st.path("fakebin");
    mkdir(dir.c_str(), 0755);
    std::string model = dir + "/kiv2.dmtmodel";
    write_file(model, "#!/bin/sh\n"
                      "read settings\n"
                      "echo \"$settings\" > \"$0.settings\"\n"
                      "n=0\n"
                      "while read request; do\n"
                      "  echo \"$request\" >> \"$0.requests\"\n"
                      "  n=$((n + 1))\n"
                      "  head -c 100000 /dev/zero | tr '\\0' e >&2\n"
                      "  case $n in\n"
                      "  1) echo 'no number here' ;;\n"
                      "  2) echo \"2.5$(printf '%0100d' 0)\" ;;\n"
                      "  *) echo 3.25 ;;\n"
                      "  esac\n"
                      "done\n");
    chmod(model.c_str(), 0755);
    st.set_env("PATH", dir + ":" + KIV2_BIN_DIR + ":/usr/bin:/bin");
    counter();
    client();
    ASSERT_TRUE(more_instants(2));
    const double T0 = 1.8e9;
    const char *expected[] = {"99.999", "02.500", "03.250"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(send_new_average(*probe, T0 + 60 * i));
        ASSERT_TRUE(wait_count(MSG_CCN_DMTMODELRESULTS, size_t(i + 1)));
        DataRecord a;
        DataFile f;
        ASSERT_TRUE(wait_record("a", T0 + 60 * i, a, f));
        EXPECT_EQ(f.value(a, "Uc"), expected[i]);
        ASSERT_TRUE(more_instants(3)); // lines of the next period taken
    }
    EXPECT_TRUE(texts().empty()) << texts().front();
    // What the model was told: its settings file, then one request per average.
    EXPECT_EQ(read_file(model + ".settings"), st.path("etc/dmtmodel_default.inp") + "\n");
    const std::string request = "9.166667E-06, 1.000000E+01, 1.000000E+05, 2.981500E+02, "
                                "2.931500E+02, 3.031500E+02, 'nul'\n";
    EXPECT_EQ(read_file(model + ".requests"), request + request + request);
}

// A TDMAPort that is no port string: said on stderr; the client runs without the link.
TEST_F(CcnFaults, AnInvalidTdmaPort)
{
    start_station();
    counter();
    Process &p = client("TDMAPort = /dev/ttyS1:9601\n");
    ASSERT_TRUE(wait_status({1, 0}));
    ASSERT_TRUE(more_instants(2));
    EXPECT_NE(p.err_text().find("CCN: TDMAPort \"/dev/ttyS1:9601\" is no port string"), std::string::npos)
        << p.err_text();
}

// The stand-in model program: settings from the file on its first line, one answer per
// request, a line without a number for a request it cannot read, nothing on stderr, exit 0
// at the end of its input.
TEST(DmtModel, AnswersEachRequest)
{
    Station st;
    std::string settings = st.path("model.inp");
    write_file(settings, "# test settings\nSlope = 0.2\nOffset = 0.1\nUnknown = 5\n");
    const std::string request =
        "9.166667E-06, 1.000000E+01, 1.000000E+05, 2.981500E+02, 2.931500E+02, 3.031500E+02, 'nul'";
    struct Case {
        std::string first_line;
        std::string out;
    } cases[] = {
        {settings, "2.1000\nunreadable request\nunreadable request\n"},
        {st.path("missing.inp"), "1.0000\nunreadable request\nunreadable request\n"},
    };
    for (const Case &c : cases) {
        std::string in = st.path("in.txt"), out = st.path("out.txt"), err = st.path("err.txt");
        write_file(in, c.first_line + "\n" + request + "\n1, 2, 3\n" + request + ", extra\n");
        std::string cmd = bin_path("kiv2.dmtmodel") + " <" + in + " >" + out + " 2>" + err;
        EXPECT_EQ(system(cmd.c_str()), 0);
        EXPECT_EQ(read_file(out), c.out) << c.first_line;
        EXPECT_EQ(read_file(err), "");
    }
}

} // namespace
