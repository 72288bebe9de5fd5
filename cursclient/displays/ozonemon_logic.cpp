/*
 * Turns the ozone monitor's records into numbered text rows and one state line, without touching
 * the window. Each measured row passes through one helper that picks the same field from the
 * latest, running and last-average readings, so the three columns cannot show different
 * quantities. The state line is worked out apart from the rows, from the latest reading's flags
 * and the instrument's state number. Both entry points keep nothing between calls.
 */
#include "ozonemon_logic.h"

#include "rowtext.h"

#include <cstdio>

namespace {

/* The flag bits that are shown, and of them those that mean a fault. */
const unsigned SHOWN_FLAGS = 0xCFFFFF;
// Bits 0 to 18, all of them within the shown set. Bits 19, 22 and 23 are therefore shown without a
// warning, and bits 20 and 21 alone bring up nothing.
const unsigned FAULT_FLAGS = 0x7FFFF;

const char *const state_names[] = {"Zero", "Calibrate start zero", "Calibrate level 1",
                                   "Calibrate level 2", "Calibrate end zero"};

// f is a pointer to a member, and fmt must have exactly three value fields, in the order latest,
// running, average.
template <class Field>
std::string three(const char *fmt, const NET_OZONEMON_Instant &in,
                  const NET_OZONEMON_Reading &avg, Field f)
{
    return ROWTEXT_alt(fmt, ROWTEXT_value(&(in.in.*f)), ROWTEXT_value(&(in.ra.*f)),
                       ROWTEXT_value(&(avg.*f)));
}

} // namespace

std::vector<std::pair<int, std::string>> OZONEMON_rows(const NET_OZONEMON_Instant &in,
                                                       const NET_OZONEMON_Reading &avg,
                                                       const NET_OZONEMON_Zero &zero)
{
    using R = NET_OZONEMON_Reading;
    // Shared by both cells so that their columns stay aligned.
    const char *flow = "Flow (lpm):         *~2.3f     *~2.3f     *~2.3f";
    const char *intensity = "Intensity (Hz):*~7.0f    *~7.0f    *~7.0f";
    return {
        {1, "                  Instant    Running    Average"},
        {2, three("Ozone (ppbv):   *~6.2f  *~6.2f  *~6.2f", in, avg, &R::ozone)},
        {3, three("Temp (C):          *~3.2f     *~3.2f     *~3.2f", in, avg, &R::sample_temp)},
        {4, three("Lamp Temp (C):     *~3.2f     *~3.2f     *~3.2f", in, avg, &R::lamp_temp)},
        {5, three("O3 Lamp Temp (C):  *~3.2f     *~3.2f     *~3.2f", in, avg,
                  &R::ozone_lamp_temp)},
        {6, three("Pressure (hPa):   *~4.1f     *~4.1f     *~4.1f", in, avg, &R::press)},
        {8, three(flow, in, avg, &R::flow_a)},
        {9, three(intensity, in, avg, &R::cell_a_int)},
        {11, three(flow, in, avg, &R::flow_b)},
        {12, three(intensity, in, avg, &R::cell_b_int)},
        {14, ROWTEXT_alt("Ozone (ppbv):   *~6.2f       Shift:*~6.2f", zero.ozone,
                         zero.ozone_shift)},
    };
}

OZONEMON_state OZONEMON_state_line(const NET_OZONEMON_Instant &in)
{
    unsigned flags = in.in.flags;
    // Flags win over the phase: with flags 1 and state 3 the line shows 00000001 as a warning, not
    // "Calibrate level 1". The whole word is printed, including bits outside the mask.
    if (flags & SHOWN_FLAGS) {
        char text[32];
        snprintf(text, sizeof text, "Flags:        %08X", flags);
        return {text, (flags & FAULT_FLAGS) != 0};
    }
    // State 1 is entry 0 of the names and 5 is the last, so the range test guards the index; other
    // states give an empty line.
    if (in.state >= 1 && in.state <= 5)
        return {state_names[in.state - 1], false};
    return {"", false};
}
