/* The flask package's driver: a menu machine with twelve flasks. Commands end in "\r"; each
 * menu answers with its prompt after a line end ("\n\rAS>"), so a prompt is the last thing
 * the device sent. "Q" returns to the main menu from anywhere; an empty command in a menu
 * prints its prompt again, in an entry it is the answer.
 *
 *   main "AS>" ("AS/AUTO>" with "auto" 1): T test, H history, F fix memory, M manual, S setup
 *   TEST>: S runs the system test (its lines over "test_time" seconds, the last one
 *          "system test {systest}")
 *   HISTORY>: N prints the serial-number line "Serial Number {sernum}"
 *   FIX MEMORY>: F asks "(Y/N):"; Y mends the memory
 *   MANUAL>: S asks "Sample (1-12):", then "Start sample K now (Y/N):"; Y plays the fill
 *   SETUP>: S opens "SETUP PLAN>", where A asks "Sample (1-12):", "Altitude:", "Latitude:",
 *          "Longitude:" and "Year:" and logs the entry ("plan entry A, K, ...")
 *
 * While "memory" is "bad" it prints "limits checksum error" every second. A fill sends the
 * lines of "script" ('|' between lines, each a template that may name the flask number {n}
 * and every value) one per "step" seconds. The plan menu and its entries show their prompts
 * "plan_delay" seconds after the command (a package slow to write its plan memory). */
#include "device.h"
#include "sim_log.h"

#include <cstdlib>
#include <sstream>

namespace {

/* The plan menu and its entries come last (see go()). */
enum class Menu {
    Main, Test, History, Fix, FixConfirm, Manual, ManualSample, ManualConfirm,
    Setup, Plan, PlanSample, PlanAltitude, PlanLatitude, PlanLongitude, PlanYear
};

struct Package {
    Menu menu = Menu::Main;
    int sample = 0;                     /* the flask of the manual start or plan entry */
    std::vector<std::string> entry;     /* the plan entry's answers so far */
    double next_error = 0;              /* next "limits checksum error" */
};
Package g_pkg;

std::string value(const Device &d, const char *name)
{
    auto it = d.values.find(name);
    return it == d.values.end() ? "" : it->second.text;
}

double number(const Device &d, const char *name, double dflt)
{
    std::string v = value(d, name);
    return v.empty() ? dflt : strtod(v.c_str(), nullptr);
}

std::string prompt_of(const Device &d, Menu m)
{
    switch (m) {
    case Menu::Main: return value(d, "auto") == "1" ? "AS/AUTO>" : "AS>";
    case Menu::Test: return "TEST>";
    case Menu::History: return "HISTORY>";
    case Menu::Fix: return "FIX MEMORY>";
    case Menu::FixConfirm: return "Erase and rebuild the memory (Y/N):";
    case Menu::Manual: return "MANUAL>";
    case Menu::ManualSample: case Menu::PlanSample: return "Sample (1-12):";
    case Menu::ManualConfirm: return "Start sample " + std::to_string(g_pkg.sample) + " now (Y/N):";
    case Menu::Setup: return "SETUP>";
    case Menu::Plan: return "SETUP PLAN>";
    case Menu::PlanAltitude: return "Altitude (m):";
    case Menu::PlanLatitude: return "Latitude:";
    case Menu::PlanLongitude: return "Longitude:";
    case Menu::PlanYear: return "Year:";
    }
    return "?";
}

void say(Device &d, const std::string &text, double due)
{
    d.schedule(text, due);
}

void go(Device &d, Menu m, double now, const std::string &before = "")
{
    g_pkg.menu = m;
    bool plan = m >= Menu::Plan;
    say(d, before + "\n\r" + prompt_of(d, m), now + (plan ? number(d, "plan_delay", 0) : 0) + 0.01);
}

/* The fill's status lines, one per step. */
void play_fill(Device &d, int flask, double now)
{
    SimValue n;
    n.text = std::to_string(flask);
    d.values["n"] = n;
    std::stringstream script(value(d, "script"));
    double step = number(d, "step", 1.0), due = now + 0.05;
    for (std::string line; std::getline(script, line, '|'); due += step) {
        Template t;
        std::string error;
        if (!t.parse(line, d.values, error)) {
            sim_log_event("fill script line \"%s\": %s", line.c_str(), error.c_str());
            continue;
        }
        RenderContext ctx{d.values, d.rng, nullptr, d.faults.bad_checksums};
        say(d, t.render(ctx) + d.eol, due);
    }
}

void system_test(Device &d, double now)
{
    double t = number(d, "test_time", 1.0);
    say(d, "\n\rSystem test: valves" + d.eol, now + 0.01);
    say(d, "System test: pressure sensor" + d.eol, now + t / 2);
    say(d, "system test " + value(d, "systest") + d.eol + "\n\r" + prompt_of(d, Menu::Test),
        now + t);
}

/* An answer 1 to 12, or 0. */
int flask_number(const std::string &c)
{
    char *end = nullptr;
    long k = strtol(c.c_str(), &end, 10);
    return end != c.c_str() && *end == '\0' && k >= 1 && k <= 12 ? int(k) : 0;
}

void plan_answer(Device &d, const std::string &c, double now)
{
    g_pkg.entry.push_back(c);
    Menu next = g_pkg.menu == Menu::PlanAltitude    ? Menu::PlanLatitude
                : g_pkg.menu == Menu::PlanLatitude  ? Menu::PlanLongitude
                : g_pkg.menu == Menu::PlanLongitude ? Menu::PlanYear
                                                    : Menu::Plan;
    if (next == Menu::Plan)
        sim_log_event("plan entry A, %d, \"%s\", \"%s\", \"%s\", \"%s\"", g_pkg.sample,
                      g_pkg.entry[0].c_str(), g_pkg.entry[1].c_str(), g_pkg.entry[2].c_str(),
                      g_pkg.entry[3].c_str());
    go(d, next, now);
}

void command(Device &d, const std::string &c, double now)
{
    Menu m = g_pkg.menu;
    if (c == "Q")
        return go(d, Menu::Main, now);
    switch (m) {
    case Menu::Main:
        if (c == "T") return go(d, Menu::Test, now);
        if (c == "H") return go(d, Menu::History, now);
        if (c == "F") return go(d, Menu::Fix, now);
        if (c == "M") return go(d, Menu::Manual, now);
        if (c == "S") return go(d, Menu::Setup, now);
        break;
    case Menu::Test:
        if (c == "S") return system_test(d, now);
        break;
    case Menu::History:
        if (c == "N")
            return go(d, m, now, "\n\r   Serial Number " + value(d, "sernum") + "   " + d.eol +
                                     "Samples taken: 12" + d.eol);
        break;
    case Menu::Fix:
        if (c == "F") return go(d, Menu::FixConfirm, now);
        break;
    case Menu::FixConfirm:
        if (c == "Y") {
            SimValue ok;
            ok.text = "ok";
            d.values["memory"] = ok;
            sim_log_event("memory fixed");
            return go(d, Menu::Fix, now, "\n\rMemory rebuilt" + d.eol);
        }
        return go(d, Menu::Fix, now);
    case Menu::Manual:
        if (c == "S") return go(d, Menu::ManualSample, now);
        break;
    case Menu::ManualSample:
        g_pkg.sample = flask_number(c);
        return go(d, g_pkg.sample ? Menu::ManualConfirm : Menu::Manual, now);
    case Menu::ManualConfirm:
        if (c == "Y") {
            g_pkg.menu = Menu::Main;
            return play_fill(d, g_pkg.sample, now);
        }
        return go(d, Menu::Manual, now);
    case Menu::Setup:
        if (c == "S") return go(d, Menu::Plan, now);
        break;
    case Menu::Plan:
        if (c == "A") return go(d, Menu::PlanSample, now);
        break;
    case Menu::PlanSample:
        g_pkg.sample = flask_number(c);
        g_pkg.entry.clear();
        return go(d, g_pkg.sample ? Menu::PlanAltitude : Menu::Plan, now);
    case Menu::PlanAltitude: case Menu::PlanLatitude: case Menu::PlanLongitude:
    case Menu::PlanYear:
        return plan_answer(d, c, now);
    }
    go(d, m, now); /* not a command of this menu: the prompt again */
}

} // namespace

void sim_flask_input(Device &d, double now)
{
    for (std::string c; sim_next_cr_command(d.input, c);)
        command(d, c, now);
}

void sim_flask_tick(Device &d, double now)
{
    if (value(d, "memory") != "bad" || now < g_pkg.next_error)
        return;
    if (!d.pty.hung_up())
        say(d, "limits checksum error" + d.eol, now);
    g_pkg.next_error = now + 1.0;
}

double sim_flask_next_due(const Device &d)
{
    return value(d, "memory") == "bad" ? g_pkg.next_error : 1e300;
}
