/* The Love PID controller display's pure parts: the heading and one row per controller in
 * use, and the controller a new setpoint dialog offers first. */
#ifndef KIV2_CURSCLIENT_LOVEPID_LOGIC_H
#define KIV2_CURSCLIENT_LOVEPID_LOGIC_H

#include "net_ds/lovepid.h"

#include <cstdint>
#include <string>
#include <vector>

#define LOVEPID_SLOTS 4

/* One piece of text at a window row and column; `blink` for a controller without comms. */
struct LOVEPID_piece {
    int row;
    int col;
    std::string text;
    bool blink;
};

/* The heading on row 1, then from row 2 one row per slot whose address is not 0. */
std::vector<LOVEPID_piece> LOVEPID_rows(const NET_LOVEPID_Status &status,
                                        const NET_LOVEPID_Setpoints &sp,
                                        const NET_LOVEPID_Instant &instant,
                                        const NET_LOVEPID_Avg &avg);
/* The slot whose controller a new setpoint dialog offers: the first in use when no setpoint
 * was sent (`last_addr` 0), the one last sent to while it is present, else the last in use;
 * -1 when no slot is in use. */
int LOVEPID_choose_slot(const NET_LOVEPID_Status &status, uint16_t last_addr);
/* A button's address: " %3hx" in the address dialog, "Address: %3hX" in the setpoint dialog. */
std::string LOVEPID_addr_text(uint16_t addr);
std::string LOVEPID_addr_button(uint16_t addr);
/* The setpoint entry's first text: "%.2f", or empty for a missing or unusable setpoint. */
std::string LOVEPID_setpoint_text(double sp);
/* The setpoint "Apply" sends from the entry's text: FALSE when the text is no number. */
bool LOVEPID_setpoint_value(const char *text, double *sp);

#endif
