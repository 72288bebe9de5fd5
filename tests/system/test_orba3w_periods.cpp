// kiv2.orba3w's reports land in the period in which they were read: a report read after an
// average boundary arrived goes into the new period, also when the client waited in its serial
// read for it while the boundary came. The probe plays the logging clock; at each boundary the
// photometer's flow and the air's absorption step, so that each period's average flow and its
// transmittance span hold only the period's own reports.
#include "test_orba3w.h"

#include <cstring>
#include <unistd.h>

using namespace kiv2test;

namespace {

// On a clock only twice as fast as the real one, so that the client's read timeout (2 s, here
// 1 s real) far outlasts the silence around a boundary. The client resumes a saved position on
// spot 1 instead of waiting for its saved status and a filter change.
class OrbaPeriods : public OrbaStation {
protected:
    double rate() const override { return 2.0; }

    // The position of a client that ran on spot 1 of the photometer's filter 1, normalised on
    // the clean spot (0.9 in every colour: 3600/4000, 2700/3000, 1800/2000). Sent under the
    // client's own name, the message server hands it to the client when it joins.
    void save_run_on_spot_1()
    {
        NET_ORBA3W_FilterStatus fs = {};
        fs.status = ST_RUN;
        fs.active_spot = 1;
        fs.pause_Qt = fs.Qt = 0;
        fs.real_time = -1; // no time of sending: no down time to judge
        fs.orba_filter_number = 1;
        memcpy(fs.serial_number, "SIM123", sizeof "SIM123");
        for (int c = 0; c < 3; c++)
            fs.In[c] = 0.9;
        ASSERT_TRUE(own->send(MSG_ORBA3W_FILTERSTATUS, 7, prefix.c_str(), fs));
        ASSERT_TRUE(own->sync());
    }
};

TEST_F(OrbaPeriods, AReportReadAfterABoundaryGoesIntoTheNewPeriod)
{
    const double T0 = 1.8e9;
    const double flow[] = {1, 2, 3, 4};       // slpm
    const double bap[] = {50, 100, 150, 200}; // Mm^-1
    watch_own();
    save_run_on_spot_1();
    instrument({"set flow 1", "set bap 50"});
    client();
    ASSERT_TRUE(wait_text("ORBA: Restored active spot to 1"));
    ASSERT_TRUE(probe->wait_for([&](auto &) {
        return count(MSG_ORBA3W_INSTANT) > 0 && last_instant().spot_index == 1;
    }));

    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("period " + std::to_string(i));
        ASSERT_TRUE(more_instants(2));
        // The photometer falls silent and the client waits in its read for the next report
        // (its pause between reads is far shorter than this, its read timeout far longer);
        // the boundary comes, then the first report of the next period's flow and absorption.
        dev->must("silence on");
        usleep(250000);
        ASSERT_TRUE(send_new_average(*probe, T0 + 600 * i));
        ASSERT_TRUE(probe->sync());
        dev->must("set flow " + std::to_string(flow[i + 1]));
        dev->must("set bap " + std::to_string(bap[i + 1]));
        dev->must("silence off");

        DataRecord a;
        DataFile f;
        ASSERT_TRUE(wait_record("a", T0 + 600 * i, a, f));
        ASSERT_TRUE(wait_count(MSG_ORBA3W_AVERAGE, size_t(i + 1)));
        NET_ORBA3W_Avg avg = from_client<NET_ORBA3W_Avg>(MSG_ORBA3W_AVERAGE).back();
        EXPECT_EQ(double(avg.start_time), T0 + 600 * i);
        EXPECT_DOUBLE_EQ(avg.Q, flow[i]);
        // The first period's span has no transmittance at its start (the resume).
        if (i == 0)
            continue;
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(avg.bap[c], bap[i] * 1e-6, bap[i] * 1e-8) << "colour " << c;
        for (const char *col : {"BaB", "BaG", "BaR"})
            EXPECT_NEAR(std::stod(f.value(a, col)), bap[i], bap[i] * 0.01) << col;
    }
}

} // namespace
