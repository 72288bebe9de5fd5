/* The driver table, and the "rules" driver: reply rules matched against the input (the
 * earliest match first, rules in profile order on a tie) and streams sent on their period. */
#include "device.h"

/* Drivers with bespoke input logic, each in its own file. */
void sim_cpc_3010_input(Device &d, double now);
void sim_cpc_3781_input(Device &d, double now);
void sim_cpc_3781_tick(Device &d, double now);
void sim_umac_input(Device &d, double now);
void sim_lovepid_input(Device &d, double now);
void sim_orba3w_input(Device &d, double now);
void sim_orba3w_tick(Device &d, double now);
double sim_orba3w_next_due(const Device &d);
void sim_ccn_input(Device &d, double now);
void sim_grimm_input(Device &d, double now);
void sim_grimm_tick(Device &d, double now);
double sim_grimm_next_due(const Device &d);
void sim_caps_input(Device &d, double now);
void sim_caps_tick(Device &d, double now);
double sim_caps_next_due(const Device &d);
void sim_flask_input(Device &d, double now);
void sim_flask_tick(Device &d, double now);
double sim_flask_next_due(const Device &d);

namespace {

/* Where rule `r` matches in `input`: the end of the match, npos when it does not. */
size_t match_end(const Rule &r, const std::string &input, std::vector<std::string> &captures)
{
    captures.clear();
    if (!r.is_regex) {
        size_t at = input.find(r.literal);
        return at == std::string::npos ? at : at + r.literal.size();
    }
    std::smatch m;
    if (!std::regex_search(input, m, r.re))
        return std::string::npos;
    for (const auto &sub : m)
        captures.push_back(sub.str());
    return (size_t)(m.position(0) + m.length(0));
}

void rules_input(Device &d, double now)
{
    for (;;) {
        const Rule *best = nullptr;
        size_t best_end = std::string::npos;
        std::vector<std::string> captures, best_captures;
        for (const Rule &r : d.rules) {
            size_t end = match_end(r, d.input, captures);
            if (end != std::string::npos && (!best || end < best_end)) {
                best = &r;
                best_end = end;
                best_captures = captures;
            }
        }
        if (!best || best_end == 0)
            return; /* a match must consume input, or it would match for ever */
        d.input.erase(0, best_end);
        d.emit(best->reply, &best_captures,
               now + (best->delay >= 0 ? best->delay : d.reply_delay));
    }
}

void rules_tick(Device &d, double now)
{
    for (Stream &s : d.streams) {
        if (now < s.next)
            continue;
        if (!d.pty.hung_up())
            d.emit(s.emission, nullptr, now);
        while (s.next <= now)
            s.next += s.period;
    }
}

const SimDriver g_drivers[] = {
    {"rules", rules_input, rules_tick},
    {"cpc_3010", sim_cpc_3010_input, rules_tick},
    {"cpc_3781", sim_cpc_3781_input, sim_cpc_3781_tick},
    {"umac", sim_umac_input, rules_tick},
    {"lovepid", sim_lovepid_input, rules_tick},
    {"orba3w", sim_orba3w_input, sim_orba3w_tick, sim_orba3w_next_due},
    {"ccn", sim_ccn_input, rules_tick},
    {"grimm", sim_grimm_input, sim_grimm_tick, sim_grimm_next_due},
    {"caps", sim_caps_input, sim_caps_tick, sim_caps_next_due},
    {"flask", sim_flask_input, sim_flask_tick, sim_flask_next_due},
};

} // namespace

const SimDriver *sim_find_driver(const std::string &name)
{
    for (const SimDriver &d : g_drivers)
        if (name == d.name)
            return &d;
    return nullptr;
}
