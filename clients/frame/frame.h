/* The client frame: what every instrument client program is built on. A client is one table of
 * hooks and settings (FRAME_client); its main() hands the table to FRAME_main, which runs the
 * start-up ladder, registers the instrument, runs the comms loop and, at exit, undoes each
 * stage it reached. The README ("Instrument clients") describes what a client sees. */
#ifndef KIV2_CLIENT_FRAME_H
#define KIV2_CLIENT_FRAME_H

#include "conf.h"
#include "consts.h"
#include "inst.h"
#include "kivmsg.h"
#include "log.h"

/* ---- Program-wide state, owned by the frame, alive until exit ---------------------------- */
extern INST_link g_lnk;          /* bus link and serial links */
extern LOG_file g_logfile;       /* the data file */
extern LOG_avg_control g_lac;    /* the averaging control; `systemflags` is a log column */
extern const char *g_logname;    /* the prefix; first argument of every monitor text */
extern int g_bad_reports;        /* reports that failed to parse since comms last started */
extern int g_sys_init;           /* start-up stages reached; the exit handler undoes them */

/* ---- Pauses of the comms loop ----------------------------------------------------------- */
typedef enum FRAME_pause_kind {
    FRAME_PAUSE_NONE = 0,   /* the next pass starts at once */
    FRAME_PAUSE_FSLEEP,     /* `seconds`, handling bus messages and timed events as they
                             * come (INST_sleep); the bus link gone is found by the next pass */
    FRAME_PAUSE_INST_SLEEP, /* INST_sleep(&g_lnk, seconds); the bus link gone ends the program */
    FRAME_PAUSE_YIELD       /* UTIL_sched_yield() */
} FRAME_pause_kind;

typedef struct FRAME_pause {
    FRAME_pause_kind kind = FRAME_PAUSE_NONE;
    double seconds = 0;
    BOOL then_messages = FALSE; /* one more KIVMSG_process_messages pass after the pause */
} FRAME_pause;

/* ---- Variations of the start-up -------------------------------------------------------- */
/* A start-up stage of the client's own (as a channel system), run after the link is up and
 * before the registration; its failure prints the text (with the location) and ends the
 * program with its code; the exit handler calls `cleanup` (may be NULL) once it was reached. */
typedef struct FRAME_stage {
    BOOL (*init)(CONF_node *root, CONF_node *local) = nullptr;
    void (*cleanup)(void) = nullptr;
    const char *fail_text = nullptr;
    int exit_code = 0;
} FRAME_stage;

/* A further serial port of the client: the key of its port string in the subtree, the link
 * (opened by INST_connect after the others, its line settings applied with theirs) and where
 * to say whether the key gave a port (may be NULL). A value that does not split is ignored. */
typedef struct FRAME_port {
    const char *key = nullptr;
    SERIALCOM_link *link = nullptr;
    BOOL *enabled = nullptr;
} FRAME_port;

/* Options of FRAME_client.options. */
#define FRAME_NO_PORT 0x01          /* no instrument port: "Port" is not read */
#define FRAME_NO_OUTPORT 0x02       /* "OutPort" is not read */
#define FRAME_NO_AVG_CONTROL 0x04   /* no averaging control stage */
#define FRAME_DROP_ON_FAILED_START 0x08 /* drop_comms before "Failed to initialize comms" */
#define FRAME_NO_REGISTER 0x10      /* no instrument is registered (a listener of the bus) */
/* The client polls: a reply belongs to the period in which its poll went out (the pauses
 * between polls hand out the bus messages), so reports are parsed without a message pass. */
#define FRAME_POLLED 0x20

/* Exit codes of the frame's stages; 0 takes the usual one (shown). */
typedef struct FRAME_codes {
    int link = 0;        /* 4: INST_connect failed */
    int wait = 0;        /* 6: INST_wait_connected failed */
    int log = 0;         /* 7: LOG_init or LOG_open_n failed */
    int avg_control = 0; /* 8: LOG_avg_control_init failed */
    int prefix = 0;      /* 3: the prefix is not in the station tree */
} FRAME_codes;

/* ---- The client's table ----------------------------------------------------------------
 * The hooks' contracts are those of the README; a NULL hook does nothing. Without
 * start_comms the program has no comms step (a controller without an instrument). */
typedef struct FRAME_client {
    const char *type = nullptr;        /* registration type string */
    const char *header_line = nullptr; /* data file header line; NULL: no data file */

    void (*pre_init)(CONF_node *root, CONF_node *local, const char *prefix) = nullptr;
    void (*post_init)(CONF_node *root, CONF_node *local, const char *prefix) = nullptr;
    BOOL (*start_comms)(void) = nullptr;
    BOOL (*instrument_work)(void) = nullptr;
    BOOL (*process_report)(const char *line) = nullptr;
    void (*drop_comms)(void) = nullptr;
    KIVMSG_msg_proc message_proc = nullptr;
    LOG_time_callback write_avg = nullptr;
    LOG_time_callback write_monitor = nullptr;
    void (*clear_avgs)(void) = nullptr;
    void (*instrument_cleanup)(void) = nullptr;
    /* LOG_define_record of every record, between LOG_init and LOG_open_n. */
    void (*define_records)(LOG_file *lf, CONF_node *local) = nullptr;

    FRAME_pause short_pause = {}; /* while the last attempt or working period succeeded */
    FRAME_pause long_pause = {};  /* while comms stay down */
    unsigned options = 0;         /* FRAME_* */
    FRAME_codes codes = {};

    /* Subscription groups, NULL-ended; NULL: "log" only. */
    const char *const *groups = nullptr;
    /* Further subscriptions (by tag or type), after the groups. */
    void (*subscribe)(INST_link *link) = nullptr;
    /* Further library layers to attach to the link, after the data file and averaging
     * control (as IO_register_link). */
    void (*register_links)(INST_link *link) = nullptr;
    /* Work of each pass between the comms step and the message pass (as a second link). */
    void (*loop_work)(void) = nullptr;

    const FRAME_stage *stages = nullptr;
    size_t n_stages = 0;
    const FRAME_port *ports = nullptr;
    size_t n_ports = 0;
} FRAME_client;

/* Runs the program; gives the exit code for main to return. */
int FRAME_main(int argc, char **argv, const FRAME_client *client);

/* ---- Calls for the hooks ----------------------------------------------------------------- */
/* A monitor text of the frame's kind: an error, stamped with the current whole second; `fmt`
 * takes the prefix as its one argument ("%s: Comms lost"). */
void FRAME_monitor(const char *fmt);
/* Hands out the bus messages waiting for the client, to the frame's layers and its
 * message_proc. A hook that waits long outside the loop (a long start of comms) calls it
 * between its waits, so that average boundaries and file switches take effect as they come
 * rather than all at once when the hook returns. */
void FRAME_hand_out_messages(void);
/* FRAME_parse_report, FRAME_start_report and FRAME_work_report first hand out the bus
 * messages that arrived while the client waited for the report (unless FRAME_POLLED), so that
 * a report read after an average boundary lands in the new period and one read after a file
 * switch in the new file. */
/* A report of a client with its own rule for bad reports: the result of process_report. */
BOOL FRAME_parse_report(const char *line);
/* The report that start_comms read first: clears the bad-report count, then parses it. */
BOOL FRAME_start_report(const char *line);
/* A hook found the instrument out of step (a command it sent failed) and ran the client's
 * drop_comms itself: the loop takes comms as down without "%s: Comms lost" and starts them
 * again at its next pass, reporting the restore as after a loss. */
void FRAME_comms_dropped(void);
/* A report read by instrument_work: parses it and applies the bad-report rule. FALSE when
 * comms are lost ("%s: Excessive bad reports" has then been sent). */
BOOL FRAME_work_report(const char *line);
/* A report that a hook judged bad itself (outside process_report): the bad-report rule, FALSE
 * when comms are lost, as for FRAME_work_report. */
BOOL FRAME_bad_report(void);

#endif
