/* IO: the station's named channels on the bus.
 *
 * The channel cache keeps the latest instant, running average and average of every analog
 * channel announced on the links that registered with it (MSG_IO_INSTANT, MSG_IO_RUNNINGAVG,
 * MSG_IO_AVG, taken inside KIVMSG_process_messages); the channels of a program that leaves
 * the bus are forgotten. Input sets publish a program's own channels; output sets take the
 * set requests for its outputs. Channel names have at most 31 characters and are compared
 * exactly, except in digital set requests (their receivers compare without case). */
#ifndef KIV2_IO_H
#define KIV2_IO_H

#include "conf.h"
#include "consts.h"
#include "kivmsg.h"
#include "log.h"

/* ---- The channel cache ---- */
BOOL IO_init(void);
void IO_cleanup(void);
/* The cache follows the channel messages of `link`, and the output sets get the set requests
 * arriving on it. Registering a link twice changes nothing. */
BOOL IO_register_link(KIVMSG_link *link);
/* The latest value of a channel, or the missing value when none is known. */
double IO_lookup(const char *name);
double IO_lookup_runningavg(const char *name);
double IO_lookup_avg(const char *name);

/* ---- Requests to the owners of channels ---- */
/* Asks the owner of analog output `name` to set it (MSG_IO_SET_REAL, to every program). */
BOOL IO_set(KIVMSG_link *link, const char *name, double value);
/* Asks the owners of digital outputs to set them (MSG_IO_SET_DIGITAL): `names` lists up to 32
 * channels joined by ';', the i-th on bit i; bit i of `bits` is its state, set when bit i of
 * `mask` is. An empty name leaves its bit unused. */
BOOL IO_set_digital(KIVMSG_link *link, const char *names, DWORD bits, DWORD mask);
/* Ask every owner of analog (digital) channels to send their values again. */
BOOL IO_request_resend_real(KIVMSG_link *link);
BOOL IO_request_resend_digital(KIVMSG_link *link);

/* ---- Input sets: a program's own analog channels ----
 * One variable per child of a subtree: the define callback gets the child's name and value
 * and, to define a variable, sets `valid`, the getter and its parameter, and the format of its
 * column in the data file. The channel is named after the child. */
typedef BOOL (*IO_real_input_get_func)(const char *name, void *get_pd, double *value);
typedef struct IO_real_input_var_defn {
    const char *name;    /* in: the child's name, the channel's name */
    const char *channel; /* in: the child's value, NULL when it has none */
    BOOL valid;          /* out */
    IO_real_input_get_func get;
    void *get_pd;
    const char *def_fmt; /* the column's format; NULL gives "*@03.4f" */
} IO_real_input_var_defn;
typedef void (*IO_real_input_define_func)(IO_real_input_var_defn *def);

struct io_input_set;
typedef struct IO_real_input_def {
    struct io_input_set *impl;
} IO_real_input_def;

BOOL IO_real_input_init(IO_real_input_def *set);
/* Defines the variables. With `table`, gives the data-file table: the rows of `base` (if
 * any) and one row per variable, its period average; with `list`, the record list: `base_list`
 * (if any) and the variables' names, joined by ';'. Both belong to the set. */
BOOL IO_real_input_build(IO_real_input_def *set, CONF_node *subtree,
                         IO_real_input_define_func define, const LOG_map_defn *base,
                         LOG_map_defn **table, const char *base_list, const char **list);
/* Samples every getter; the values enter the averages while `lac` allows (always without one). */
void IO_real_input_update(IO_real_input_def *set, LOG_avg_control *lac);
/* MSG_IO_INSTANT with the latest values and MSG_IO_RUNNINGAVG with the running averages, 64
 * channels per message. */
BOOL IO_real_input_send_instant(IO_real_input_def *set, KIVMSG_link *link);
/* MSG_IO_AVG with the averages of the period that began at `start`. */
BOOL IO_real_input_send_avg(IO_real_input_def *set, KIVMSG_link *link, FTIME start);
void IO_real_input_clear_avg(IO_real_input_def *set);
void IO_real_input_delete(IO_real_input_def *set);

/* ---- Output sets: a program's own analog outputs ----
 * One output per child: the define callback sets `valid` and the callback that a set request
 * for that name calls with the value asked for. Set requests reach every output set of the
 * program through any link registered with IO_register_link or IO_real_output_register_link. */
typedef void (*IO_real_output_set_func)(const char *name, void *set_pd, double value);
typedef struct IO_real_output_var_defn {
    const char *name;  /* in: the child's name, the output's channel name */
    const char *value; /* in: the child's value, NULL when it has none */
    BOOL valid;        /* out */
    IO_real_output_set_func set;
    void *set_pd;
} IO_real_output_var_defn;
typedef void (*IO_real_output_define_func)(IO_real_output_var_defn *def);

struct io_output_set;
typedef struct IO_real_output_def {
    struct io_output_set *impl;
} IO_real_output_def;

BOOL IO_real_output_init(IO_real_output_def *set);
BOOL IO_real_output_build(IO_real_output_def *set, CONF_node *subtree,
                          IO_real_output_define_func define);
/* The set requests arriving on `link` reach the output sets; may come before the set is built. */
BOOL IO_real_output_register_link(IO_real_output_def *set, KIVMSG_link *link);
void IO_real_output_delete(IO_real_output_def *set);

/* A program's combined link (INST_link) is accepted wherever a bus link is. */
template <LOG_combined_link Link> inline BOOL IO_register_link(Link *link)
{
    return IO_register_link(&link->msg_lnk);
}
template <LOG_combined_link Link> inline BOOL IO_set(Link *link, const char *name, double value)
{
    return IO_set(&link->msg_lnk, name, value);
}
template <LOG_combined_link Link>
inline BOOL IO_set_digital(Link *link, const char *names, DWORD bits, DWORD mask)
{
    return IO_set_digital(&link->msg_lnk, names, bits, mask);
}
template <LOG_combined_link Link> inline BOOL IO_request_resend_real(Link *link)
{
    return IO_request_resend_real(&link->msg_lnk);
}
template <LOG_combined_link Link> inline BOOL IO_request_resend_digital(Link *link)
{
    return IO_request_resend_digital(&link->msg_lnk);
}
template <LOG_combined_link Link>
inline BOOL IO_real_input_send_instant(IO_real_input_def *set, Link *link)
{
    return IO_real_input_send_instant(set, &link->msg_lnk);
}
template <LOG_combined_link Link>
inline BOOL IO_real_input_send_avg(IO_real_input_def *set, Link *link, FTIME start)
{
    return IO_real_input_send_avg(set, &link->msg_lnk, start);
}
template <LOG_combined_link Link>
inline BOOL IO_real_output_register_link(IO_real_output_def *set, Link *link)
{
    return IO_real_output_register_link(set, &link->msg_lnk);
}

#endif
