/* The ORBA photometer's driver. Commands end in "\r"; the instrument answers each with one
 * line, and after "show" it reports once per "period" seconds by itself until the next
 * command. It keeps its flow calibration ("cal", taken from "flow=" writes unless "cal_locked"
 * is 1), its spot ("spot=N") and the volume drawn through the spot since it was taken (the
 * client adds what it drew before a flow pause), and sets flag 0x0001
 * between "stop" and "go".
 *
 * A report: "03", flags, instrument time, filter number, spot (hexadecimal), flow (slpm),
 * volume of the spot (m^3), case and air temperature, then for each channel 0..9 its dark,
 * red, green and blue intensity as the hexadecimal bits of an IEEE single. The intensities
 * are the lists "dark", "red", "green", "blue" (ten numbers each); a loaded spot's are
 * dimmed by exp(-sum bap dV / A) over the volume steps dV of its reports, each at the "bap"
 * (Mm^-1) of its report, with A = 1.99e-05 m^2. Silent or with its line hung up, it takes no
 * readings: its first report after covers the time since its last. The answers to "sn" and
 * "fw" are the values of those names, whole. "jump" moves it to a spot by itself at the next
 * report; with "spot_silent" 1 a spot command moves it and silences it until the next
 * command; with "spot_lag" N it moves only after N more reports. Faults: "patch"
 * ("N=TEXT;N=TEXT") replaces report fields, "fields" sends only that many. */
#include "device.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

constexpr double SPOT_AREA = 1.99e-05;

struct Orba {
    bool showing = false;
    double next_report = 0;
    int spot = 0;
    int next_spot = -1; /* a commanded spot not yet taken, while "lag" reports still show the old */
    int lag = 0;
    unsigned etime = 0;
    double volume[10] = {};
    double depth[10] = {}; /* optical depth of the air drawn through each spot since its taking */
    double last = -1; /* time of the last report, for the volume */
};
Orba g_orba;

std::string text_value(const Device &d, const char *name)
{
    auto it = d.values.find(name);
    return it == d.values.end() ? "" : it->second.text;
}

double number_value(const Device &d, const char *name)
{
    return strtod(text_value(d, name).c_str(), nullptr);
}

void set_value(Device &d, const char *name, const std::string &text)
{
    SimValue v;
    v.text = text;
    d.values[name] = v;
}

std::vector<std::string> split(const std::string &s, char sep)
{
    std::vector<std::string> out;
    std::stringstream in(s);
    for (std::string part; std::getline(in, part, sep);)
        out.push_back(part);
    return out;
}

std::string hex_word(double v)
{
    float f = float(v);
    uint32_t bits;
    memcpy(&bits, &f, sizeof bits);
    char out[16];
    snprintf(out, sizeof out, "%08X", bits);
    return out;
}

void answer(Device &d, const std::string &line, double now)
{
    d.schedule(line + d.eol, now + 0.01);
}

/* A commanded spot is taken once no more reports are to show the old one. */
void take_spot_when_due(void)
{
    if (g_orba.next_spot < 0 || g_orba.lag > 0)
        return;
    g_orba.spot = g_orba.next_spot;
    g_orba.volume[g_orba.spot] = g_orba.depth[g_orba.spot] = 0; /* both count from the spot's taking */
    g_orba.next_spot = -1;
}

/* "flow=c0,c1,c2,c3": the new calibration, unless the instrument does not take it. */
void take_calibration(Device &d, const std::string &values)
{
    if (text_value(d, "cal_locked") == "1")
        return;
    std::string cal;
    for (const std::string &v : split(values, ',')) {
        char n[32];
        snprintf(n, sizeof n, "%g", strtod(v.c_str(), nullptr));
        cal += (cal.empty() ? "" : ",") + std::string(n);
    }
    set_value(d, "cal", cal);
}

void flag_change(Device &d, bool stop)
{
    unsigned flags = unsigned(strtoul(text_value(d, "flags").c_str(), nullptr, 16));
    flags = stop ? flags | 1u : flags & ~1u;
    char t[16];
    snprintf(t, sizeof t, "%X", flags);
    set_value(d, "flags", t);
}

void command(Device &d, const std::string &c, double now)
{
    g_orba.showing = false;
    if (c == "flow") {
        answer(d, "flow=" + text_value(d, "cal"), now);
    } else if (c.rfind("flow=", 0) == 0) {
        take_calibration(d, c.substr(5));
        answer(d, "flow set", now);
    } else if (c == "sn") {
        answer(d, text_value(d, "sn"), now);
    } else if (c == "fw") {
        answer(d, text_value(d, "fw"), now);
    } else if (c == "show") {
        g_orba.showing = true;
        g_orba.next_report = now + number_value(d, "period");
    } else if (c.rfind("spot=", 0) == 0) {
        int spot = atoi(c.c_str() + 5);
        if (spot >= 0 && spot <= 9) {
            g_orba.next_spot = spot;
            g_orba.lag = int(number_value(d, "spot_lag"));
            take_spot_when_due();
        }
        if (text_value(d, "spot_silent") == "1")
            return; /* it moves, and says nothing until the next command */
        answer(d, "spot=" + std::to_string(g_orba.spot), now);
        g_orba.showing = true;
        g_orba.next_report = now + number_value(d, "period");
    } else if (c == "stop" || c == "go") {
        flag_change(d, c == "stop");
        answer(d, c, now);
        g_orba.showing = true;
        g_orba.next_report = now + number_value(d, "period");
    } else {
        answer(d, "menu " + c, now);
    }
}

std::vector<std::string> report_fields(Device &d, double now)
{
    if (g_orba.lag > 0)
        --g_orba.lag;
    else
        take_spot_when_due();
    std::string jump = text_value(d, "jump");
    if (!jump.empty()) {
        g_orba.spot = atoi(jump.c_str());
        set_value(d, "jump", "");
    }
    int spot = g_orba.spot;
    if (g_orba.last >= 0 && spot >= 1 && spot <= 8) {
        double dV = number_value(d, "flow") / 60000.0 * (now - g_orba.last);
        g_orba.volume[spot] += dV;
        g_orba.depth[spot] += number_value(d, "bap") * 1e-6 * dV / SPOT_AREA;
    }
    g_orba.last = now;
    char head[256];
    snprintf(head, sizeof head, "03,%s,%X,%s,%X,%s,%.10f,%s,%s", text_value(d, "flags").c_str(),
             g_orba.etime++, text_value(d, "filter").c_str(), unsigned(spot),
             text_value(d, "flow").c_str(), spot >= 1 && spot <= 8 ? g_orba.volume[spot] : 0.0,
             text_value(d, "t_case").c_str(), text_value(d, "t_air").c_str());
    std::vector<std::string> fields = split(head, ',');
    std::vector<std::string> lists[4] = {split(text_value(d, "dark"), ','), split(text_value(d, "red"), ','),
                                         split(text_value(d, "green"), ','), split(text_value(d, "blue"), ',')};
    double dim = std::exp(-g_orba.depth[spot]);
    for (int s = 0; s < 10; s++)
        for (int c = 0; c < 4; c++) {
            double v = s < int(lists[c].size()) ? strtod(lists[c][s].c_str(), nullptr) : 0;
            if (c > 0 && s == spot && spot >= 1 && spot <= 8)
                v *= dim;
            fields.push_back(hex_word(v));
        }
    for (const std::string &p : split(text_value(d, "patch"), ';')) {
        size_t eq = p.find('=');
        size_t n = eq == std::string::npos ? 0 : strtoul(p.c_str(), nullptr, 10);
        if (eq != std::string::npos && n < fields.size())
            fields[n] = p.substr(eq + 1);
    }
    size_t count = size_t(number_value(d, "fields"));
    if (count < fields.size())
        fields.resize(count);
    return fields;
}

/* Silent, it takes no readings, so a test can change a value meanwhile and see it in the
 * first report after the silence. With its line hung up it takes none either, and no report
 * is due: the loop sleeps instead of waking at once for a report it cannot send. */
bool reporting(const Device &d)
{
    return g_orba.showing && !d.faults.silent && !d.pty.hung_up();
}

} // namespace

void sim_orba3w_input(Device &d, double now)
{
    for (std::string c; sim_next_cr_command(d.input, c);)
        command(d, c, now);
}

void sim_orba3w_tick(Device &d, double now)
{
    if (!reporting(d) || now < g_orba.next_report)
        return;
    std::string line;
    for (const std::string &f : report_fields(d, now))
        line += (line.empty() ? "" : ",") + f;
    d.schedule(line + d.eol, now);
    double period = std::max(0.001, number_value(d, "period"));
    while (g_orba.next_report <= now)
        g_orba.next_report += period;
}

double sim_orba3w_next_due(const Device &d)
{
    return reporting(d) ? g_orba.next_report : 1e300;
}
