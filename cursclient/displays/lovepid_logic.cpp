/* The rows and the setpoint choices of the Love PID controller display. */
#include "lovepid_logic.h"

#include "rowtext.h"
#include "util.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

/* The client's error text, cut to its field; control characters would move the cursor
 * across the window, so they show as blanks. */
std::string error_text(const NET_LOVEPID_Error &e)
{
    // strnlen stops at the end of the field, so an error text that fills it without a NUL is still
    // read only within its size.
    std::string s(e.error, strnlen(e.error, sizeof e.error));
    for (char &c : s)
        if ((unsigned char)c < 0x20 || c == 0x7f)
            c = ' ';
    return s;
}

} // namespace

std::vector<LOVEPID_piece> LOVEPID_rows(const NET_LOVEPID_Status &status,
                                        const NET_LOVEPID_Setpoints &sp,
                                        const NET_LOVEPID_Instant &instant,
                                        const NET_LOVEPID_Avg &avg)
{
    std::vector<LOVEPID_piece> out = {{1, 1, "Addr", false},
                                      {1, 6, "     SP", false},
                                      {1, 15, "     PV", false},
                                      {1, 24, "    Avg", false},
                                      {1, 33, "Last Avg", false}};
    // The row counter moves only for slots in use, so it is not tied to k. With addresses {0,
    // 0x31, 0, 0x32} slot 1 goes on row 2 and slot 3 on row 3, with no gap between them.
    int row = 2;
    for (int k = 0; k < LOVEPID_SLOTS; k++) {
        uint16_t addr = status.addrs[k];
        if (!addr)
            continue;
        out.push_back({row, 1, LOVEPID_addr_text(addr), false});
        if (!status.have_comms[k]) {
            std::string err = error_text(status.error[k]);
            out.push_back({row, 6, err.empty() ? "NO COMMS" : "NO COMMS: " + err, true});
        } else {
            // The values stand in the order of the heading: setpoint, present value, running
            // average, last average. They come from three different messages but share the slot
            // index k; cols repeats the heading's columns, so a change to one needs the other.
            const double vals[4] = {ROWTEXT_value(&sp.sp[k]), ROWTEXT_value(&instant.pv[k]),
                                    ROWTEXT_value(&instant.ra[k]), ROWTEXT_value(&avg.pv[k])};
            const int cols[4] = {6, 15, 24, 33};
            for (int i = 0; i < 4; i++)
                out.push_back({row, cols[i], ROWTEXT_alt("*~4.2f", vals[i]), false});
        }
        row++;
    }
    return out;
}

int LOVEPID_choose_slot(const NET_LOVEPID_Status &status, uint16_t last_addr)
{
    // With addresses {0, 0x31, 0x32, 0}, last_addr 0 stops at slot 1 and last_addr 0x32 at slot 2.
    // An address no longer present, say 0x40, never breaks the loop, so chosen keeps slot 2, the
    // last one in use.
    int chosen = -1;
    for (int k = 0; k < LOVEPID_SLOTS; k++) {
        if (!status.addrs[k])
            continue;
        chosen = k;
        if (last_addr == 0 || status.addrs[k] == last_addr)
            break;
    }
    return chosen;
}

std::string LOVEPID_addr_text(uint16_t addr)
{
    return ROWTEXT_alt(" %3hx", (unsigned short)addr);
}

std::string LOVEPID_addr_button(uint16_t addr)
{
    return ROWTEXT_alt("Address: %3hX", (unsigned short)addr);
}

std::string LOVEPID_setpoint_text(double sp)
{
    // The limit applies before rounding: 999.99 is shown, while 999.992 gives an empty entry
    // although it would print as 999.99.
    if (!std::isfinite(sp) || sp == MISSING_VALUE || std::fabs(sp) > 999.99)
        return "";
    return ROWTEXT_alt("%.2f", sp);
}

bool LOVEPID_setpoint_value(const char *text, double *sp)
{
    if (!text)
        return false;
    char *end = nullptr;
    double v = strtod(text, &end);
    // Empty text leaves end at the start, and "12.5C" leaves it at the C; both are refused, as are
    // "nan", "inf" and an overflow such as "1e999". On refusal *sp keeps its old value.
    if (end == text || *end || !std::isfinite(v))
        return false;
    *sp = v;
    return true;
}
