/* The flask package's status lines and prompt window (see flask_report.h). */
#include "flask_report.h"

#include "util.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char BANNER[] = "ZEP Programmable Flask Package";

bool in_range(int flask)
{
    return flask >= 0 && flask < FLASK_COUNT;
}

/* The text after `phrase` in `line`, NULL when the line lacks the phrase. */
const char *after(const char *line, const char *phrase)
{
    const char *at = strstr(line, phrase);
    return at ? at + strlen(phrase) : nullptr;
}

/* "closing valve": the fill ends only while pressurising, on the line that names this
 * flask's valve ("3F" for index 2). */
bool ends_fill(const FLASK_state *s, const char *line)
{
    if (s->info.active_state != FLASK_PRESSURIZE_FLASK)
        return false;
    char valve[16];
    snprintf(valve, sizeof valve, "%dF", s->info.active_flask + 1);
    return strstr(line, valve) != nullptr;
}

/* A phase phrase: the phase begins for the active flask and its reading of that phase is
 * cleared. */
FLASK_outcome set_phase(FLASK_state *s, NET_FLASK_FlaskState phase, double *clear)
{
    // No flask is active until a "starting sample" line, so a phase phrase before one is a fault,
    // and -1 never becomes an array index.
    if (!in_range(s->info.active_flask))
        return FLASK_FAULT;
    s->info.active_state = phase;
    // Both flushing phases clear the flow; pressurising clears the pressure and leaves the flow
    // standing.
    FLASK_set(clear, s->info.active_flask, MISSING_VALUE);
    return FLASK_CHANGED;
}

/* A reading: allowed only in the phases given; it becomes the flask's value and the fill's
 * final one. */
FLASK_outcome take_reading(FLASK_state *s, const char *number, bool allowed, double *array,
                           double *final)
{
    if (!in_range(s->info.active_flask) || !allowed)
        return FLASK_FAULT;
    double v = UTIL_atofv(number);
    // Each new reading replaces the one before, so the values left when the valve closes are the
    // last ones reported.
    FLASK_set(array, s->info.active_flask, v);
    *final = v;
    return FLASK_CHANGED;
}

} // namespace

// Copying the bytes lets the array start at an address that is not aligned for a double; FLASK_set
// does the same for writing.
double FLASK_get(const double *array, int i)
{
    double v;
    memcpy(&v, reinterpret_cast<const char *>(array) + i * sizeof v, sizeof v);
    return v;
}

void FLASK_set(double *array, int i, double value)
{
    memcpy(reinterpret_cast<char *>(array) + i * sizeof value, &value, sizeof value);
}

void FLASK_init_state(FLASK_state *s)
{
    memset(s, 0, sizeof *s);
    for (int i = 0; i < FLASK_COUNT; ++i) {
        FLASK_set(s->info.fill_times, i, -1.0);
        FLASK_set(s->info.flows, i, MISSING_VALUE);
        FLASK_set(s->info.pressures, i, MISSING_VALUE);
    }
    // Needed after the zeroing, because 0 is a valid flask index and would make the first flask
    // look active.
    FLASK_drop_state(s);
}

// Forgets only the fill in progress: the fill times, flows and pressures of the twelve flasks stay
// as they are.
void FLASK_drop_state(FLASK_state *s)
{
    s->info.active_flask = -1;
    s->info.active_state = FLASK_IDLE;
    s->last_flask = -1;
    s->final_flow = MISSING_VALUE;
    s->final_pressure = MISSING_VALUE;
}

// Tests the phrases in a fixed order, and the first that gives an outcome decides. A typical fill
// runs from "starting sample" through the phase phrases and their readings to "closing valve", and
// info.active_state carries the phase from one line to the next.
FLASK_outcome FLASK_parse_line(FLASK_state *s, const char *line, FTIME now)
{
    if (!strstr(line, BANNER))
        return FLASK_FAULT;
    NET_FLASK_Info &in = s->info;
    const int state = in.active_state;
    if (const char *n = after(line, "starting sample")) {
        // The device counts from 1, the state from 0: "starting sample 3" gives index 2. Text
        // without a number makes atoi return 0, hence index -1 and a fault below.
        in.active_flask = s->last_flask = atoi(n) - 1;
        // Cleared at the start so that values of the previous fill can't pass for this one's.
        s->final_flow = s->final_pressure = MISSING_VALUE;
        if (!in_range(in.active_flask))
            return FLASK_FAULT;
        in.active_state = FLASK_IDLE;
        return FLASK_CHANGED;
    }
    if (strstr(line, "closing valve")) {
        if (!in_range(in.active_flask))
            return FLASK_FAULT;
        // When the line does not end the fill, it goes on to the tests below and may still count
        // as a phase or a reading.
        if (ends_fill(s, line)) {
            in.active_state = FLASK_IDLE;
            FLASK_set(in.fill_times, in.active_flask, now);
            return FLASK_FILL_ENDED;
        }
    }
    if (strstr(line, "flushing manifold"))
        return set_phase(s, FLASK_FLUSH_MANIFOLD, in.flows);
    if (strstr(line, "flushing sample"))
        return set_phase(s, FLASK_FLUSH_FLASK, in.flows);
    if (strstr(line, "pressurizing flask"))
        return set_phase(s, FLASK_PRESSURIZE_FLASK, in.pressures);
    const bool flow_phase = state == FLASK_FLUSH_MANIFOLD || state == FLASK_PRESSURIZE_FLASK;
    if (const char *v = after(line, "with initial measured flow of"))
        return take_reading(s, v, flow_phase, in.flows, &s->final_flow);
    if (const char *v = after(line, "flow is"))
        return take_reading(s, v, flow_phase, in.flows, &s->final_flow);
    // A pressure outside the pressurising phase is a fault, not a line to skip.
    if (const char *v = after(line, "pressure now "))
        return take_reading(s, v, state == FLASK_PRESSURIZE_FLASK, in.pressures,
                            &s->final_pressure);
    // The banner was there but no known phrase, so the state is untouched.
    return FLASK_UNCHANGED;
}

// Splits the list at line feeds after cutting it to 127 characters; NULL gives no prompts, so
// nothing ever matches. "AS>\nAS/AUTO>" has 12 characters: the feed at 3 ends "AS>", the next
// piece runs from 4 to 12, and start 13 ends the loop.
FLASK_prompt_window::FLASK_prompt_window(const char *list)
{
    std::string text(list ? list : "");
    text.resize(std::min<size_t>(text.size(), 127));
    size_t start = 0;
    for (size_t nl; start <= text.size(); start = nl + 1) {
        nl = text.find('\n', start);
        if (nl == std::string::npos)
            nl = text.size();
        // Empty pieces must be left out, since an empty prompt would match as soon as one byte had
        // arrived.
        if (nl > start)
            prompts_.push_back(text.substr(start, nl - start));
    }
}

bool FLASK_prompt_window::seen() const
{
    for (const std::string &p : prompts_)
        if (p.size() <= used_ && std::search(window_, window_ + used_, p.begin(), p.end()) !=
                                     window_ + used_)
            return true;
    return false;
}

// Adds the bytes one at a time and looks for a prompt after each. The window outlives the call, so
// a prompt split over two reads is still found; bytes after the match are not taken in.
bool FLASK_prompt_window::feed(const char *bytes, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        // A full window gives up its oldest byte, so the latest SIZE bytes are the ones searched.
        if (used_ == SIZE) {
            UTIL_shift_array(window_, SIZE, -1);
            --used_;
        }
        window_[used_++] = bytes[i];
        if (seen())
            return true;
    }
    return false;
}
