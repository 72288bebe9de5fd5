/* The frame's start-up ladder, the registration and the exit handler that undoes the stages. */
#include "frame_internal.h"

#include "libkiv.h"
#include "usage.h"
#include "util.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <vector>

// Takes a client's table from the command line to the comms loop, in an order where later steps
// build on what earlier ones set up. A step that succeeds puts its undo on g_undo through reach,
// and the exit handler runs the undos backwards, so a failed start, a hook that calls exit and a
// normal end unwind just what was reached. The set-up helpers that can fail with a code return 0
// to go on; another value becomes the program's exit code.
INST_link g_lnk;
LOG_file g_logfile;
LOG_avg_control g_lac;
const char *g_logname = "";
int g_bad_reports = 0;
int g_sys_init = 0;
const FRAME_client *g_frame_client = nullptr;

namespace {

/* The undo of each stage reached, in order; g_sys_init counts them. */
std::vector<void (*)(void)> g_undo;

// Called after a stage has succeeded, so that a failed stage is not undone. A null undo is stored
// too: it keeps g_sys_init equal to the number of stages, and the exit handler steps over it.
void reach(void (*undo)(void))
{
    g_undo.push_back(undo);
    g_sys_init = int(g_undo.size());
}

void atexit_cleanup(void)
{
    UTIL_atexit_set_signal_mask();
    while (g_sys_init > 0) {
        // With three stages reached this takes entries 2, 1 and 0. The count drops before the
        // call, so during an undo g_sys_init no longer includes the stage being taken down.
        void (*undo)(void) = g_undo[size_t(--g_sys_init)];
        if (undo)
            undo();
    }
    g_undo.clear();
}

void disconnect_links(void)
{
    INST_disconnect(&g_lnk);
}

void close_logfile(void)
{
    LOG_close(&g_logfile);
}

void delete_avg_control(void)
{
    LOG_avg_control_delete(&g_lac);
}

void cleanup_instrument(void)
{
    // Undos take no arguments, so the table comes from g_frame_client, which FRAME_main sets
    // before it registers the exit handler.
    if (g_frame_client->instrument_cleanup)
        g_frame_client->instrument_cleanup();
}

/* A failed step: the text with its location (the file and line of the check), then the
 * step's exit code. */
__attribute__((format(printf, 4, 5))) int fail_at(const char *file, int line, int code,
                                                   const char *fmt, ...)
{
    fputs(g_dbg_msg_title, stderr);
    va_list ap;
    va_start(ap, fmt);
    vfprintf(stderr, fmt, ap);
    va_end(ap);
    fprintf(stderr, " (%s:%i)\n", file, line);
    return code;
}
// A macro, so that the location printed is that of the failing check and not of fail_at.
#define FAIL(code, ...) fail_at(__FILE_NAME__, __LINE__, (code), __VA_ARGS__)

int assertion_failed(const char *file, int line, int code, const char *what)
{
    fprintf(stderr, "%sassertion failed (%s:%i): %s\n", g_dbg_msg_title, file, line, what);
    return code;
}
#define ASSERTION_FAILED(code, what) assertion_failed(__FILE_NAME__, __LINE__, (code), (what))

int code_or(int code, int usual)
{
    // A client that sets wait to 5 gets 5 instead of the usual 6; one that leaves it 0 gets 6.
    return code ? code : usual;
}

struct tree_free {
    // Held in a unique_ptr, so the early returns of FRAME_main free the tree without a call of
    // their own.
    void operator()(CONF_node *root) const { CONF_free(root); }
};
using tree_ptr = std::unique_ptr<CONF_node, tree_free>;

/* One serial port of the start-up: where it is and its line settings. */
struct port_setting {
    SERIALD_connect_params connect = {};
    SERIALD_port_params params = {};
    // The two records above hold a usable port only while this is TRUE.
    BOOL given = FALSE;
};

BOOL split_port(CONF_node *local, const char *key, port_setting &p)
{
    const char *text = CONF_lookup(local, key);
    // A missing key and a text that does not split give the same FALSE; the caller decides whether
    // that matters.
    p.given = text && SERIALCOM_breakdown_port_string(text, &p.connect, &p.params);
    return p.given;
}

/* The start-up's records; they live as long as the program runs. */
struct startup {
    port_setting port, out_port;
    std::vector<port_setting> more;
    KIVMSG_connect_params msg_params = {};
};

BOOL open_links(const FRAME_client *c, startup &s, CONF_node *root, CONF_node *local,
                const char *prefix)
{
    // Sized before the loop because INST_port keeps pointers to these elements; growing the vector
    // later would move them.
    s.more.resize(c->n_ports);
    std::vector<INST_port> more;
    for (size_t i = 0; i < c->n_ports; ++i) {
        const FRAME_port &fp = c->ports[i];
        BOOL given = split_port(local, fp.key, s.more[i]);
        if (fp.enabled)
            *fp.enabled = given;
        // The list for the connect call leaves out ports without a value, while s.more keeps one
        // entry for each port of the table.
        if (given)
            more.push_back({fp.link, &s.more[i].connect});
    }
    s.msg_params.host_override = KIVMSG_get_host_str(root, local);
    s.msg_params.id_str = prefix;
    return INST_connect_ports(&g_lnk, &s.msg_params, s.port.given ? &s.port.connect : nullptr,
                              s.out_port.given ? &s.out_port.connect : nullptr, more.data(),
                              more.size());
}

void register_instrument(const FRAME_client *c, CONF_node *root, CONF_node *local,
                         const char *prefix)
{
    NET_SERVER_InstrumentInfo ii;
    KIVMSG_register_init(&ii);
    UTIL_strncpynt(ii.type, c->type, sizeof ii.type);
    const char *name = CONF_lookup(local, "DisplayName");
    UTIL_strncpynt(ii.display_name, name ? name : prefix, sizeof ii.display_name);
    // Without the key, id_ch stays as KIVMSG_register_init left it.
    if (const char *id = CONF_lookup(local, "IdentifierChar"))
        ii.id_ch = id[0];
    KIVMSG_do_tags(&ii, root, local);
    KIVMSG_register_instrument(&g_lnk, &ii);
}

void apply_port_settings(const FRAME_client *c, startup &s)
{
    if (s.port.given)
        SERIALCOM_set_port_params(&g_lnk.sc_lnk, &s.port.params);
    if (s.out_port.given)
        SERIALCOM_set_port_params(g_lnk.log_sc_lnk_enabled ? &g_lnk.log_sc_lnk : nullptr,
                                  &s.out_port.params);
    // The index fits both arrays because open_links gave s.more one entry for each of c->ports.
    for (size_t i = 0; i < c->n_ports; ++i)
        if (s.more[i].given)
            SERIALCOM_set_port_params(c->ports[i].link, &s.more[i].params);
}

void subscribe(const FRAME_client *c)
{
    static const char *const log_only[] = {"log", nullptr};
    // A client's own groups replace the default, so a client that wants "log" as well has to list
    // it.
    for (const char *const *g = c->groups ? c->groups : log_only; *g; ++g)
        KIVMSG_add_filter(&g_lnk, 1, 0, 0, -1, 0, nullptr, *g);
    if (c->subscribe)
        c->subscribe(&g_lnk);
}

void register_links(const FRAME_client *c)
{
    // Attached under the same condition under which open_logging opened the file; the averaging
    // control below follows its option in the same way.
    if (c->header_line)
        LOG_register_link(&g_logfile, &g_lnk, c->write_monitor, c->write_avg);
    if (!(c->options & FRAME_NO_AVG_CONTROL))
        LOG_avg_register_link(&g_lac, &g_lnk);
    if (c->register_links)
        c->register_links(&g_lnk);
    INST_set_message_proc(&g_lnk, c->message_proc, nullptr);
}

/* Steps 12 to 15: the data file and the averaging control. */
int open_logging(const FRAME_client *c, CONF_node *root, CONF_node *local)
{
    if (c->header_line) {
        if (!LOG_init(&g_logfile))
            return FAIL(code_or(c->codes.log, 7), "Unable to init log file");
        if (c->define_records)
            c->define_records(&g_logfile, local);
        if (!LOG_open_n(&g_logfile, root, local, &g_lnk, c->header_line, nullptr)) {
            // Closed by hand, since close_logfile joins the undo list only after the open has
            // succeeded.
            LOG_close(&g_logfile);
            return FAIL(code_or(c->codes.log, 7), "Unable to open log file");
        }
        /* The clock's first message may name a start before this program began. */
        LOG_first_avg_not_before(&g_logfile, UTIL_ftime());
        reach(close_logfile);
    }
    if (!(c->options & FRAME_NO_AVG_CONTROL)) {
        if (!LOG_avg_control_init(&g_lac, root, local))
            return FAIL(code_or(c->codes.avg_control, 8),
                        "Unable to initialize log average control");
        reach(delete_avg_control);
    }
    return 0;
}

/* Steps 9 to 19, from the links to the end of the set-up; 0 when all went well. */
int set_up(const FRAME_client *c, startup &s, tree_ptr &root, CONF_node *local,
           const char *prefix)
{
    if (!open_links(c, s, root.get(), local, prefix))
        return FAIL(code_or(c->codes.link, 4),
                    "Unable to initialize serial server and message links");
    reach(disconnect_links);
    if (!INST_wait_connected(&g_lnk))
        return FAIL(code_or(c->codes.wait, 6), "Unable to establish link to the server");
    for (size_t i = 0; i < c->n_stages; ++i) {
        const FRAME_stage &st = c->stages[i];
        // A stage that fails is not cleaned up, but those before it are. Its exit code has to be
        // other than 0, which FRAME_main takes for success. The text goes through "%s", so a
        // percent sign in it is printed as it stands.
        if (!st.init(root.get(), local))
            return FAIL(st.exit_code, "%s", st.fail_text);
        reach(st.cleanup);
    }
    if (!(c->options & FRAME_NO_REGISTER))
        register_instrument(c, root.get(), local, prefix);
    if (int code = open_logging(c, root.get(), local))
        return code;
    apply_port_settings(c, s);
    subscribe(c);
    register_links(c);
    if (c->post_init)
        c->post_init(root.get(), local, prefix);
    // The tree ends here, so a hook has to copy what it needs later from root or local. The prefix
    // stays valid, as it is an element of argv.
    root.reset();
    // Reached last and so undone first: the client's cleanup still finds the data file and the
    // links open. A start that fails earlier does not call it.
    reach(cleanup_instrument);
    return 0;
}

} // namespace

int FRAME_main(int argc, char **argv, const FRAME_client *c)
{
    USAGE_on_request(argc, argv,
                     " PREFIX\n  PREFIX names the instrument's section of the station "
                     "configuration\n  ($KIV2_CONF, else $KIV/etc/kiv2.conf) and is the "
                     "program's name on the message bus.\n");
    if (argc < 2) {
        fprintf(stderr, "%sUsage: %s PREFIX\n", g_dbg_msg_title,
                argc > 0 && argv[0] ? argv[0] : "");
        return 1;
    }
    const char *prefix = argv[1];
    g_frame_client = c;
    g_logname = prefix;
    g_sys_init = 0;
    // Registered once g_undo exists, so at exit the handler runs before that vector is destroyed.
    atexit(atexit_cleanup);
    UTIL_exit_signal_poll_setup();
    if (!LIBKIV_init(prefix))
        return ASSERTION_FAILED(2, "LIBKIV_init(argv[1])");
    reach(LIBKIV_cleanup);

    tree_ptr root(CONF_get_default());
    if (!root)
        return 3; // the loader has said why, in one line (no KIV, no file, a syntax error)
    startup s;
    KIVMSG_init_params(&s.msg_params);
    CONF_node *local = CONF_lookup_tree(root.get(), prefix);
    if (!local)
        return FAIL(code_or(c->codes.prefix, 3), "Unable to find prefix \"%s\", aborting", prefix);
    // No port has been read and no link opened yet, so this hook can only prepare the client's own
    // state. It may end the program with exit; the handler then undoes the library's start.
    if (c->pre_init)
        c->pre_init(root.get(), local, prefix);
    if (!(c->options & FRAME_NO_PORT) && !split_port(local, "Port", s.port))
        return FAIL(3, "No/invalid port specified, aborting");
    // Optional, unlike "Port": the result is ignored and s.out_port.given carries it to the later
    // steps.
    if (!(c->options & FRAME_NO_OUTPORT))
        split_port(local, "OutPort", s.out_port);
    if (int code = set_up(c, s, root, local, prefix))
        return code;

    // After post_init and before the first pass, so whatever the set-up left in the averagers is
    // cleared before the loop starts.
    if (c->clear_avgs)
        c->clear_avgs();
    UTIL_startupokay();
    return frame_loop(c);
}
