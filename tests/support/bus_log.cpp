// Monitor texts, registrations and the logging clock through a bus probe.
#include "bus_log.h"

#include <cstring>

namespace kiv2test {

// Works on what the probe has already recorded and does not pump, so a caller pumps or waits
// first. A message whose size differs from the struct is passed over in silence.
std::vector<MonitorText> monitor_texts(const BusProbe &probe, const std::string &source)
{
    std::vector<MonitorText> out;
    for (const BusMessage &m : probe.received()) {
        if (m.type != MSG_LOG_MONITOR || m.data.size() != sizeof(NET_LOG_MonitorMessage))
            continue;
        if (!source.empty() && m.source != source)
            continue;
        NET_LOG_MonitorMessage mm;
        memcpy(&mm, m.data.data(), sizeof mm);
        // The text comes off the bus and may fill the array; the forced terminator keeps the
        // string built from it on the next line inside msg.
        mm.msg[sizeof mm.msg - 1] = '\0';
        out.push_back({m.source, (mm.flags & 1) != 0, mm.msgtime, mm.msg});
    }
    return out;
}

std::vector<std::string> monitor_lines(const BusProbe &probe, const std::string &source)
{
    std::vector<std::string> out;
    for (const MonitorText &t : monitor_texts(probe, source))
        out.push_back(t.text);
    return out;
}

// Compares whole texts, from whatever source: "ready" does not count "ready now".
size_t count_monitor(const BusProbe &probe, const std::string &text)
{
    size_t n = 0;
    for (const MonitorText &t : monitor_texts(probe))
        n += t.text == text;
    return n;
}

bool wait_monitor(BusProbe &probe, const std::string &text, size_t count, double timeout)
{
    // The predicate reads the probe itself, which wait_for has pumped just before. Texts recorded
    // earlier count too, unless clear() dropped them.
    return probe.wait_for(
        [&](const std::vector<BusMessage> &) { return count_monitor(probe, text) >= count; },
        timeout);
}

// Runs through the whole list so that a later registration overwrites an earlier one; ii keeps its
// old content when the result is false.
bool registration(const BusProbe &probe, const std::string &source, NET_SERVER_InstrumentInfo &ii)
{
    bool found = false;
    for (const BusMessage &m : probe.received()) {
        if (m.type != MSG_SERVER_INSTRUMENTINFO || m.source != source ||
            m.data.size() != sizeof ii)
            continue;
        memcpy(&ii, m.data.data(), sizeof ii);
        found = true;
    }
    return found;
}

bool send_new_average(BusProbe &probe, double start_time)
{
    NET_LOG_NewAverage na = {};
    na.starttime = start_time;
    return probe.send(MSG_LOG_NEW_AVERAGE, 1, nullptr, na);
}

bool send_monitor_record(BusProbe &probe, double monitor_time)
{
    NET_LOG_MonitorSnapshot ms = {};
    ms.montime = monitor_time;
    return probe.send(MSG_LOG_MONITOR_RECORD, 1, nullptr, ms);
}

bool send_switch_files(BusProbe &probe, double switch_time)
{
    NET_LOG_SwitchFiles sw = {};
    // The cast drops the fraction: 1000.9 goes out as 1000.
    sw.switchtime = uint32_t(switch_time);
    return probe.send(MSG_LOG_SWITCHFILES, 1, nullptr, sw);
}

bool send_log_flush(BusProbe &probe)
{
    return probe.send(MSG_LOG_FLUSH, 1, nullptr);
}

} // namespace kiv2test
