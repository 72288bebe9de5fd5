// kiv2.orba3w's hourly check of the report rate, on a clock 120 times faster than real time:
// an instrument whose clock runs fast (a report every 0.5 s) gives about 7200 reports an
// hour, and the client warns. (A slow one would leave gaps near the read timeout, which this
// clock makes a few milliseconds long.)
#include "test_orba3w.h"

#include <regex>

using namespace kiv2test;

namespace {

class OrbaClock : public OrbaStation {
protected:
    double rate() const override { return 120.0; }
};

TEST_F(OrbaClock, AFastInstrumentClockIsReported)
{
    instrument({"set period 0.5"});
    client();
    ASSERT_TRUE(wait_text("ORBA: ORBA serial number SIM123 with firmware 1.0 started comms"));
    std::regex warning("ORBA: Probable instrument clock error, expected 3600 records but got ([0-9]+)");
    std::smatch m;
    std::string text;
    ASSERT_TRUE(probe->wait_for([&](auto &) {
        for (const std::string &t : texts())
            if (std::regex_match(t, m, warning)) {
                text = t;
                return true;
            }
        return false;
    }, 120.0)) << "texts: " << texts().size();
    std::regex_match(text, m, warning);
    int n = std::stoi(m[1]);
    EXPECT_GT(n, 3960);
    for (const MonitorText &t : monitor_texts(*probe, "ORBA"))
        if (t.text == text) {
            EXPECT_TRUE(t.error);
        }
}

} // namespace
