/* The external-program bridge: children on pipes, the lines they are given and the lines they
 * write. At most one line per stream and child is taken in a pass, so no child can hold up
 * the bus or the others; a child that does not read its input only loses its own lines. */
#include "external.h"

#include "external_line.h"
#include "iomux.h"
#include "prgpipe.h"
#include "report.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

/* A child's reports of its bad lines: at most REPORT_BURST in REPORT_WINDOW seconds (the
 * minute of the texts) of the station's clock from the first, so that a child that floods
 * bad lines cannot flood the program's log; the rest are counted, and the count is reported
 * when the window ends. */
constexpr unsigned REPORT_BURST = 10;
constexpr double REPORT_WINDOW = 60;

struct EXTERNAL_running {
    PRGPIPE_link lnk;
    std::string name;               /* the entry's name, for reports */
    BOOL input_refused = FALSE;     /* its input is refused (reported once) */
    unsigned long refused_lines = 0; /* lines for it dropped since then */
    unsigned long overlong_seen = 0; /* its lines too long for any buffer, reported so far */
    unsigned long overlong_noticed = 0; /* and noticed so far */
    FTIME reports_since = -1;       /* start of the window of its reports; -1 none open */
    unsigned reports_shown = 0;     /* reports shown in that window */
    unsigned long reports_held = 0; /* reports suppressed in it */
};

std::vector<EXTERNAL_running> g_external_running; /* in configuration order */
std::vector<PRGPIPE_link> g_external_left; /* children dropped: what they left is ended at exit */
char *g_external_read_buffer;          /* one line buffer for every child */
size_t g_sz_external_read_buffer;
BOOL g_external_posted = FALSE;        /* header lines written: message lines may follow */
std::string g_line;                    /* the line being written, kept for its capacity */

const char SEPARATORS[] = " \t\r\n";

std::vector<std::string> split_words(const char *text)
{
    std::vector<std::string> words;
    std::string_view rest = text ? text : "";
    for (;;) {
        size_t start = rest.find_first_not_of(SEPARATORS);
        if (start == std::string_view::npos)
            return words;
        rest.remove_prefix(start);
        size_t end = rest.find_first_of(SEPARATORS);
        words.emplace_back(rest.substr(0, end));
        if (end == std::string_view::npos)
            return words;
        rest.remove_prefix(end);
    }
}

/* Starts the child of one External entry: the command's words, then "name,value" for every
 * node of the entry that has both. Throws std::bad_alloc when memory runs out. */
void start_entry(CONF_node *entry)
{
    std::vector<std::string> words = split_words(CONF_lookup(entry, "Command"));
    if (words.empty()) {
        REPORT_message(REPORT_HERE, "No command specified");
        return;
    }
    std::vector<std::string> args(words.begin() + 1, words.end());
    for (int i = 0; i < CONF_num_children(entry); ++i) {
        const char *name = CONF_name(CONF_child(entry, i));
        const char *value = CONF_value(CONF_child(entry, i));
        if (name && *name && value && *value)
            args.push_back(std::string(name) + "," + value);
    }
    std::vector<const char *> argv;
    for (const std::string &a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    EXTERNAL_running child;
    child.name = CONF_name(entry);
    g_external_running.reserve(g_external_running.size() + 1);
    if (!PRGPIPE_createchild(words[0].c_str(), &child.lnk, TRUE, argv.data()))
        return;
    KIVFILE_set_quiet(child.lnk.write_stdin); /* write_to_child reports it, naming the entry */
    g_external_running.push_back(std::move(child));
}

/* The shared line buffer, at least `need` bytes. */
BOOL ensure_buffer(size_t need)
{
    if (g_external_read_buffer && g_sz_external_read_buffer >= need)
        return TRUE;
    free(g_external_read_buffer);
    g_sz_external_read_buffer = UTIL_roundup_p2(need);
    if ((g_external_read_buffer = (char *)malloc(g_sz_external_read_buffer)) == NULL) {
        REPORT_assertion_errno(
            REPORT_HERE, "(g_external_read_buffer=(char *)malloc(g_sz_external_read_buffer)) != NULL",
            errno);
        g_sz_external_read_buffer = 0;
        return FALSE;
    }
    return TRUE;
}

/* Queues text for a child's input. A child that stops reading loses its lines, reported once
 * when it begins and once when it reads again; nothing else waits for it. */
void write_to_child(EXTERNAL_running &c, const std::string &text)
{
    if (KIVFILE_write(c.lnk.write_stdin, text.data(), text.size()) >= 0) {
        if (c.input_refused)
            REPORT_message(REPORT_HERE, "Child %s takes its input again; %lu lines were dropped",
                           c.name.c_str(), c.refused_lines);
        c.input_refused = FALSE;
        return;
    }
    if (!c.input_refused) {
        REPORT_message(REPORT_HERE, "Child %s does not take its input (%s); its lines are dropped",
                       c.name.c_str(), errno == ENOBUFS ? "not read fast enough" : strerror(errno));
        c.input_refused = TRUE;
        c.refused_lines = 0;
    }
    ++c.refused_lines;
}

/* Tells how many of a child's reports were suppressed once their window has ended (or the
 * clock went back), or at once with `now_too` when the child goes. */
void release_reports(EXTERNAL_running &c, BOOL now_too)
{
    if (c.reports_since < 0)
        return;
    FTIME now = UTIL_ftime();
    if (!now_too && now >= c.reports_since && now < c.reports_since + REPORT_WINDOW)
        return;
    if (c.reports_held > 0)
        REPORT_message(REPORT_HERE, "Child %s: %lu report(s) of bad lines suppressed",
                       c.name.c_str(), c.reports_held);
    c.reports_since = -1;
    c.reports_shown = 0;
    c.reports_held = 0;
}

/* Whether the next report of a bad line of a child is shown; one that is not is counted. */
bool may_report(EXTERNAL_running &c)
{
    release_reports(c, FALSE);
    if (c.reports_since < 0)
        c.reports_since = UTIL_ftime();
    if (c.reports_shown < REPORT_BURST) {
        ++c.reports_shown;
        return true;
    }
    if (c.reports_held++ == 0)
        REPORT_message(REPORT_HERE, "Child %s writes too many bad lines; their reports are "
                       "suppressed for the rest of the minute", c.name.c_str());
    return false;
}

/* A stderr line: a monitor message, an error when it begins with "-". */
void monitor_line(EXTERNAL_running &c, std::string_view line)
{
    if (line.empty())
        return;
    if (line.find('\0') != std::string_view::npos) {
        if (may_report(c))
            REPORT_message(REPORT_HERE,
                           "Line from the standard error of child %s holds a zero byte; dropped",
                           c.name.c_str());
        return;
    }
    FTIME now = floor(UTIL_ftime());
    if (line[0] == '-')
        KIVMSG_writemonitor(&g_lnk, 1, now, "%s", line.data() + 1);
    else
        KIVMSG_writemonitor(&g_lnk, 0, now, "%s", line.data());
}

/* A stdout line: the message it names, or its report. */
void message_line(EXTERNAL_running &c, std::string_view line)
{
    static EXTERNAL_line_msg m;
    std::string error;
    if (!EXTERNAL_parse_line(line, &m, error)) {
        if (error.empty())
            REPORT_assertion_errno(REPORT_HERE, "EXTERNAL_parse_line(line, &m, error)", ENOMEM);
        else if (may_report(c))
            REPORT_message(REPORT_HERE, "%s", error.c_str());
        return;
    }
    KIVMSG_queue_message(&g_lnk, m.msg->msg, m.flags, m.dest.empty() ? nullptr : m.dest.c_str(),
                         m.data.empty() ? nullptr : m.data.data(), m.data.size(), m.ds_name);
}

typedef void (*line_handler)(EXTERNAL_running &c, std::string_view line);

/* Takes the next whole line of handle `h`, if one is waiting, and hands it on. Gives the
 * bytes it took out of the handle (line and line end), 0 when none was taken. */
size_t take_line(EXTERNAL_running &c, int h, line_handler handle_line)
{
    int len = KIVFILE_read_offsetof(h, "\n");
    if (len < 0 || !ensure_buffer((size_t)len + 1))
        return 0;
    int got = KIVFILE_readuntil_int(h, g_external_read_buffer, g_sz_external_read_buffer, "\n", 1);
    if (got < 0)
        return 0;
    handle_line(c, std::string_view(g_external_read_buffer, (size_t)got));
    return (size_t)got + 1;
}

/* Reports lines that the library dropped whole because no buffer could hold them. */
void report_overlong(EXTERNAL_running &c)
{
    KIVFILE_status out, err;
    if (!KIVFILE_get_status(c.lnk.read_stdout, &out) || !KIVFILE_get_status(c.lnk.read_stderr, &err))
        return;
    unsigned long total = out.overlong_lines + err.overlong_lines;
    if (total == c.overlong_noticed)
        return;
    c.overlong_noticed = total;
    if (!may_report(c))
        return; /* the next report shown counts these too */
    REPORT_message(REPORT_HERE, "Child %s: %lu line(s) longer than %zu bytes dropped",
                   c.name.c_str(), total - c.overlong_seen, (size_t)KIVFILE_MAX_BUFFER);
    c.overlong_seen = total;
}

/* Takes every whole line that a child which has exited left, and no more: what the pipes held
 * when it was noticed, so that another process that still writes on them cannot hold us. */
void take_last_lines(EXTERNAL_running &c)
{
    KIVFILE_status out, err;
    size_t left_out = KIVFILE_get_status(c.lnk.read_stdout, &out) ? out.in_buffered : 0;
    size_t left_err = KIVFILE_get_status(c.lnk.read_stderr, &err) ? err.in_buffered : 0;
    while (left_out > 0 || left_err > 0) {
        size_t took_err = left_err > 0 ? take_line(c, c.lnk.read_stderr, monitor_line) : 0;
        size_t took_out = left_out > 0 ? take_line(c, c.lnk.read_stdout, message_line) : 0;
        if (took_err == 0 && took_out == 0)
            break;
        left_err -= std::min(left_err, took_err);
        left_out -= std::min(left_out, took_out);
    }
    report_overlong(c);
}

void drop_dead_children()
{
    for (auto it = g_external_running.begin(); it != g_external_running.end();) {
        if (!PRGPIPE_test_dead(&it->lnk)) {
            ++it;
            continue;
        }
        take_last_lines(*it);
        release_reports(*it, TRUE);
        char how[96];
        REPORT_message(REPORT_HERE, "Child exited prematurely; deleted: entry %s, %s",
                       it->name.c_str(), PRGPIPE_describe_end(&it->lnk, how, sizeof how));
        /* Reaped already; this closes its handles, whose descriptors the library closes in
         * the dispatch thread's next step, under the dispatch mutex, and asks what it started
         * to end. Whatever of that is still there at exit is ended with the other children. */
        PRGPIPE_release(&it->lnk);
        try {
            if (it->lnk.group > 0)
                g_external_left.push_back(it->lnk);
        } catch (const std::bad_alloc &) {
            /* It was asked to end; only the final SIGKILL is lost. */
        }
        it = g_external_running.erase(it);
    }
}

} // namespace

BOOL EXTERNAL_init(CONF_node *root)
{
    g_external_running.clear();
    g_external_posted = FALSE;
    CONF_node *control = CONF_lookup_tree(root, "Control");
    try {
        for (int i = 0; i < CONF_num_children(control); ++i) {
            CONF_node *entry = CONF_child(control, i);
            const char *type = CONF_lookup(entry, "Type");
            if (type && UTIL_strcasecmp(type, "External") == 0)
                start_entry(entry);
        }
    } catch (const std::bad_alloc &) {
        REPORT_assertion_errno(REPORT_HERE, "start_entry(entry)", ENOMEM);
        return FALSE;
    }
    return ensure_buffer(4096);
}

BOOL EXTERNAL_post_init(void)
{
    try {
        std::string block, line;
        for (size_t i = 0; i < _nmsg_list_count_ext; ++i)
            if (EXTERNAL_format_header(&_nmsg_list_ext[i], line))
                block += line + "\n";
        for (EXTERNAL_running &c : g_external_running)
            write_to_child(c, block);
    } catch (const std::bad_alloc &) {
        REPORT_assertion_errno(REPORT_HERE, "EXTERNAL_format_header(&_nmsg_list_ext[i], line)",
                               ENOMEM);
    }
    g_external_posted = TRUE;
    return TRUE;
}

void EXTERNAL_distribute_msg(KIVMSG_proc_msg *pm)
{
    if (g_external_running.empty() || !g_external_posted)
        return;
    const NETMSG_entry *msg = NETPACK_find_msg_by_type(pm->msg->msg);
    if (!msg)
        return;
    try {
        if (!EXTERNAL_format_message(msg, pm->src_name, pm->dest_name, pm->flags, pm->dsd,
                                     pm->pds, g_line)) {
            REPORT_message(REPORT_HERE, "Message %s from %s does not fit its structure; not passed on",
                           msg->name, pm->src_name);
            return;
        }
        g_line += '\n';
    } catch (const std::bad_alloc &) {
        REPORT_assertion_errno(REPORT_HERE, "EXTERNAL_format_message(...)", ENOMEM);
        return;
    }
    for (EXTERNAL_running &c : g_external_running)
        write_to_child(c, g_line);
}

BOOL EXTERNAL_run(void)
{
    BOOL took = FALSE;
    for (EXTERNAL_running &c : g_external_running) {
        if (take_line(c, c.lnk.read_stderr, monitor_line) > 0)
            took = TRUE;
        if (take_line(c, c.lnk.read_stdout, message_line) > 0)
            took = TRUE;
        report_overlong(c);
        release_reports(c, FALSE);
    }
    drop_dead_children();
    return took;
}

void EXTERNAL_cleanup(void)
{
    /* Every child, with what it started, ends in the same grace, not one grace after another. */
    std::vector<PRGPIPE_link *> links;
    try {
        for (EXTERNAL_running &c : g_external_running) {
            release_reports(c, TRUE);
            links.push_back(&c.lnk);
        }
        for (PRGPIPE_link &l : g_external_left)
            links.push_back(&l);
        PRGPIPE_killchildren(links.data(), links.size());
    } catch (const std::bad_alloc &) {
        for (EXTERNAL_running &c : g_external_running)
            PRGPIPE_killchild(&c.lnk);
    }
    g_external_running.clear();
    g_external_left.clear();
    free(g_external_read_buffer);
    g_external_read_buffer = nullptr;
    g_sz_external_read_buffer = 0;
    g_external_posted = FALSE;
}
