/* LOG_ data files: a program's records, its file with the header that describes them, and
 * the logging clock's messages that write, switch and flush it. */
#include "log.h"

#include "log_bus.h"
#include "log_record.h"
#include "log_writer.h"
#include "netmsg.h"
#include "util.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>

struct LOG_file_impl {
    std::vector<std::unique_ptr<kiv2_log::Record>> records;
    std::vector<std::string> header_lines; /* the program's own, from LOG_open_n */
    std::set<std::string> described; /* variables the current file already describes */
    std::set<std::string> unknown_keys;
    KIVMSG_link *link = nullptr; /* where reports and MSG_LOG_INFO go */
    std::string prefix;
    bool enabled = true;
    LOG_time_callback monitor_cb = nullptr, avg_cb = nullptr;
    FTIME last_avg = NAN, last_monitor = NAN;
    bool avg_started = false; /* the first average record is written */
    FTIME avg_stamp = NAN;    /* the time of the last average record after the first */
    FTIME avg_end = NAN;      /* when its period ended, as far as known */
    FTIME first_not_before = NAN; /* the first average record is not stamped earlier */
    bool avg_pending = false; /* the program's last average record is still to come */
    bool switch_held = false; /* a file switch waits for that record */
    time_t held_at = 0;       /* the time of the switch that waits */
    std::string after_switch; /* records stamped at or after it, for the new file */
    std::unique_ptr<kiv2_log::Writer> writer; /* last: its reports use the members above */
};

namespace {

using kiv2_log::Message;

void print_problem(const std::string &text)
{
    fprintf(stderr, "%s%s\n", g_dbg_msg_title, text.c_str());
}

/* A full file system must not end the program: a write past a file size limit then fails
 * with an error instead of raising SIGXFSZ. */
void keep_running_on_file_limits()
{
    struct sigaction sa;
    if (sigaction(SIGXFSZ, nullptr, &sa) == 0 && sa.sa_handler == SIG_DFL)
        signal(SIGXFSZ, SIG_IGN);
}

kiv2_log::Record *find_record(LOG_file_impl *f, const std::string &key)
{
    for (auto &r : f->records)
        if (r->key == key)
            return r.get();
    return nullptr;
}

std::string file_header(LOG_file_impl *f)
{
    f->described.clear();
    std::string text;
    for (const std::string &line : f->header_lines)
        text += line + "\n";
    for (auto &r : f->records)
        text += kiv2_log::record_header(*r, f->described);
    return text;
}

std::string data_dir(CONF_node *root)
{
    const char *dir = CONF_lookup(root, "Disk;DataDir");
    const char *kiv = getenv("KIV");
    std::string base = (kiv && *kiv) ? kiv : "";
    if (!dir || !*dir)
        return base.empty() ? "" : base + "/data";
    if (dir[0] == '/' || base.empty())
        return dir;
    return base + "/" + dir;
}

void send_state(LOG_file_impl *f)
{
    kiv2_log::send_info(f->link, f->enabled);
}

/* The switch that waited for the average record: the old file is complete, the new one
 * begins with the records kept for it. */
void carry_out_switch(LOG_file_impl *f)
{
    if (!f->switch_held)
        return;
    f->switch_held = false;
    f->writer->start(f->held_at);
    std::string kept;
    kept.swap(f->after_switch);
    if (!kept.empty())
        f->writer->add(kept);
}


void set_enabled(LOG_file_impl *f, bool enable)
{
    if (enable != f->enabled) {
        carry_out_switch(f);
        f->enabled = enable;
        if (enable)
            f->writer->start(time_t(floor(UTIL_ftime())));
        else
            f->writer->stop();
        kiv2_log::send_monitor(f->link, false, f->prefix,
                               std::string("logging ") + (enable ? "enabled" : "disabled"));
    }
    send_state(f);
}

/* The time a clock message carries, when it is a new one. A repeated clock message (two
 * clocks, or a message sent again) must not write a record twice: the second average would be
 * one of emptied averagers under the same time. */
bool new_time(const Message &m, FTIME &last, FTIME &t)
{
    if (!kiv2_log::data_ok(m, sizeof t))
        return false;
    memcpy(&t, m.data, sizeof t);
    if (!std::isfinite(t) || t == last)
        return false;
    last = t;
    return true;
}

void on_monitor(LOG_file *lf, const Message &m)
{
    FTIME t;
    if (new_time(m, lf->impl->last_monitor, t) && lf->impl->monitor_cb)
        lf->impl->monitor_cb(lf, t);
}

/* An average record is stamped with the start time the message gives, or with the end of
 * the previous record where that is later: after a restart of the control program its first
 * message names a start one period before the restart, inside the previous record. A record
 * lasts as long as the one before it, unless the clock's interval changed in between; its
 * period ended by the time its message is handled, which bounds that guess. The program's
 * first record (begun whenever the program or the clock started) gives no length. */
void on_average(LOG_file *lf, const Message &m)
{
    LOG_file_impl *f = lf->impl;
    FTIME t;
    if (!new_time(m, f->last_avg, t))
        return;
    FTIME stamp = f->avg_end > t ? f->avg_end : t;
    /* The clock's first message names its own start less one period, which may lie before
     * this program began: the record holds nothing from before the program's start. */
    if (!f->avg_started && f->first_not_before > stamp)
        stamp = f->first_not_before;
    f->avg_end = std::isfinite(f->avg_stamp)
                     ? std::min(stamp + (stamp - f->avg_stamp), floor(UTIL_ftime()))
                     : NAN;
    if (f->avg_started)
        f->avg_stamp = stamp;
    f->avg_started = true;
    if (f->avg_cb)
        f->avg_cb(lf, stamp);
}

void on_switch(LOG_file_impl *f, const Message &m)
{
    NET_LOG_SwitchFiles sw;
    if (!kiv2_log::data_ok(m, sizeof sw))
        return;
    memcpy(&sw, m.data, sizeof sw);
    time_t at = time_t(sw.switchtime);
    if (f->enabled && f->switch_held && at == f->held_at)
        return;
    if (f->enabled && !f->switch_held && f->writer->started() && at == f->writer->start_time())
        return;
    if (f->enabled && f->avg_pending) {
        /* The old file closes once the average record of the period that ended is in it. */
        carry_out_switch(f);
        f->switch_held = true;
        f->held_at = at;
    } else if (f->enabled) {
        f->writer->start(at);
    }
    send_state(f);
}

void on_set_state(LOG_file_impl *f, const Message &m)
{
    /* The console addresses the switch to one program, but a copy may also reach others. */
    std::string name = kiv2_log::bus_name(f->link);
    if (name.empty() || name != m.dest)
        return;
    NET_LOG_SetState st;
    if (!kiv2_log::data_ok(m, sizeof st))
        return;
    memcpy(&st, m.data, sizeof st);
    set_enabled(f, st.enable != 0);
}

void on_message(LOG_file *lf, const Message &m)
{
    LOG_file_impl *f = lf->impl;
    if (m.type == MSG_LOG_MONITOR_RECORD)
        on_monitor(lf, m);
    if (m.type == MSG_LOG_NEW_AVERAGE)
        on_average(lf, m);
    if (!f->writer) /* registered before LOG_open_n: no file to act on yet */
        return;
    if (m.type == MSG_LOG_FLUSH) {
        f->writer->flush();
        send_state(f);
    }
    if (m.type == MSG_LOG_SWITCHFILES)
        on_switch(f, m);
    if (m.type == MSG_LOG_SET_STATE)
        on_set_state(f, m);
}

} // namespace

BOOL LOG_init(LOG_file *lf)
{
    if (!lf)
        return FALSE;
    try {
        keep_running_on_file_limits();
        lf->impl = new LOG_file_impl;
        return TRUE;
    } catch (const std::exception &) {
        lf->impl = nullptr;
        return FALSE;
    }
}

BOOL LOG_define_record(LOG_file *lf, const char *key, const char *varlist,
                       const LOG_map_defn *table, CONF_node *, BOOL keep_undefined)
{
    if (!lf || !lf->impl)
        return FALSE;
    LOG_file_impl *f = lf->impl;
    try {
        std::vector<std::string> problems;
        auto rec = kiv2_log::make_record(key, varlist, table, keep_undefined, problems);
        for (const std::string &p : problems)
            print_problem(p);
        if (!rec)
            return FALSE;
        kiv2_log::Record *defined = rec.get();
        auto same = std::find_if(f->records.begin(), f->records.end(),
                                 [&](const auto &r) { return r->key == rec->key; });
        if (same != f->records.end())
            *same = std::move(rec);
        else
            f->records.push_back(std::move(rec));
        /* A file not yet made gets the record with its whole header. */
        if (f->writer && f->writer->file_open())
            f->writer->add(kiv2_log::record_header(*defined, f->described));
        return TRUE;
    } catch (const std::exception &) {
        return FALSE;
    }
}

BOOL LOG_open_lines(LOG_file *lf, CONF_node *root, CONF_node *local, KIVMSG_link *link,
                    const char *const *lines, size_t n)
{
    if (!lf || !lf->impl)
        return FALSE;
    LOG_file_impl *f = lf->impl;
    try {
        kiv2_log::Place place;
        place.dir = data_dir(root);
        if (place.dir.empty()) {
            print_problem("no data directory: set Disk;DataDir or KIV");
            return FALSE;
        }
        const char *station = CONF_lookup(root, "Disk;StationID");
        place.station = station ? station : "";
        place.prefix = local ? CONF_name(local) : kiv2_log::bus_name(link);
        f->prefix = place.prefix;
        f->link = link;
        f->header_lines.clear();
        for (size_t i = 0; i < n && lines[i]; ++i)
            f->header_lines.push_back(kiv2_log::one_line(lines[i]));
        f->writer = std::make_unique<kiv2_log::Writer>(
            place,
            [f](bool error, const std::string &text) {
                kiv2_log::send_monitor(f->link, error, f->prefix, text);
            },
            [f] { return file_header(f); });
        if (f->enabled)
            f->writer->start(time_t(floor(UTIL_ftime())));
        send_state(f);
        return TRUE;
    } catch (const std::exception &) {
        return FALSE;
    }
}

BOOL LOG_open_n(LOG_file *lf, CONF_node *root, CONF_node *local, KIVMSG_link *link, ...)
{
    std::vector<const char *> lines;
    va_list ap;
    va_start(ap, link);
    while (const char *line = va_arg(ap, const char *))
        lines.push_back(line);
    va_end(ap);
    return LOG_open_lines(lf, root, local, link, lines.data(), lines.size());
}

void LOG_register_link(LOG_file *lf, KIVMSG_link *link, LOG_time_callback monitor_cb,
                       LOG_time_callback avg_cb)
{
    if (!lf || !lf->impl || !link)
        return;
    lf->impl->monitor_cb = monitor_cb;
    lf->impl->avg_cb = avg_cb;
    if (!lf->impl->link)
        lf->impl->link = link;
    kiv2_log::listen(link, lf->impl, kiv2_log::Order::files,
                     [lf](const Message &m) { on_message(lf, m); });
}

void LOG_write(LOG_file *lf, KIVMSG_link *link, const char *key, FTIME t)
{
    if (!lf || !lf->impl || !key)
        return;
    LOG_file_impl *f = lf->impl;
    if (!f->link)
        f->link = link;
    kiv2_log::Record *rec = find_record(f, key);
    if (!rec) {
        if (f->unknown_keys.insert(key).second)
            print_problem(std::string("no record \"") + key + "\" is defined; nothing written");
        return;
    }
    if (!f->enabled || !f->writer)
        return;
    std::string line = kiv2_log::record_line(*rec, t);
    if (f->switch_held && !(t < FTIME(f->held_at)))
        f->after_switch += line;
    else
        f->writer->add(line);
}

void LOG_first_avg_not_before(LOG_file *lf, FTIME t)
{
    if (!lf || !lf->impl || lf->impl->avg_started || !std::isfinite(t))
        return;
    if (!(lf->impl->first_not_before >= t))
        lf->impl->first_not_before = t;
}

void LOG_avg_record_pending(LOG_file *lf, BOOL pending)
{
    if (!lf || !lf->impl)
        return;
    LOG_file_impl *f = lf->impl;
    f->avg_pending = pending != FALSE;
    if (!f->avg_pending && f->writer)
        carry_out_switch(f);
}

void LOG_close(LOG_file *lf)
{
    if (!lf || !lf->impl)
        return;
    kiv2_log::unlisten(lf->impl);
    if (lf->impl->writer) {
        carry_out_switch(lf->impl);
        lf->impl->writer->stop();
    }
    delete lf->impl;
    lf->impl = nullptr;
}
