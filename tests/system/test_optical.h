// The station of the optical counters' and extinction monitor's system tests: both servers, a
// simulated instrument on its profile, its client under one prefix, and a bus probe that
// records what the client sends and plays the logging clock and the console.
#ifndef KIV2_TEST_OPTICAL_H
#define KIV2_TEST_OPTICAL_H

#include "client_station.h"

#include <string>

namespace kiv2test {

class OpticalStation : public ClientStation {
protected:
    OpticalStation() { prefix = "OPC"; }

    // Starts kiv2.<program> as `prefix` with its port and `keys` in its section.
    Process &client(const std::string &program, const std::string &keys = "")
    {
        return start_client("kiv2." + program, keys);
    }
};

} // namespace kiv2test

#endif
