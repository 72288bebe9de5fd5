// The station of the small clients' system tests (hygrometer, UPS, aethalometer, analog-input
// parser): both servers, the instrument played by kiv2.sim on its profile in sim/profiles, one
// client, and a bus probe that records what the client sends and plays the logging clock.
#ifndef KIV2_TEST_SMALL_CLIENTS_H
#define KIV2_TEST_SMALL_CLIENTS_H

#include "client_station.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kiv2test {

class SmallClientStation : public ClientStation {
protected:
    // The instrument on sim/profiles/<profile>.sim, at station path "dev/<profile>"; `commands`
    // are applied before the client starts.
    void device(const std::string &profile, const std::vector<std::string> &commands = {})
    {
        ClientStation::device(profile + ".sim", commands, profile);
    }
    // kiv2.<program> under its name in capitals, its subtree "Port" and `keys`. `ready` waits for the end of
    // its start-up.
    Process &client(const std::string &program, const std::string &keys = "", bool ready = true)
    {
        prefix = program;
        std::transform(prefix.begin(), prefix.end(), prefix.begin(), ::toupper);
        return start_client("kiv2." + program, keys, ready);
    }

    // Every record of `letter`, once there are at least `n`.
    bool wait_records(const std::string &letter, size_t n, DataFile &file)
    {
        return wait_until([&] {
            file = read_data_dir(st.datadir());
            return file.of(letter).size() >= n;
        });
    }
};

} // namespace kiv2test

#endif
