/* Profile directives and control commands, one table row each. */
#include "commands.h"

#include "escape.h"
#include "sim_log.h"

#include "serialcom.h"
#include "util.h"

#include <cmath>
#include <cstdlib>
#include <fstream>

namespace {

using Args = std::vector<Token>;

// Accepts an unquoted word that strtod() reads to its end, so "12x", "inf" and a quoted "5" are
// refused. v is written even then: "12x" leaves 12 in it.
bool number_of(const Token &t, double &v)
{
    char *end = nullptr;
    v = strtod(t.text.c_str(), &end);
    return t.kind == Token::Word && !t.text.empty() && *end == '\0' && std::isfinite(v);
}

// Always false, so a command can store its reason and return in one statement.
bool error(std::string &reply, const std::string &why)
{
    reply = why;
    return false;
}

bool on_off(const Args &a, bool &flag, std::string &reply)
{
    // The flag is written only after this check, so a malformed command leaves it as it was.
    if (a.size() != 1 || (a[0].text != "on" && a[0].text != "off"))
        return error(reply, "expected on or off");
    flag = a[0].text == "on";
    return true;
}

/* (line|send) TEMPLATE... [WORD SECONDS]: the emission and the optional trailing option. */
bool parse_emission(Device &d, const Args &a, size_t from, Emission &e, const char *option,
                    double &option_value, std::string &reply)
{
    if (from >= a.size() || (a[from].text != "line" && a[from].text != "send"))
        return error(reply, "expected line or send");
    e.eol = a[from].text == "line";
    size_t i = from + 1;
    // Quoted texts are taken as templates until the first token of another kind, which must then
    // begin the option.
    for (; i < a.size() && a[i].kind == Token::Text; ++i) {
        Template t;
        if (!t.parse(a[i].text, d.values, reply))
            return false;
        e.parts.push_back(t);
    }
    if (e.parts.empty())
        return error(reply, "expected at least one quoted template");
    // Without the option, option_value keeps what the caller put in it, which is how each command
    // sets its own default.
    if (i == a.size())
        return true;
    // Exactly two tokens may be left. For the arguments "Q" line "A" delay 0.5 the loop stops at
    // index 3, and 3 + 2 equals the 5 tokens there are.
    if (i + 2 != a.size() || a[i].text != option || !number_of(a[i + 1], option_value) ||
        option_value < 0)
        return error(reply, std::string("unexpected text after the templates (only ") + option +
                                " SECONDS)");
    return true;
}

bool cmd_eol(Device &d, const Args &a, std::string &reply)
{
    if (a.size() != 1 || a[0].kind != Token::Text)
        return error(reply, "expected a quoted line end");
    d.eol = a[0].text;
    return true;
}

bool cmd_seed(Device &d, const Args &a, std::string &reply)
{
    double v;
    if (a.size() != 1 || !number_of(a[0], v))
        return error(reply, "expected a number");
    d.rng.seed((unsigned)v);
    return true;
}

bool cmd_driver(Device &d, const Args &a, std::string &reply)
{
    const SimDriver *driver = a.size() == 1 ? sim_find_driver(a[0].text) : nullptr;
    if (!driver)
        return error(reply, "unknown driver");
    // Set only when the name was found, so a wrong name keeps the earlier driver.
    d.driver = driver;
    return true;
}

bool cmd_value(Device &d, const Args &a, std::string &reply)
{
    if (a.size() != 2 || a[0].kind != Token::Word)
        return error(reply, "expected NAME INITIAL");
    SimValue v;
    v.text = a[1].text;
    // A name already in use is replaced whole, whatever kind of value it was.
    d.values[a[0].text] = v;
    return true;
}

bool cmd_counter(Device &d, const Args &a, std::string &reply)
{
    SimValue v;
    v.kind = SimValue::Counter;
    // The size is tested first, as the later terms read a[1] and a[2]. Without STEP the value
    // keeps the step a new SimValue has.
    if (a.size() < 2 || a.size() > 3 || !number_of(a[1], v.number) ||
        (a.size() == 3 && !number_of(a[2], v.step)))
        return error(reply, "expected NAME START [STEP]");
    d.values[a[0].text] = v;
    return true;
}

bool cmd_random(Device &d, const Args &a, std::string &reply)
{
    SimValue v;
    v.kind = SimValue::Random;
    // MIN may equal MAX; only a reversed range is refused.
    if (a.size() != 3 || !number_of(a[1], v.lo) || !number_of(a[2], v.hi) || v.hi < v.lo)
        return error(reply, "expected NAME MIN MAX");
    d.values[a[0].text] = v;
    return true;
}

bool cmd_on(Device &d, const Args &a, std::string &reply)
{
    if (a.empty() || a[0].kind == Token::Word)
        return error(reply, "expected a quoted literal or a /regex/");
    Rule r;
    r.is_regex = a[0].kind == Token::Regex;
    r.literal = a[0].text;
    r.source = a[0].text;
    if (r.literal.empty())
        return error(reply, "an empty pattern matches nothing");
    if (r.is_regex) {
        try {
            // Compiled while the profile loads, so a bad pattern is reported with its line instead
            // of turning up when input arrives.
            r.re = std::regex(a[0].text);
        } catch (const std::regex_error &e) {
            return error(reply, std::string("bad regex: ") + e.what());
        }
    }
    if (!parse_emission(d, a, 1, r.reply, "delay", r.delay, reply))
        return false;
    // Added last, so a directive that fails leaves no half-built rule behind.
    d.rules.push_back(std::move(r));
    return true;
}

bool cmd_every(Device &d, const Args &a, std::string &reply)
{
    Stream s;
    if (a.empty() || !number_of(a[0], s.period) || s.period < 0.001)
        return error(reply, "expected a period of at least 0.001 s");
    // By default the first emission comes one full period from now. With a period of 5 and "after
    // 1" it comes after 1 second; "after 0" makes it due at once.
    double after = s.period;
    if (!parse_emission(d, a, 1, s.emission, "after", after, reply))
        return false;
    s.next = UTIL_ftime() + after;
    d.streams.push_back(std::move(s));
    return true;
}

bool cmd_set(Device &d, const Args &a, std::string &reply)
{
    // The name must exist already: the lookup below would otherwise create a value for a misspelt
    // name.
    if (a.size() != 2 || !d.values.count(a[0].text))
        return error(reply, "expected the NAME of a value and its new VALUE");
    SimValue &v = d.values[a[0].text];
    // A counter or random value becomes fixed text, and no control command turns it back.
    v.kind = SimValue::Fixed;
    v.text = a[1].text;
    return true;
}

bool cmd_silence(Device &d, const Args &a, std::string &reply)
{
    return on_off(a, d.faults.silent, reply);
}

bool cmd_garbage(Device &d, const Args &a, std::string &reply)
{
    return on_off(a, d.faults.garbage, reply);
}

bool cmd_badsum(Device &d, const Args &a, std::string &reply)
{
    return on_off(a, d.faults.bad_checksums, reply);
}

/* N|off or SECONDS|off. */
bool number_or_off(const Args &a, double &v, std::string &reply)
{
    // Off is stored as 0, so a plain 0 means the same.
    if (a.size() == 1 && a[0].text == "off") {
        v = 0;
        return true;
    }
    if (a.size() != 1 || !number_of(a[0], v) || v < 0)
        return error(reply, "expected a number or off");
    return true;
}

bool cmd_truncate(Device &d, const Args &a, std::string &reply)
{
    double v;
    if (!number_or_off(a, v, reply))
        return false;
    // The fraction is dropped, so 2.7 counts as 2. Going through a local keeps the old setting
    // when the argument is refused.
    d.faults.truncate = (size_t)v;
    return true;
}

bool cmd_drip(Device &d, const Args &a, std::string &reply)
{
    return number_or_off(a, d.faults.drip, reply);
}

bool cmd_delay(Device &d, const Args &a, std::string &reply)
{
    double v;
    if (a.size() != 1 || !number_of(a[0], v) || v < 0)
        return error(reply, "expected the seconds the device takes to answer");
    d.reply_delay = v;
    return true;
}

bool cmd_baud(Device &d, const Args &a, std::string &reply)
{
    double v = 0;
    if (a.size() == 1 && a[0].text == "any") {
        // 0 stands for any speed.
        d.baud = 0;
        return true;
    }
    // The speed is checked as a whole number, so the fraction of 9600.5 is ignored and 9600 is
    // stored.
    if (a.size() != 1 || !number_of(a[0], v) || !SERIALCOM_baud_supported((DWORD)v))
        return error(reply, "expected a line speed or any");
    d.baud = (DWORD)v;
    return true;
}

bool cmd_send(Device &d, const Args &a, std::string &reply)
{
    std::string bytes;
    // The texts are joined and scheduled as one piece, without the device's line end; a wrong
    // token anywhere means nothing is sent.
    for (const Token &t : a) {
        if (t.kind != Token::Text)
            return error(reply, "expected quoted texts");
        bytes += t.text;
    }
    d.schedule(bytes, UTIL_ftime());
    return true;
}

bool cmd_status(Device &d, const Args &, std::string &reply)
{
    // An unplugged line is reported as such even if it also counts as hung up. "received" is the
    // size of the buffer, so it falls to 0 after a clear, while "sent" does not.
    reply = "settings=" + d.settings_text() + " hangups=" + std::to_string(d.pty.hangups()) +
            " line=" + (!d.pty.plugged() ? "unplugged" : d.pty.hung_up() ? "hung-up" : "open") +
            " received=" + std::to_string(d.received.size()) +
            " sent=" + std::to_string(d.sent) + " path=" + d.pty.path();
    return true;
}

bool cmd_settings(Device &d, const Args &, std::string &reply)
{
    reply = d.settings_text();
    d.note_settings();
    return true;
}

bool cmd_received(Device &d, const Args &, std::string &reply)
{
    reply = "\"" + sim_escape(d.received) + "\"";
    return true;
}

bool cmd_clear(Device &d, const Args &, std::string &)
{
    d.received.clear();
    // Input not yet handled goes too, so the start of a command received earlier cannot join with
    // what comes next.
    d.input.clear();
    return true;
}

bool cmd_unplug(Device &d, const Args &, std::string &)
{
    d.pty.unplug();
    return true;
}

bool cmd_replug(Device &d, const Args &, std::string &reply)
{
    // Runs for both "replug" and "hangup", without asking whether the line is plugged in at the
    // moment; the result and reply of plug() become the command's own.
    return d.pty.plug(reply);
}

bool cmd_quit(Device &d, const Args &, std::string &)
{
    // Only sets a flag; the command returns normally, so its caller still gets the result.
    d.quit = true;
    return true;
}

struct SimCommand {
    const char *name;
    // A bit set of IN_PROFILE and IN_CONTROL, the places where the command may be used.
    unsigned where;
    bool (*run)(Device &d, const Args &a, std::string &reply);
};

// Rules, streams, the driver and new values can come from a profile alone; a control command can
// change values and faults but not add to them.
const SimCommand g_commands[] = {
    {"eol", IN_PROFILE, cmd_eol},
    {"seed", IN_PROFILE, cmd_seed},
    {"driver", IN_PROFILE, cmd_driver},
    {"value", IN_PROFILE, cmd_value},
    {"counter", IN_PROFILE, cmd_counter},
    {"random", IN_PROFILE, cmd_random},
    {"on", IN_PROFILE, cmd_on},
    {"every", IN_PROFILE, cmd_every},
    {"set", IN_PROFILE | IN_CONTROL, cmd_set},
    {"silence", IN_PROFILE | IN_CONTROL, cmd_silence},
    {"garbage", IN_PROFILE | IN_CONTROL, cmd_garbage},
    {"badsum", IN_PROFILE | IN_CONTROL, cmd_badsum},
    {"truncate", IN_PROFILE | IN_CONTROL, cmd_truncate},
    {"drip", IN_PROFILE | IN_CONTROL, cmd_drip},
    {"baud", IN_PROFILE | IN_CONTROL, cmd_baud},
    {"delay", IN_PROFILE | IN_CONTROL, cmd_delay},
    {"send", IN_CONTROL, cmd_send},
    {"status", IN_CONTROL, cmd_status},
    {"settings", IN_CONTROL, cmd_settings},
    {"received", IN_CONTROL, cmd_received},
    {"clear", IN_CONTROL, cmd_clear},
    {"unplug", IN_CONTROL, cmd_unplug},
    {"replug", IN_CONTROL, cmd_replug},
    {"hangup", IN_CONTROL, cmd_replug},
    {"quit", IN_CONTROL, cmd_quit},
};

} // namespace

bool sim_run_command(Device &d, const std::vector<Token> &tokens, unsigned where,
                     std::string &reply)
{
    // Commands such as clear write no reply, so an old text would otherwise pass for theirs.
    reply.clear();
    if (tokens.empty() || tokens[0].kind != Token::Word)
        return error(reply, "expected a command word");
    for (const SimCommand &c : g_commands) {
        if (tokens[0].text != c.name)
            continue;
        // A known name in the wrong place gets its own message: "send" in a profile has no bit in
        // common with IN_PROFILE and is refused here, not as unknown.
        if (!(c.where & where))
            return error(reply, "\"" + tokens[0].text + "\" is not allowed here");
        // The name is cut off, so a[0] in a command is its first argument.
        return c.run(d, Args(tokens.begin() + 1, tokens.end()), reply);
    }
    return error(reply, "unknown command \"" + tokens[0].text + "\"");
}

// Stops at the first bad line and names it as path, line number from 1 and reason. Directives
// before that line have already changed the device, so after a failure it is partly set up.
bool sim_load_profile(Device &d, const std::string &path, std::string &error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot read the profile " + path;
        return false;
    }
    std::string line, reply;
    std::vector<Token> tokens;
    for (int number = 1; std::getline(in, line); ++number) {
        // A line without tokens is skipped, since sim_run_command() would refuse it.
        if (!sim_tokenize(line, tokens, reply) ||
            (!tokens.empty() && !sim_run_command(d, tokens, IN_PROFILE, reply))) {
            error = path + ":" + std::to_string(number) + ": " + reply;
            return false;
        }
    }
    return true;
}
