/* Code the optical particle counters (the GRIMM sizer and the Lasair counter) share: their
 * tables of logged variables with a pair of built variables per size bin, the map callback of
 * housekeeping integers that are -1 until reported, totals over bins, and the common
 * particle-count messages 37 and 38. */
#ifndef KIV2_CLIENTS_OPC_COMMON_H
#define KIV2_CLIENTS_OPC_COMMON_H

#include "frame/frame.h"

#include "avg.h"
#include "log.h"

#include <string>
#include <vector>

/* Map callback of an int that is -1 until the instrument reports it: -1 gives no value (the
 * column's missing text); any other value is printed with the variable's format. */
BOOL OPC_minus1mvc(void *data, LOG_record_var_defn_s *vardef, SFMT_buffer *out);
/* A row of such an int: `missing` is the text for -1. */
constexpr LOG_map_defn OPC_minus1_row(const char *name, const char *fmt, const char *missing,
                                      int32_t *data, const char *desc)
{
    return {name, fmt, missing, LVT_FUNCTION, data, OPC_minus1mvc, nullptr, nullptr, desc};
}
/* The row of the system flags under the counter's column name. */
constexpr LOG_map_defn OPC_system_flags_row(const char *name)
{
    return {name, "%04X", "FFFF", LVT_WORD, &g_lac.systemflags, nullptr, nullptr, nullptr,
            "System flags"};
}
/* A row of a double, written as it is. */
constexpr LOG_map_defn OPC_double_row(const char *name, const char *fmt, double *data,
                                      const char *desc)
{
    return {name, fmt, nullptr, LVT_DOUBLE, data, nullptr, nullptr, nullptr, desc};
}
inline constexpr LOG_map_defn OPC_END_ROW = {nullptr, nullptr, nullptr, LVT_END, nullptr,
                                             nullptr, nullptr, nullptr, nullptr};

/* A table of logged variables: for each bin i from 1 to n a concentration "Nb<i>" (the bin's
 * averager) and a lower size "Nb<i>s" (a double), then the fixed rows (ended by LVT_END), and
 * the variable list of record "a": `a_head` followed by ";Nb<i>;Nb<i>s" for each bin. */
class OPC_bin_table {
public:
    void build(int n, AVG_shifting *avg_dN, double *D, const char *fmt_dN, const char *fmt_D,
               const char *desc_dN, const char *desc_D, const LOG_map_defn *fixed,
               const char *a_head);
    const LOG_map_defn *table() const { return rows_.data(); }
    const char *a_list() const { return a_list_.c_str(); }
    /* Defines record "a" (the built list) and record "m" (`m_list`) on the table. */
    void define_records(LOG_file *lf, CONF_node *local, const char *m_list) const;

private:
    std::vector<std::string> texts_; /* names and descriptions the rows point at */
    std::vector<LOG_map_defn> rows_;
    std::string a_list_;
};

/* A counter's averagers: its flow and one per bin (`n` of them). Started before use,
 * emptied for each new period, ended at exit. */
void OPC_init_avgs(AVG_shifting *q, AVG_shifting *bins, int n);
void OPC_clear_avgs(AVG_shifting *q, AVG_shifting *bins, int n);
void OPC_delete_avgs(AVG_shifting *q, AVG_shifting *bins, int n);
/* The period's mean of each bin into `means`; their total, missing when no bin has a mean. */
double OPC_bin_means(AVG_shifting *bins, int n, double *means);

/* Every one of `n` values missing. */
void OPC_set_missing(double *values, int n);

/* The sum of the values that are not missing; missing when none is. */
double OPC_sum_present(const double *values, int n);
/* `v` added to a total that starts missing. */
void OPC_add_present(double *total, double v);

/* 37 for the period that started at t, and 38 published at t (flags 1, no destination). */
void OPC_queue_cnc_avg(FTIME t, double avg);
void OPC_queue_cnc_instant(FTIME t, double in, double ra);

/* write_monitor of the optical counters: record "m" at t. */
void OPC_write_monitor(LOG_file *lf, FTIME t);

/* Discards pending input until the instrument's line has been quiet for its burst time
 * (within 0.5 s). */
BOOL OPC_flush_input(void);

/* Queues a message of the client's on the frame's link (no destination). */
void OPC_queue(int type, DWORD flags, const void *data, size_t size, const char *name);

#endif
