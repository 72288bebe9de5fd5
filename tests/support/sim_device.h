// Simulated devices and the serial server for whole-program tests: a kiv2.sim started in a
// station with its device behind a link path, its control socket and its byte log.
#ifndef KIV2_TEST_SIM_DEVICE_H
#define KIV2_TEST_SIM_DEVICE_H

#include "harness.h"

#include "serialcom.h"

#include <string>
#include <vector>

namespace kiv2test {

// Connects a link to a port string and applies its line settings; FALSE when any step fails.
bool open_serial(SERIALCOM_link &link, const std::string &port);
// One SERIALCOM_read_until_string: the segment, or "(failed)" for a result of 0 or less.
std::string read_segment(SERIALCOM_link &link, const char *term, double timeout = 5.0,
                         double burst = 2.0, int size = 256);

// Starts kiv2.seriald in the station and waits until it listens.
Process &start_seriald(Station &st);

class SimDevice {
public:
    // Starts kiv2.sim on `profile` (a path) and waits until its device is ready. The device
    // appears at station path "dev/<name>"; `options` go before the simulator's own.
    SimDevice(Station &st, const std::string &name, const std::string &profile,
              const std::vector<std::string> &options = {});
    // Writes a profile into the station and gives its path.
    static std::string write_profile(Station &st, const std::string &name, const std::string &text);

    // The device's path, and a port string with settings ("/.../dev/x:9600,8,N,1").
    const std::string &path() const { return link_; }
    std::string port(const std::string &settings) const { return link_ + ":" + settings; }
    // Sends a control command; gives the answer line ("ok ..." or "error ...").
    std::string command(const std::string &command) const;
    // Sends a command that must succeed (a failure fails the test).
    void must(const std::string &command) const;
    // One "key=value" field of the status answer.
    std::string status(const std::string &key) const;
    int hangups() const;
    // Everything the device received since the last "clear", bytes as they came.
    std::string received() const;
    std::string log() const;
    const std::string &log_path() const { return log_; }
    Process &process() { return *process_; }

private:
    std::string link_, control_, log_;
    Process *process_;
};

} // namespace kiv2test

#endif
