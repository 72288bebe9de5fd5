/*
 * Turns a requested power into a word of heater switches and sends it out. The configuration read
 * fills the watts and the ';'-joined channel names in step, so bit i of a word, watts i and the
 * i-th name mean the same heater. A request goes through FILTER_fit_heat to set_heaters, which
 * keeps the word so that a resend repeats it without a new fit.
 */
#include "filter_heaters.h"
#include "filter_plan.h"

#include "frame/frame.h"

#include "io.h"
#include "libkiv.h"
#include "net_ds/filter.h"
#include "util.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<double> g_heaters; /* watts, in configuration order */
std::string g_filter_mask_heaters;
DWORD g_heater_word = 0;

void set_heaters(DWORD word)
{
    g_heater_word = word;
    if (!g_heaters.empty())
        IO_set_digital(&g_lnk, g_filter_mask_heaters.c_str(), word, 0xFFFFFFFFu);
}

} // namespace

void FILTER_heaters_read(CONF_node *local)
{
    g_heaters.clear();
    g_filter_mask_heaters.clear();
    CONF_node *chan = CONF_lookup_tree(local, "RackHeaters;chan");
    for (int i = 0; chan && i < CONF_num_children(chan); ++i) {
        CONF_node *c = CONF_child(chan, i);
        double w = UTIL_atofv(CONF_value(c));
        if (UTIL_is_missing(w) || !(w > 0)) {
            fprintf(stderr, "%sheater \"%s\" left out: its watts \"%s\" are no number above 0\n",
                    g_dbg_msg_title, CONF_name(c), CONF_value(c) ? CONF_value(c) : "");
            continue;
        }
        // The limit counts the heaters taken, so one left out earlier uses up no bit.
        if (g_heaters.size() == 32) {
            fprintf(stderr, "%sheater \"%s\" left out: at most 32 heaters\n", g_dbg_msg_title,
                    CONF_name(c));
            continue;
        }
        // The separator depends on g_heaters still being empty for the first heater, so the name
        // must be added before the watts.
        g_filter_mask_heaters += (g_heaters.empty() ? "" : ";") + std::string(CONF_name(c));
        g_heaters.push_back(w);
    }
}

void FILTER_set_rack_heat(double watts)
{
    double output;
    DWORD word = FILTER_fit_heat(g_heaters, watts, &output);
    set_heaters(word);
    NET_FILTER_RackHeat h = {output};
    KIVMSG_queue_message(&g_lnk, MSG_FILTER_RACK_HEAT, 3, nullptr, &h, sizeof h,
                         "NET_FILTER_RackHeat");
}

void FILTER_heaters_resend(void)
{
    set_heaters(g_heater_word);
}
