/* UTIL: time, sleeps and yields, string and field parsing, signals and start-up report. */
#ifndef KIV2_UTIL_H
#define KIV2_UTIL_H

#include "consts.h"
#include <ctime>
#include <sys/select.h>

/* ---- Time ------------------------------------------------------------------------------
 * Every program reads the time only here. The clock can be shifted and sped up for tests
 * through the environment (see the README, "Testing"):
 *   KIV2_TIME_OFFSET  seconds added to the real clock (fractions and signs allowed)
 *   KIV2_TIME_RATE    how many clock seconds pass per real second (default 1)
 *   KIV2_TIME_ANCHOR  real epoch second from which the rate counts (default 0)
 * clock = anchor + offset + (real - anchor) * rate. Sleeps last clock seconds. */
FTIME UTIL_ftime(void);
/* Real seconds that pass while the clock advances by `clock_seconds`. */
double UTIL_real_duration(double clock_seconds);
/* Sleeps `seconds` of clock time; returns early only on a stop signal, and at once when a
 * stop was already signalled, so a program's loops end promptly. */
void UTIL_fsleep(double seconds);
/* Sleeps like UTIL_fsleep, but ends as soon as `fd` has input to read: TRUE then, FALSE when
 * the time ran out or a stop was signalled. A descriptor that hangs up or fails is no
 * longer watched (the sleep lasts its time), so a loop around it never spins. */
BOOL UTIL_fsleep_fd(double seconds, int fd);
/* Gives up the processor until the library has work for the caller or a short while
 * has passed, so a loop that only yields stays idle. */
void UTIL_sched_yield(void);
/* Wakes every thread waiting in UTIL_sched_yield; the library calls it when work arrives. */
void UTIL_wake_yielders(void);
/* Waits like UTIL_sched_yield, but up to `seconds` of clock time (at most a quarter of a real
 * second at a time, so that a stop signal is seen promptly); TRUE when woken by activity. */
BOOL UTIL_wait_activity(double seconds);
time_t UTIL_timegm(struct tm *tm);

/* ---- Numbers ---------------------------------------------------------------------------- */
/* TRUE for the missing value 9.999e-99 (also when it went through a little arithmetic noise). */
BOOL UTIL_is_missing(double value);
/* The decimal number at the start of `text` (leading blanks and a sign allowed, then digits
 * with an optional point and exponent; what follows is ignored: "370;5" gives 370). A text
 * without such a number, a NULL text and a number out of the range of a double give the
 * missing value. Independent of the locale. */
double UTIL_atofv(const char *text);
/* TRUE when the whole of `text` (blanks around it allowed) is one such decimal number within
 * the range of a double, then given in `*value`; FALSE, leaving `*value` alone, for any other
 * text ("12abc", "nan", "inf", "1e999") and NULL. The missing value's own text reads as it. */
BOOL UTIL_parse_number(const char *text, double *value);
/* A duration or other mixed-radix number: parts split at any of `delims`, each a plain
 * number (blanks around it allowed), folded as value = value * inc + part, so with ":" and
 * 60 the texts "45", "2:30" and "1:00:00" give 45, 150 and 3600. A leading '-' negates the
 * whole. An empty part, a part that is not wholly a number, or a NULL text give the missing
 * value. */
double UTIL_parse_delimited_inc(const char *text, const char *delims, double inc);
/* `value` brought into [lo, hi) by whole turns of (hi - lo): UTIL_wrap(370, 0, 360) is 10,
 * UTIL_wrap(-10, 0, 360) is 350. A value that is not finite or an empty range is returned
 * as it is. */
double UTIL_wrap(double value, double lo, double hi);
/* The smallest power of two not below `n` (1 for 0); 0 when it does not fit in a size_t. */
size_t UTIL_roundup_p2(size_t n);

/* ---- Texts and byte buffers ------------------------------------------------------------ */
/* Copies at most size - 1 bytes of `src` and always terminates `dst` (nothing happens when
 * size is 0). TRUE when the whole text fit; FALSE when it was cut or an argument is NULL. */
BOOL UTIL_strncpynt(char *dst, const char *src, size_t size);
/* strcmp without regard to ASCII letter case: below, at or above 0. NULL sorts first. */
int UTIL_strcasecmp(const char *a, const char *b);
/* Removes leading and trailing white space in place; gives `text`. */
char *UTIL_strip_lead_trail_space(char *text);
/* TRUE when the whole of `text` matches `pattern`, in which '*' stands for any run of
 * characters (also none); every other character matches itself, letter case included. */
BOOL UTIL_wildcard_match(const char *text, const char *pattern);
/* The value of a hexadecimal digit ('0'-'9', 'A'-'F', 'a'-'f'); -1 for any other character. */
int UTIL_hex_digit(char c);
/* Field `n` (from 0) of `text` split at any of the characters of `delims`; adjacent
 * delimiters enclose an empty field ("a,,b" has the fields "a", "" and "b"). Copies it into
 * `out` (always terminated). FALSE when the text has no field n, or when the field does not
 * fit in `size` bytes (then `out` holds its first size - 1 bytes). */
BOOL UTIL_stringfield(const char *text, int n, const char *delims, char *out, size_t size);
/* As UTIL_stringfield, but a run of delimiters counts as one and delimiters at the start
 * and the end are skipped: the fields are the words of the text ("  a  b " has the fields
 * "a" and "b"). */
BOOL UTIL_stringfield_consec(const char *text, int n, const char *delims, char *out, size_t size);
/* Moves the `size` bytes of `buf` by `shift`: a negative shift drops -shift bytes at the
 * front (the rest moves down), a positive one drops bytes at the end (the rest moves up).
 * The bytes that come free are zeroed. */
void UTIL_shift_array(void *buf, size_t size, long shift);

/* ---- Paths ------------------------------------------------------------------------------
 * The path a server process (with its own working directory) must be handed for a
 * configured file or port text: an absolute path stays as it is; a relative one is taken
 * under the installation root $KIV, or under the current directory when KIV is not set.
 * FALSE for an empty or NULL text, or when the result does not fit in `size` (then `out`
 * holds the empty text). */
BOOL UTIL_make_relative(const char *text, char *out, size_t size);

/* ---- Select ------------------------------------------------------------------------------
 * After select() failed with EBADF: drops every descriptor from 0 to *maxfd that is no
 * longer open from both sets (either may be NULL) and lowers *maxfd to the highest one
 * still set, -1 when none is. Gives the number of descriptors dropped. */
int UTIL_trim_select_badfd(fd_set *rset, fd_set *wset, int *maxfd);

/* ---- Stop signals, exit handlers, start-up report ----------------------------------------
 * UTIL_exit_signal_poll_setup: SIGINT and SIGTERM no longer end the program but set the stop
 * flag that UTIL_exit_poll reads (and wake UTIL_fsleep). A write to a pipe or socket whose
 * reader is gone gives EPIPE instead of ending the program through SIGPIPE. The handlers
 * restart interrupted system calls; programs started later with exec get the default
 * actions back. FALSE when the handlers could not be installed.
 * UTIL_exit_signal_poll_setup_hup does the same and also turns SIGHUP (the terminal went
 * away) and SIGQUIT (the terminal's quit key) into a stop: for the console and the
 * eavesdropper, which must restore the terminal however they are ended. */
BOOL UTIL_exit_signal_poll_setup(void);
BOOL UTIL_exit_signal_poll_setup_hup(void);
/* TRUE once a stop was signalled. */
BOOL UTIL_exit_poll(void);
/* First call of every exit handler: blocks SIGINT, SIGTERM, SIGHUP and SIGQUIT in the
 * calling thread, so the clean-up runs to its end without interrupted system calls. */
void UTIL_atexit_set_signal_mask(void);
/* Reports that the program's start-up is complete: prints "<title>start-up complete" on
 * stderr (the title is g_dbg_msg_title). Whoever started the program (a technician at the
 * terminal, the test harness reading the captured stderr) knows from it that the program
 * is connected, has its data files open and has entered its main loop. */
void UTIL_startupokay(void);

#endif
