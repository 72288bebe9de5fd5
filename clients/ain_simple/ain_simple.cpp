/* kiv2.ain_simple: the analog-input parser. Any instrument that sends (or answers a poll
 * with) lines of numbers becomes up to 64 analog values, configured whole: the line's
 * terminator, the delimiters, the fields to read, a poll and start-up texts. The values are
 * averaged and logged, published in the client's own messages, and each "var" child is
 * published as an analog input channel by that name. */
#include "ain_simple_reply.h"
#include "frame/frame.h"

#include "avg.h"
#include "eventat.h"
#include "io.h"
#include "ll.h"
#include "netmsg.h"
#include "serialcom.h"
#include "util.h"

#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr int MAX_CH = AIN_MAX_CHANNELS;
constexpr int DEFAULT_LENGTH = 8192;
constexpr double FIRST_START_DELAY = 2.0;

int g_n_ai_ch = 1;
// The latest accepted line's values, shared by the averages, the instant message and the "var"
// getters. Entries at or above g_n_ai_ch stay missing.
double g_last_ai[MAX_CH];
AVG_shifting g_avg_ai[MAX_CH];
AIN_parser g_parser;
std::string g_line_delim = "\n\r";
BOOL g_accept_empty = FALSE; /* read and kept: a blank field always gives the missing value */
/* Allocated as configured; pages are only touched as lines fill them. */
std::unique_ptr<char[]> g_report_buffer;
int g_report_length = DEFAULT_LENGTH;
double g_timeout = 5.0;
std::string g_poll_string; /* empty: no poll */
double g_poll_delay = 0;
std::vector<std::string> g_startup_send;
double g_startup_send_delay = 0, g_startup_flush_delay = 1.0;
IO_real_input_def g_ai_var_defs;
BOOL g_have_vars = FALSE;
// Set while the one-second broadcast is scheduled; drop_comms() deletes the event and sets this
// back to null.
EVENTAT_event *g_eva_broadcast_instant = nullptr;

const LOG_map_defn g_lmd_base[] = {
    {"F", "%04X", "FFFF", LVT_WORD, &g_lac.systemflags, nullptr, nullptr, nullptr, "System flags"},
    {nullptr, nullptr, nullptr, LVT_END, nullptr, nullptr, nullptr, nullptr, nullptr},
};
LOG_map_defn *g_lmd = nullptr;
const char *g_lrd_a = nullptr;

/* ---- Configuration -------------------------------------------------------------------- */
[[noreturn]] void config_error(const std::string &what)
{
    fprintf(stderr, "%s%s, aborting (ain_simple.cpp:%i)\n", g_dbg_msg_title, what.c_str(),
            __LINE__);
    exit(3);
}

// A text that does not begin with a number gives 0, not `absent`, so callers must bound the result
// themselves.
int int_key(CONF_node *local, const char *key, int absent)
{
    const char *text = CONF_lookup(local, key);
    return text ? atoi(text) : absent;
}

double seconds_key(CONF_node *local, const char *key, double absent)
{
    const char *text = CONF_lookup(local, key);
    return text ? UTIL_atofv(text) : absent;
}

BOOL bool_key(CONF_node *local, const char *key, BOOL absent)
{
    const char *text = CONF_lookup(local, key);
    return text ? AIN_conf_bool(text) : absent;
}

/* An escaped text key; an empty result keeps `absent`. Texts of the delimiter keys hold at
 * most 63 characters; a longer one is refused rather than cut. */
std::string escaped_key(CONF_node *local, const char *key, const std::string &absent,
                        size_t limit = 0)
{
    const char *text = CONF_lookup(local, key);
    if (!text)
        return absent;
    std::string s = AIN_process_escapes(text);
    // The limit applies after the escapes are decoded, so "\x0D" counts as one character. A limit
    // of 0 means none.
    if (limit && s.size() > limit)
        config_error(std::string("\"") + key + "\" is longer than " + std::to_string(limit) +
                     " characters");
    return s.empty() ? absent : s;
}

// Called back by IO_real_input_build() for a "var" child. `valid` starts FALSE, so each early
// return leaves the variable undefined, and only a channel from 0 to g_n_ai_ch - 1 gets a getter.
void define_ain_var(IO_real_input_var_defn *def)
{
    int channel;
    def->valid = FALSE;
    if (!def->channel)
        return;
    if (!AIN_channel_number(def->channel, &channel)) {
        fprintf(stderr, "%sVariable \"%s\": channel \"%s\" is no number; not defined\n",
                g_dbg_msg_title, def->name, def->channel);
        return;
    }
    if (channel < 0 || channel >= g_n_ai_ch) {
        fprintf(stderr, "%sVariable \"%s\": channel %d is not below CountAIChannels %d; not defined\n",
                g_dbg_msg_title, def->name, channel, g_n_ai_ch);
        return;
    }
    // The getter has no captures, so it can serve as a plain function pointer; the channel number
    // itself travels in the get_pd pointer. It reads g_last_ai when called and returns TRUE even
    // if the value is the missing one.
    def->get = [](const char *, void *pd, double *value) -> BOOL {
        *value = g_last_ai[reinterpret_cast<intptr_t>(pd)];
        return TRUE;
    };
    def->get_pd = reinterpret_cast<void *>(intptr_t(channel));
    def->def_fmt = "*@03.4f";
    def->valid = TRUE;
}

// Order matters here: the channel count must be final before the "var" children are built, because
// define_ain_var() checks channels against it.
void pre_init(CONF_node *, CONF_node *local, const char *)
{
    g_eva_broadcast_instant = nullptr;
    // All MAX_CH entries are set up, not just the configured ones, because clear_avgs() and
    // instrument_cleanup() walk the whole array.
    for (int i = 0; i < MAX_CH; ++i) {
        AVG_shift_init(&g_avg_ai[i]);
        g_last_ai[i] = MISSING_VALUE;
    }
    g_n_ai_ch = int_key(local, "CountAIChannels", 1);
    if (g_n_ai_ch <= 0)
        g_n_ai_ch = 1;
    // A count of 100 is reported and becomes 64. Going higher would run past the fixed arrays here
    // and the scratch array in AIN_parse_line().
    if (g_n_ai_ch > MAX_CH) {
        fprintf(stderr, "%sCountAIChannels %d is above %d: using %d channels\n", g_dbg_msg_title,
                g_n_ai_ch, MAX_CH, MAX_CH);
        g_n_ai_ch = MAX_CH;
    }
    g_parser.n_channels = g_n_ai_ch;
    g_line_delim = escaped_key(local, "Parser;LineDelimiter", "\n\r", 63);
    g_parser.delims = escaped_key(local, "Parser;Delimiter", " \t\r\n", 63);
    g_parser.consecutive = bool_key(local, "Parser;Delimiter;Consecutive", TRUE);
    g_parser.skip_leading = bool_key(local, "Parser;Delimiter;SkipLeading", TRUE);
    g_accept_empty = bool_key(local, "Parser;AcceptEmpty", FALSE);
    g_parser.skip_chars = std::max(int_key(local, "Parser;SkipCharacters", 0), 0);
    g_parser.start_field = std::max(int_key(local, "Parser;StartField", 0), 0);
    g_report_length = int_key(local, "Parser;MaximumLength", DEFAULT_LENGTH);
    if (g_report_length <= 0)
        g_report_length = DEFAULT_LENGTH;
    // The nothrow form gives null on failure, so a huge configured length ends in a readable
    // message rather than an exception.
    g_report_buffer.reset(new (std::nothrow) char[size_t(g_report_length)]);
    if (!g_report_buffer)
        config_error("No memory for a line buffer of " + std::to_string(g_report_length) + " bytes");
    g_report_buffer[0] = '\0';
    g_timeout = seconds_key(local, "Parser;Timeout", 5.0);
    // Written as a negated comparison so that a NaN falls back to 5 seconds too, along with zero,
    // negative and missing values.
    if (!(g_timeout > 0) || g_timeout == MISSING_VALUE)
        g_timeout = 5.0;
    g_poll_string = escaped_key(local, "Parser;Poll", "");
    g_poll_delay = std::max(seconds_key(local, "Parser;Poll;Delay", 0), 0.0);
    g_startup_send_delay = std::max(seconds_key(local, "Parser;Start;SendDelay", 0), 0.0);
    g_startup_flush_delay = std::max(seconds_key(local, "Parser;Start;FlushDelay", 1.0), 0.0);
    g_startup_send.clear();
    if (CONF_node *send = CONF_lookup_tree(local, "Parser;Start;Send")) {
        for (int i = 0; i < CONF_num_children(send); ++i) {
            const char *v = CONF_value(CONF_child(send, i));
            // A child with no value, or one whose escapes decode to nothing, is skipped, so
            // start_comms() sends no empty texts.
            std::string s = v ? AIN_process_escapes(v) : "";
            if (!s.empty())
                g_startup_send.push_back(s);
        }
    }
    // Initialised even without "var", since the report, averaging and cleanup hooks pass this
    // object on unconditionally.
    IO_real_input_init(&g_ai_var_defs);
    if (CONF_node *vars = CONF_lookup_tree(local, "var")) {
        if (!IO_real_input_build(&g_ai_var_defs, vars, define_ain_var, g_lmd_base, &g_lmd, "F",
                                 &g_lrd_a))
            config_error("The \"var\" variables cannot be built");
        g_have_vars = TRUE;
    }
}

/* ---- Comms -------------------------------------------------------------------------------- */
void send_status(BOOL have_comms)
{
    NET_AINSIMPLE_Status s = {have_comms};
    KIVMSG_queue_message(&g_lnk, MSG_AINSIMPLE_STATUS, 3, nullptr, &s, sizeof s,
                         "NET_AINSIMPLE_Status");
}

// Withdraws what start_comms() set up: it publishes the lost link and stops the broadcast, so old
// values are not sent on as current. post_init() also uses it to publish an initial "no comms"
// status.
void drop_comms(void)
{
    send_status(FALSE);
    EVENTAT_delete(g_eva_broadcast_instant);
    g_eva_broadcast_instant = nullptr;
}

void post_init(CONF_node *, CONF_node *, const char *)
{
    drop_comms();
}

// `value` is a plain function pointer, so callers pass lambdas without captures. With 3 channels,
// ch[0] to ch[2] are filled, the rest up to ch[63] are missing, and n_ch is 3.
void fill_analog_in(NET_AINSIMPLE_AnalogIn *a, double (*value)(int))
{
    for (int i = 0; i < MAX_CH; ++i)
        a->ch[i] = i < g_n_ai_ch ? value(i) : MISSING_VALUE;
    a->n_ch = g_n_ai_ch;
}

void broadcast_instant(const EVENTAT_event_params *ep, EVENTAT_event_action *ea, void *)
{
    // The next run is set one second from now rather than from the scheduled time, so a late call
    // does not cause a burst of catch-up broadcasts.
    ea->repeat_time = UTIL_ftime() + 1;
    NET_AINSIMPLE_Instant in;
    in.start_time = ep->time;
    fill_analog_in(&in.analog_in, [](int i) { return g_last_ai[i]; });
    fill_analog_in(&in.ra_analog_in, [](int i) { return AVG_shift_running_avg(&g_avg_ai[i]); });
    KIVMSG_queue_message(&g_lnk, MSG_AINSIMPLE_INSTANT, 1, nullptr, &in, sizeof in,
                         "NET_AINSIMPLE_Instant");
    IO_real_input_send_instant(&g_ai_var_defs, &g_lnk);
}

// A rejected line leaves g_last_ai as it was, because AIN_parse_line() writes its output only on
// success.
BOOL process_report(const char *line)
{
    if (!AIN_parse_line(&g_parser, line, g_last_ai))
        return FALSE;
    if (LOG_avg_averaging(&g_lac))
        for (int i = 0; i < g_n_ai_ch; ++i)
            if (g_last_ai[i] != MISSING_VALUE)
                AVG_shift_add(&g_avg_ai[i], g_last_ai[i]);
    // Must follow the parse, since the variables' getters read g_last_ai.
    IO_real_input_update(&g_ai_var_defs, &g_lac);
    return TRUE;
}

// A line must arrive within g_timeout; zero and negative results both count as failure.
BOOL read_line(void)
{
    return SERIALCOM_read_until_string(&g_lnk.sc_lnk, g_report_buffer.get(), g_report_length,
                                       g_line_delim.c_str(), g_timeout, -1) > 0;
}

// The delay applies even with no poll text, when it merely spaces out the reads. Without a poll
// text this reports success and the caller goes straight on to read.
BOOL poll(void)
{
    if (g_poll_delay > 0)
        UTIL_fsleep(g_poll_delay);
    return g_poll_string.empty() ||
           SERIALCOM_write_string_blocking(&g_lnk.sc_lnk, g_poll_string.c_str(), -1);
}

BOOL start_comms(void)
{
    /* The instrument gets a moment after the program is up before it is first addressed. */
    static BOOL first = TRUE;
    if (first) {
        first = FALSE;
        UTIL_fsleep(FIRST_START_DELAY);
    }
    BOOL sent = TRUE;
    // Stops at the first text that cannot be sent. The send delay follows each text, the last one
    // included, and the flush delay comes on top of it.
    for (const std::string &s : g_startup_send) {
        if (!SERIALCOM_write_string_blocking(&g_lnk.sc_lnk, s.c_str(), -1)) {
            sent = FALSE;
            break;
        }
        if (g_startup_send_delay > 0)
            UTIL_fsleep(g_startup_send_delay);
    }
    if (!sent)
        return FALSE;
    if (g_startup_flush_delay > 0)
        UTIL_fsleep(g_startup_flush_delay);
    // The flush discards replies to the start-up texts and any partial line, so it has to come
    // before the poll; after it, the poll's own answer would be lost.
    if (!SERIALCOM_flush(&g_lnk.sc_lnk, -1, -1) || !poll() || !read_line())
        return FALSE;
    if (!FRAME_start_report(g_report_buffer.get()))
        return FALSE;
    // Comms are announced only once a first line has been accepted. The event is due immediately,
    // and broadcast_instant() then keeps it repeating.
    send_status(TRUE);
    g_eva_broadcast_instant = EVENTAT_add(UTIL_ftime(), broadcast_instant, nullptr, 0);
    return TRUE;
}

// Handles one line per call. A failed poll, a timeout and a rejected report can all give FALSE.
BOOL instrument_work(void)
{
    if (!poll() || !read_line())
        return FALSE;
    return FRAME_work_report(g_report_buffer.get());
}

void clear_avgs(void)
{
    for (AVG_shifting &a : g_avg_ai)
        AVG_shift_clear(&a);
    IO_real_input_clear_avg(&g_ai_var_defs);
}

// Everything that reads the averages, here and in the "var" definitions, must run before
// clear_avgs(), which starts the next period empty.
void write_avg(LOG_file *lf, FTIME t)
{
    NET_AINSIMPLE_Avg a;
    a.start_time = t;
    fill_analog_in(&a.ain, [](int i) { return AVG_shift_avg(&g_avg_ai[i]); });
    LOG_write(lf, &g_lnk, "a", t);
    KIVMSG_queue_message(&g_lnk, MSG_AINSIMPLE_AVERAGE, 1, nullptr, &a, sizeof a,
                         "NET_AINSIMPLE_Avg");
    IO_real_input_send_avg(&g_ai_var_defs, &g_lnk, t);
    clear_avgs();
}

void write_monitor(LOG_file *lf, FTIME t)
{
    LOG_write(lf, &g_lnk, "m", t);
}

/* Without "var" the average record is the system flags alone. */
void define_records(LOG_file *lf, CONF_node *local)
{
    // g_lmd and g_lrd_a are filled only when pre_init() finds "var"; otherwise both are null and
    // the base table with its single field "F" stands in.
    const LOG_map_defn *table = g_have_vars ? g_lmd : g_lmd_base;
    LOG_define_record(lf, "m", "", table, local, TRUE);
    LOG_define_record(lf, "a", g_have_vars ? g_lrd_a : "F", table, local, FALSE);
}

// Undoes the set-up of pre_init(), so no averages may be added or read afterwards.
void instrument_cleanup(void)
{
    for (AVG_shifting &a : g_avg_ai)
        AVG_shift_delete(&a);
    g_startup_send.clear();
    g_poll_string.clear();
    IO_real_input_delete(&g_ai_var_defs);
}

// The hooks FRAME_main() is given. C++ requires designated initialisers in the order the members
// are declared, so keep that order when adding one.
const FRAME_client g_client = {
    .type = "ain_simple",
    .header_line = "!fil;kiv2;revision,$Revision: 2119 $ Sep 12 2012 17:49:53",
    .pre_init = pre_init,
    .post_init = post_init,
    .start_comms = start_comms,
    .instrument_work = instrument_work,
    .process_report = process_report,
    .drop_comms = drop_comms,
    .message_proc = nullptr,
    .write_avg = write_avg,
    .write_monitor = write_monitor,
    .clear_avgs = clear_avgs,
    .instrument_cleanup = instrument_cleanup,
    .define_records = define_records,
    .short_pause = {FRAME_PAUSE_YIELD, 0.0, TRUE},
    .long_pause = {FRAME_PAUSE_INST_SLEEP, 10.0, FALSE},
};

} // namespace

int main(int argc, char **argv)
{
    return FRAME_main(argc, argv, &g_client);
}
