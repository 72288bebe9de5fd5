/* Code the optical particle counters share (see opc_common.h). */
#include "opc_common.h"

#include "kivmsg.h"
#include "netmsg.h"
#include "serialcom.h"
#include "sfmt.h"
#include "util.h"

#include <cstdio>

// Gives the particle counter clients their common parts: the table of log fields for the bins, the
// handling of a flow average together with an array of bin averages, sums that leave out missing
// values, and short forms for queueing messages and flushing the serial line. A client initialises
// its averages and builds its table before defining records, and deletes the averages at the end.
// Messages, monitor records and serial input all go through the shared link g_lnk. The formatter
// here returns FALSE for -1, the mark for no value, and prints other integers in the row's format.
BOOL OPC_minus1mvc(void *data, LOG_record_var_defn_s *vardef, SFMT_buffer *out)
{
    int v = *static_cast<const int *>(data);
    if (v == -1)
        return FALSE;
    return SFMT_altprintf(out, vardef->fmt, v);
}

void OPC_bin_table::build(int n, AVG_shifting *avg_dN, double *D, const char *fmt_dN,
                          const char *fmt_D, const char *desc_dN, const char *desc_D,
                          const LOG_map_defn *fixed, const char *a_head)
{
    texts_.clear();
    rows_.clear();
    // Four texts are made per bin: two names and two descriptions. Short strings keep their
    // characters inside the string object, so growth of the vector would leave the rows with
    // dangling pointers; raise this number if a bin gets another text.
    texts_.reserve(4 * size_t(n)); /* the rows point into these: no reallocation below */
    auto text = [this](const char *fmt, int i) {
        char b[128];
        snprintf(b, sizeof b, fmt, i);
        texts_.push_back(b);
        return texts_.back().c_str();
    };
    // Size rows are held back so that the table lists all concentrations first, while the field
    // list pairs them. For two bins the rows run Nb1, Nb2, Nb1s, Nb2s, but the list gains
    // ";Nb1;Nb1s;Nb2;Nb2s".
    std::vector<LOG_map_defn> sizes;
    a_list_ = a_head;
    for (int i = 1; i <= n; ++i) {
        const char *name = text("Nb%d", i);
        rows_.push_back({name, fmt_dN, nullptr, LVT_AVG_SHIFTING, &avg_dN[i - 1], nullptr, nullptr,
                         nullptr, text(desc_dN, i)});
        const char *size_name = text("Nb%ds", i);
        sizes.push_back({size_name, fmt_D, nullptr, LVT_DOUBLE, &D[i - 1], nullptr, nullptr,
                         nullptr, text(desc_D, i)});
        a_list_ += std::string(";") + name + ";" + size_name;
    }
    rows_.insert(rows_.end(), sizes.begin(), sizes.end());
    // The end row is copied too, as it closes the finished table. `fixed` must therefore contain
    // one, or the loop runs past its array.
    for (const LOG_map_defn *f = fixed;; ++f) {
        rows_.push_back(*f);
        if (f->type == LVT_END)
            break;
    }
}

void OPC_init_avgs(AVG_shifting *q, AVG_shifting *bins, int n)
{
    AVG_shift_init(q);
    for (int i = 0; i < n; ++i)
        AVG_shift_init(&bins[i]);
}

void OPC_clear_avgs(AVG_shifting *q, AVG_shifting *bins, int n)
{
    AVG_shift_clear(q);
    for (int i = 0; i < n; ++i)
        AVG_shift_clear(&bins[i]);
}

void OPC_delete_avgs(AVG_shifting *q, AVG_shifting *bins, int n)
{
    AVG_shift_delete(q);
    for (int i = 0; i < n; ++i)
        AVG_shift_delete(&bins[i]);
}

// Fills `means` for the caller and returns their total, which is missing only when no bin has a
// mean.
double OPC_bin_means(AVG_shifting *bins, int n, double *means)
{
    for (int i = 0; i < n; ++i)
        means[i] = AVG_shift_avg(&bins[i]);
    return OPC_sum_present(means, n);
}

void OPC_set_missing(double *values, int n)
{
    for (int i = 0; i < n; ++i)
        values[i] = MISSING_VALUE;
}

// Needs build to have run, since the "a" list and the rows come from it; the "m" list is the
// caller's choice from the same rows.
void OPC_bin_table::define_records(LOG_file *lf, CONF_node *local, const char *m_list) const
{
    LOG_define_record(lf, "a", a_list(), table(), local, TRUE);
    LOG_define_record(lf, "m", m_list, table(), local, TRUE);
}

double OPC_sum_present(const double *values, int n)
{
    double total = MISSING_VALUE;
    for (int i = 0; i < n; ++i)
        OPC_add_present(&total, values[i]);
    return total;
}

// A total begins as missing, so the first present value replaces it and later ones add to it: 1.5,
// missing, 2.0 gives 3.5. This keeps "no data" apart from a true sum of 0.
void OPC_add_present(double *total, double v)
{
    if (UTIL_is_missing(v))
        return;
    *total = UTIL_is_missing(*total) ? v : *total + v;
}

void OPC_write_monitor(LOG_file *lf, FTIME t)
{
    LOG_write(lf, &g_lnk, "m", t);
}

BOOL OPC_flush_input(void)
{
    return SERIALCOM_flush(&g_lnk.sc_lnk, 0.5, SERIALCOM_burst_timeout(&g_lnk.sc_lnk));
}

void OPC_queue(int type, DWORD flags, const void *data, size_t size, const char *name)
{
    KIVMSG_queue_message(&g_lnk, type, flags, nullptr, data, size, name);
}

void OPC_queue_cnc_avg(FTIME t, double avg)
{
    NET_COMMON_CNC_Avg a = {t, avg};
    OPC_queue(MSG_COMMON_CNC_AVERAGE, 1, &a, sizeof a, "NET_COMMON_CNC_Avg");
}

void OPC_queue_cnc_instant(FTIME t, double in, double ra)
{
    NET_COMMON_CNC_Instant i = {t, in, ra};
    OPC_queue(MSG_COMMON_CNC_INSTANT, 1, &i, sizeof i, "NET_COMMON_CNC_Instant");
}
