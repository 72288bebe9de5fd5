/* LOG: the program's data files (records defined from a table of variables, written one line
 * each, switched and flushed by the station's logging clock) and the averaging control that
 * keeps samples out of averages during bypass, contamination and flush periods.
 * The README ("Data files", "Configuration reference") gives the file layout and the keys. */
#ifndef KIV2_LOG_H
#define KIV2_LOG_H

#include "conf.h"
#include "consts.h"
#include "sfmt.h"
#include <type_traits>

/* The bus link of kivmsg.h. */
typedef struct KIVMSG_link KIVMSG_link;

/* How a variable's value is found; the numbers are fixed. */
typedef enum LOG_VAR_TYPE {
    LVT_AVG_SHIFTING = 0,         /* data: AVG_shifting, its period mean (AVG_shift_avg) */
    LVT_AVG_SHIFTING_RUNNING = 1, /* data: AVG_shifting, its running mean */
    LVT_AVG_FIXED = 2,            /* data: AVG_fixed, the mean of its window */
    LVT_AVG_SIMPLE = 3,           /* not supported: the column holds the missing text */
    LVT_DOUBLE = 4,               /* data: double */
    LVT_MVC = 5,                  /* not supported */
    LVT_PTR = 6,                  /* data: a terminated text (char *); NULL: missing */
    LVT_BYTE = 7,                 /* data: BYTE */
    LVT_WORD = 8,                 /* data: WORD */
    LVT_DWORD = 9,                /* data: DWORD */
    LVT_QWORD = 10,               /* data: QWORD */
    LVT_VA_DOUBLE = 11,           /* LVT_VA_*: not supported */
    LVT_VA_PTR = 12,
    LVT_VA_BYTE = 13,
    LVT_VA_WORD = 14,
    LVT_VA_DWORD = 15,
    LVT_VA_QWORD = 16,
    LVT_FUNCTION = 17, /* the map callback makes the value from data */
    LVT_END = 18       /* ends a table */
} LOG_VAR_TYPE;

struct LOG_record_var_defn_s;

/* Makes a variable's text in `out` (empty on entry, e.g. with SFMT_altprintf and the
 * variable's `fmt`). FALSE: no value, the column gets the missing text. */
typedef BOOL (*LRD_map_func)(void *data, struct LOG_record_var_defn_s *vardef, SFMT_buffer *out);
/* Makes header line `n` (0, 1, ...) for a variable in `out` (empty on entry); called with
 * n = 0, 1, ... while it gives TRUE. A line of FALSE is not written. */
typedef BOOL (*LRD_hdr_func)(void *hdr_data, int n, struct LOG_record_var_defn_s *vardef,
                             SFMT_buffer *out);

/* One variable a program can log: a row of its table, which ends with type LVT_END. */
typedef struct LOG_map_defn_s {
    const char *name;    /* the column name */
    const char *fmt;     /* SFMT_altprintf format taking the one value of the type */
    const char *missing; /* text when there is no value; NULL: the format's placeholder */
    LOG_VAR_TYPE type;
    void *data;
    LRD_map_func map; /* when given, it makes the value (whatever the type) */
    void *hdr_data;
    LRD_hdr_func hdr; /* extra header lines for the variable, or NULL */
    const char *desc;
} LOG_map_defn;

/* A variable as one record uses it; what the callbacks see. The texts are the library's
 * copies and stay valid while the record is defined. */
typedef struct LOG_record_var_defn_s {
    const char *hdrname; /* the column name in the header */
    const char *fmt;
    const char *missing; /* the text written for no value (never NULL) */
    const char *desc;
    LOG_VAR_TYPE type;
    void *data;
    const LOG_map_defn *lmd; /* the table row; NULL for a name that the table lacks */
} LOG_record_var_defn_s;

struct LOG_file_impl;
/* A program's data file; set up by LOG_init, ended by LOG_close. */
typedef struct LOG_file_s {
    struct LOG_file_impl *impl;
} LOG_file;

/* Called on the logging clock's messages with the file and a time: the start of the period
 * that ended (average), or the snapshot time (monitor). */
typedef void (*LOG_time_callback)(LOG_file *lf, FTIME t);

BOOL LOG_init(LOG_file *lf);
/* Defines (or redefines) the record `key` as the ';'-separated list of variable names of
 * `table`; "*" takes every variable of the table, in order, and an empty list makes a
 * record of letter and time only. A name the table lacks: with `keep_undefined` TRUE it
 * becomes a column that is always empty, with FALSE it is left out; either way it is
 * reported once on stderr. `local` is accepted for the callers' shape and not read. A key
 * must be non-empty, must not begin with '!' and must hold no ',', '"' or control character.
 * Records defined after LOG_open_n add their header lines to the open file. */
BOOL LOG_define_record(LOG_file *lf, const char *key, const char *varlist,
                       const LOG_map_defn *table, CONF_node *local, BOOL keep_undefined);
/* Opens the first data file: its header holds the given lines (ended by NULL), then the
 * column lines of every record. FALSE only when no data directory can be named; a directory
 * that cannot be written is reported on the link and retried at every record. */
BOOL LOG_open_n(LOG_file *lf, CONF_node *root, CONF_node *local, KIVMSG_link *link, ...)
    __attribute__((sentinel));
/* After this, the logging messages on `link` (in its KIVMSG_process_messages) call the
 * callbacks (either may be NULL), switch files, flush them and set the logging state. */
void LOG_register_link(LOG_file *lf, KIVMSG_link *link, LOG_time_callback monitor_cb,
                       LOG_time_callback avg_cb);
/* Writes record `key` stamped `t`. An unknown key is reported once and writes nothing. */
void LOG_write(LOG_file *lf, KIVMSG_link *link, const char *key, FTIME t);
/* The program's first average record is not stamped before `t` (the program's start): the
 * clock's first message may name a start before the program began. Later calls may only move
 * it later; after the first average record, nothing. */
void LOG_first_avg_not_before(LOG_file *lf, FTIME t);
/* The program's average record of the period that just ended is still to come (it waits
 * for a computation). While `pending`, a file switch waits: records stamped before the
 * switch time go on into the old file, later ones are kept for the new file. The switch is
 * carried out when the record is written and this is called with FALSE (or at LOG_close),
 * so every file holds exactly its span. */
void LOG_avg_record_pending(LOG_file *lf, BOOL pending);
/* Writes out what is pending and closes the file; the records stay defined until then. */
void LOG_close(LOG_file *lf);

struct LOG_avg_control_impl;
/* The averaging control. `systemflags` is the record column of the system flags: the bits
 * of every state that held since the current average period began (see LOG_SF_*), and the
 * program's own bits (0x0001), which the library leaves alone. */
typedef struct LOG_avg_control_s {
    WORD systemflags;
    struct LOG_avg_control_impl *impl;
} LOG_avg_control;

/* System flag bits. 0x0001 is the program's own "flushed" mark. */
#define LOG_SF_FLUSHED 0x0001
#define LOG_SF_BYPASSED 0x0002      /* the analysers were bypassed */
#define LOG_SF_CONTAMINATED 0x0004  /* the sampled air was contaminated */
#define LOG_SF_FLUSHING 0x0008      /* a flush period ran */
#define LOG_SF_CONTAM_COUNT 0x0010  /* contamination by the particle count criterion */
#define LOG_SF_CONTAM_WIND 0x0020   /* contamination by the wind criterion */
#define LOG_SF_NOT_AVERAGING 0x0040 /* samples were kept out of the averages */
#define LOG_SF_LIBRARY_BITS 0x007E

BOOL LOG_avg_control_init(LOG_avg_control *lac, CONF_node *root, CONF_node *local);
/* After this the control follows the averaging messages (147 to 150) and the average
 * boundaries (155) arriving on `link`. */
void LOG_avg_register_link(LOG_avg_control *lac, KIVMSG_link *link);
/* TRUE while samples may enter averages. Before any state message arrives: TRUE. */
BOOL LOG_avg_averaging(LOG_avg_control *lac);
/* The flags in force now (the current states and the program's own bits). */
WORD LOG_avg_effective_flags(LOG_avg_control *lac);
void LOG_avg_control_delete(LOG_avg_control *lac);

/* LOG_open_n with the header lines as an array of `n` texts (a NULL text ends it early). */
BOOL LOG_open_lines(LOG_file *lf, CONF_node *root, CONF_node *local, KIVMSG_link *link,
                    const char *const *lines, size_t n);

/* A program's combined link (INST_link) is accepted wherever a bus link is: these calls act
 * on its bus link `msg_lnk`. */
template <class Link>
concept LOG_combined_link = requires(Link *l) { l->msg_lnk; };

inline const char *LOG_header_arg(const char *line) { return line; }
template <class T>
    requires std::is_integral_v<T> || std::is_null_pointer_v<T>
inline const char *LOG_header_arg(T) { return nullptr; }

template <LOG_combined_link Link, class... Lines>
inline BOOL LOG_open_n(LOG_file *lf, CONF_node *root, CONF_node *local, Link *link, Lines... lines)
{
    const char *list[] = {LOG_header_arg(lines)..., nullptr};
    return LOG_open_lines(lf, root, local, &link->msg_lnk, list, sizeof...(lines));
}
template <LOG_combined_link Link>
inline void LOG_register_link(LOG_file *lf, Link *link, LOG_time_callback monitor_cb,
                              LOG_time_callback avg_cb)
{
    LOG_register_link(lf, &link->msg_lnk, monitor_cb, avg_cb);
}
template <LOG_combined_link Link>
inline void LOG_write(LOG_file *lf, Link *link, const char *key, FTIME t)
{
    LOG_write(lf, &link->msg_lnk, key, t);
}
template <LOG_combined_link Link>
inline void LOG_avg_register_link(LOG_avg_control *lac, Link *link)
{
    LOG_avg_register_link(lac, &link->msg_lnk);
}

#endif
