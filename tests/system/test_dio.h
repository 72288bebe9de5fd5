// The station of the digital-channel programs' system tests (the datalogger, the outlet switch
// and the filter sampler): both servers, a bus probe that records what the programs send and
// stands in for the console and the control program, simulated devices, and helpers that read
// the programs' messages and data files.
#ifndef KIV2_TEST_DIO_H
#define KIV2_TEST_DIO_H

#include "client_station.h"

#include <string>
#include <vector>

namespace kiv2test {

class DioStation : public ClientStation {
protected:
    void SetUp() override { start_station(); }

    // The data of every message of `type` from `source`, in the order they came.
    template <class T> std::vector<T> from(int type, const std::string &source) const
    {
        return messages_from<T>(*probe, type, source);
    }
    // Waits until `pred` holds on the last message of `type` from `source`.
    template <class T, class Pred>
    bool wait_last(int type, const std::string &source, Pred pred, double timeout = 20.0)
    {
        return probe->wait_for([&](auto &) {
            auto v = from<T>(type, source);
            return !v.empty() && pred(v.back());
        }, timeout);
    }
    // Waits for `n` more messages of `type` from `source` than there are now.
    bool more(int type, const std::string &source, size_t n = 1, double timeout = 20.0)
    {
        size_t have = probe->count(type, source);
        return probe->wait_for([&](auto &) { return probe->count(type, source) >= have + n; },
                               timeout);
    }
    // The records of `letter` in the data files of `name` once `pred` holds on them.
    template <class Pred>
    bool wait_records(const std::string &name, const std::string &letter, Pred pred,
                      DataFile &file, double timeout = 20.0)
    {
        return wait_until([&] {
            send_log_flush(*probe);
            file = read_data_dir(st.datadir(), name + "_");
            return pred(file.of(letter));
        }, timeout, 0.2);
    }
};

} // namespace kiv2test

#endif
