/* kiv2.cr1000: a CR1000 datalogger used as an analog and digital I/O box. Every pass sends the
 * output word when an output is to change, polls the analog inputs, supply voltage and
 * internal temperature, and publishes them in the datalogger's messages and, through an input
 * set, as named channels; the named digital outputs follow set requests by name, the whole
 * word the console's output command. Any failed exchange ends comms at once. */
#include "cr1000_reply.h"
#include "dio/dio_conf.h"
#include "frame/frame.h"

#include "avg.h"
#include "io.h"
#include "libkiv.h"
#include "serialcom.h"
#include "util.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// DIO_for_each_request compares a member called name, so that member must keep its name; chan is
// the bit in g_last_dio, before DIOMap is applied.
struct digital_channel_def {
    char name[32];
    int chan; /* logical output */
};

// Set once start_comms has had the output word accepted, cleared by drop_comms; instrument_cleanup
// sends the exit word only while it is TRUE.
BOOL g_have_comms = FALSE;
// Missing until the first good poll. Elements from g_n_ai_ch up stay missing, since
// CR1000_parse_poll does not write them.
double g_last_ai[CR1000_MAX_AI];
double g_last_temp = MISSING_VALUE;
double g_last_psu_volts = MISSING_VALUE;
int g_n_ai_ch = 16;
int g_n_dio_ch = 2;
// Wanted state, bit i for logical output i. It changes as soon as a request arrives, before the
// logger has taken it; g_do_updated tells whether a send is still due.
DWORD g_last_dio = 0;
// The index is the wire bit, the value the logical output it carries. CR1000_wire_word shifts by
// these values, so they must stay within 0 to 31.
int g_dio_logical_map[32];
DWORD g_do_updated = 0; /* bit i: output i changed and the word must be sent */
DWORD g_exit_dio = 0;
DWORD g_exit_do_defined = 0;
AVG_shifting g_avg_ai[CR1000_MAX_AI];
AVG_shifting g_avg_temp, g_avg_psu_volts;
std::vector<digital_channel_def> g_dio_chan_defs;
IO_real_input_def g_ai_var_defs;

LOG_map_defn g_lmd_base[] = {
    {"T", "*@02.4f", nullptr, LVT_AVG_SHIFTING_RUNNING, &g_avg_temp, nullptr, nullptr, nullptr,
     "Internal temperature running average"},
    {"V", "*@02.4f", nullptr, LVT_AVG_SHIFTING_RUNNING, &g_avg_psu_volts, nullptr, nullptr,
     nullptr, "Supply voltage running average"},
    {"F2", "%04X", "FFFF", LVT_DWORD, &g_last_dio, nullptr, nullptr, nullptr, "Digital state"},
    {"F1", "%04X", "FFFF", LVT_WORD, &g_lac.systemflags, nullptr, nullptr, nullptr,
     "System flags"},
    {nullptr, nullptr, nullptr, LVT_END, nullptr, nullptr, nullptr, nullptr, nullptr},
};
LOG_map_defn *g_lmd = g_lmd_base; /* with the "var" channels once they are built */
const char *g_lrd_a = "F1";

// Replies end in line feed, then carriage return, in that order; the commands sent here end in a
// carriage return alone.
const char EOL[] = "\n\r";
constexpr double REPLY_TIMEOUT = 4.0;

void queue(int type, DWORD flags, const void *data, size_t size, const char *name)
{
    KIVMSG_queue_message(&g_lnk, type, flags, nullptr, data, size, name);
}

void set_error(const char *text)
{
    NET_CR1000_ErrorStatus e = {};
    // A null text leaves the zeroed, empty string, which is how a good exchange withdraws an
    // earlier error.
    if (text)
        UTIL_strncpynt(e.error, text, sizeof e.error);
    queue(MSG_CR1000_ERROR_STATUS, 3, &e, sizeof e, "NET_CR1000_ErrorStatus");
}

void send_status(BOOL have_comms)
{
    NET_CR1000_Status s = {have_comms};
    queue(MSG_CR1000_STATUS, 3, &s, sizeof s, "NET_CR1000_Status");
}

/* ---- The serial exchanges ---------------------------------------------------------------- */
BOOL write_command(const char *command)
{
    return SERIALCOM_write_string_blocking(&g_lnk.sc_lnk, command, -1);
}

/* Writes `command` and reads its reply, which must not be an error reply (its text then goes
 * out in the error status) and must begin with `expect`. */
BOOL exchange(const char *command, const char *expect, char *reply)
{
    // One command, then one reply line, strictly in turn. A failed write, a failed read and a
    // wrong opening all give FALSE, but only an ERR reply changes the error status. The reply
    // buffer must hold CR1000_REPLY_SIZE bytes, because the pointer carries no size.
    if (!write_command(command))
        return FALSE;
    if (SERIALCOM_read_until_string(&g_lnk.sc_lnk, reply, CR1000_REPLY_SIZE, EOL, REPLY_TIMEOUT,
                                    -1) <= 0)
        return FALSE;
    char text[sizeof(NET_CR1000_ErrorStatus::error)];
    if (CR1000_error_text(reply, text, sizeof text)) {
        set_error(text);
        return FALSE;
    }
    return strncmp(reply, expect, strlen(expect)) == 0;
}

// Sends the whole word, not single outputs, and turns logical into wire order only here. With two
// ports, wire bit 3 mapped to output 0 and the rest in place, g_last_dio 0x0001 sets wire bits 0
// and 3, so the command is SDO,00000009.
BOOL send_word(void)
{
    char command[32], reply[CR1000_REPLY_SIZE];
    snprintf(command, sizeof command, "SDO,%08lX\r",
             (unsigned long)CR1000_wire_word(g_last_dio, g_dio_logical_map, g_n_dio_ch));
    return exchange(command, "SDA", reply);
}

/* ---- Configuration ------------------------------------------------------------------------- */
/* A count key: absent gives `deflt`; anything but a whole number from 0 to `max` is refused. */
int read_count(CONF_node *local, const char *prefix, const char *key, int deflt, int max)
{
    const char *text = CONF_lookup(local, key);
    long v = deflt;
    // DIO_refuse does not return, so a rejected text cannot slip through as the default still held
    // in v.
    if (text && !DIO_parse_int(text, 0, max, &v)) {
        char why[64];
        snprintf(why, sizeof why, "it must be a whole number from 0 to %d", max);
        DIO_refuse(prefix, key, text, why);
    }
    return (int)v;
}

/* "InitDO" or "ExitDO": the word and the marks of its 4 * (digits) low outputs. */
BOOL read_word(CONF_node *local, const char *prefix, const char *key, DWORD *word, DWORD *marks)
{
    const char *text = CONF_lookup(local, key);
    // Word and marks stay as they were. For InitDO post_init relies on this, because pre_init has
    // already zeroed both.
    if (!text)
        return FALSE;
    uint32_t v;
    if (!DIO_parse_hex(text, &v))
        DIO_refuse(prefix, key, text, "it must be 1 to 8 hexadecimal digits");
    char digits[16];
    UTIL_strncpynt(digits, text, sizeof digits);
    // The number of digits typed sets the marks, so leading zeros count: "F" marks outputs 0 to 3,
    // while "000F" has the same value but gives n = 16 and marks 0xFFFF. Eight digits are handled
    // apart because shifting a 32-bit value by 32 is undefined.
    size_t n = 4 * strlen(UTIL_strip_lead_trail_space(digits));
    *word = v;
    *marks = n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u;
    return TRUE;
}

// Reads the last polled value through the pointer chosen in define_ain_var, so a named channel
// costs no exchange of its own.
BOOL ain_var_update(const char *, void *pd, double *value)
{
    *value = *static_cast<const double *>(pd);
    return TRUE;
}

// Ties a configured channel to the variable it reads; these are file-level variables, so the
// pointers hold for the whole run. With CountAIChannels 0 the upper limit is -1 and no input
// number passes, though T and V still work. A rejected channel returns before valid is set.
void define_ain_var(IO_real_input_var_defn *def)
{
    long n;
    if (def->channel && UTIL_strcasecmp(def->channel, "T") == 0)
        def->get_pd = &g_last_temp;
    else if (def->channel && UTIL_strcasecmp(def->channel, "V") == 0)
        def->get_pd = &g_last_psu_volts;
    else if (DIO_parse_int(def->channel, 0, g_n_ai_ch - 1, &n))
        def->get_pd = &g_last_ai[n];
    else {
        fprintf(stderr, "%schannel \"%s\" left out: \"%s\" is not T, V or an input below "
                "CountAIChannels\n", g_dbg_msg_title, def->name,
                def->channel ? def->channel : "");
        return;
    }
    def->valid = TRUE;
    def->get = ain_var_update;
    def->def_fmt = "*@03.4f";
}

/* ---- Hooks ---------------------------------------------------------------------------------- */
void pre_init(CONF_node *, CONF_node *local, const char *prefix)
{
    for (AVG_shifting &a : g_avg_ai)
        AVG_shift_init(&a);
    AVG_shift_init(&g_avg_temp);
    AVG_shift_init(&g_avg_psu_volts);
    g_n_ai_ch = read_count(local, prefix, "CountAIChannels", 16, CR1000_MAX_AI);
    /* Read here so that a count the client cannot serve stops it before it joins the bus. */
    g_n_dio_ch = read_count(local, prefix, "CountDIOChannels", 2, CR1000_MAX_DIO_PORTS);
    for (int i = 0; i < CR1000_MAX_AI; ++i)
        g_last_ai[i] = MISSING_VALUE;
    g_last_dio = 0;
    g_do_updated = g_exit_do_defined = 0;
    // define_ain_var checks input numbers against g_n_ai_ch, so the count has to be read before
    // the channels are built.
    IO_real_input_init(&g_ai_var_defs);
    if (CONF_node *var = CONF_lookup_tree(local, "var"))
        IO_real_input_build(&g_ai_var_defs, var, define_ain_var, g_lmd_base, &g_lmd, "F1",
                            &g_lrd_a);
}

// Leaves g_last_dio and its marks alone. Requests that arrive without comms still change them, and
// start_comms then sends the word as it stands.
void drop_comms(void)
{
    send_status(FALSE);
    g_have_comms = FALSE;
}

void read_map(CONF_node *local)
{
    // Starting from the identity lets the DIOMap section list only the bits that differ.
    for (int p = 0; p < 32; ++p)
        g_dio_logical_map[p] = p;
    CONF_node *map = CONF_lookup_tree(local, "DIOMap");
    // Entries run from wire bit (name) to logical output (value). With two ports top is 15, and an
    // entry with either number outside 0 to 15 is skipped without a message, leaving that bit's
    // earlier mapping. If a wire bit is listed twice, the later entry wins.
    int top = 8 * g_n_dio_ch - 1;
    for (int i = 0; map && i < CONF_num_children(map); ++i) {
        CONF_node *c = CONF_child(map, i);
        long wire, logical;
        if (DIO_parse_int(CONF_name(c), 0, top, &wire) &&
            DIO_parse_int(CONF_value(c), 0, top, &logical))
            g_dio_logical_map[wire] = (int)logical;
    }
}

void read_channels(CONF_node *local)
{
    g_dio_chan_defs.clear();
    CONF_node *dio = CONF_lookup_tree(local, "DIO");
    for (int i = 0; dio && i < CONF_num_children(dio); ++i) {
        CONF_node *c = CONF_child(dio, i);
        long chan;
        // The limit depends on g_n_dio_ch, read in pre_init. With at most four ports chan stays
        // below 32, as the shifts in set_output and send_digital_states require.
        if (!DIO_parse_int(CONF_lookup(c, "chan"), 0, 8 * g_n_dio_ch - 1, &chan)) {
            fprintf(stderr, "%sdigital channel \"%s\" left out: its chan must be an output "
                    "from 0 to %d\n", g_dbg_msg_title, CONF_name(c),
                    8 * g_n_dio_ch - 1);
            continue;
        }
        digital_channel_def d = {};
        UTIL_strncpynt(d.name, CONF_name(c), sizeof d.name);
        d.chan = (int)chan;
        g_dio_chan_defs.push_back(d);
    }
}

void post_init(CONF_node *, CONF_node *local, const char *prefix)
{
    drop_comms();
    set_error(nullptr);
    read_word(local, prefix, "InitDO", &g_last_dio, &g_do_updated);
    // Without ExitDO the program leaves the outputs as InitDO set them. With neither key the exit
    // marks are 0 and instrument_cleanup sends no word.
    if (!read_word(local, prefix, "ExitDO", &g_exit_dio, &g_exit_do_defined)) {
        g_exit_dio = g_last_dio;
        g_exit_do_defined = g_do_updated;
    }
    read_map(local);
    read_channels(local);
    // Comes last because message_proc matches names against g_dio_chan_defs, and because reading
    // InitDO later would overwrite any output already set by a request.
    IO_request_resend_digital(&g_lnk);
}

BOOL start_comms(void)
{
    /* The logger gets a moment after start-up before the first poll. */
    static BOOL first = TRUE;
    if (first)
        UTIL_fsleep(2.0);
    first = FALSE;
    char reply[CR1000_REPLY_SIZE];
    // The reply to this first command is thrown away by the flush, together with anything left on
    // the line. Only the second RST has to be answered properly.
    if (!write_command("RST\r"))
        return FALSE;
    UTIL_fsleep(1.0);
    if (!SERIALCOM_flush(&g_lnk.sc_lnk, -1, SERIALCOM_burst_timeout(&g_lnk.sc_lnk)) ||
        !exchange("RST\r", "STA,", reply))
        return FALSE;
    UTIL_fsleep(0.25);
    // Sent whatever the marks say, so that after a reconnection the logger again holds g_last_dio.
    // That is also why the marks can be cleared below.
    if (!send_word())
        return FALSE;
    UTIL_fsleep(0.25);
    g_do_updated = 0;
    send_status(TRUE);
    g_have_comms = TRUE;
    set_error(nullptr);
    return TRUE;
}

/* Sends the word when an output is marked; the marks stay when the logger did not take it. */
BOOL set_do(void)
{
    // Marks above the configured ports do not cause a send. With 0 ports the mask is 0, so no word
    // goes out from here.
    if (g_do_updated & CR1000_output_mask(g_n_dio_ch)) {
        if (!send_word())
            return FALSE;
        set_error(nullptr);
        LOG_write(&g_logfile, &g_lnk, "d", UTIL_ftime());
        UTIL_fsleep(0.25);
    }
    g_do_updated = 0;
    return TRUE;
}

BOOL read_inputs(void)
{
    char reply[CR1000_REPLY_SIZE];
    if (!exchange("RST\r", "STA,", reply))
        return FALSE;
    CR1000_poll p;
    // The parser fills only the first g_n_ai_ch inputs, so the others need their old values first.
    // Working on a copy also means that a reply which breaks off halfway leaves the published
    // values untouched.
    memcpy(p.ai, g_last_ai, sizeof p.ai);
    if (!CR1000_parse_poll(reply, g_n_ai_ch, &p))
        return FALSE;
    memcpy(g_last_ai, p.ai, sizeof p.ai);
    g_last_psu_volts = p.psu_volts;
    g_last_temp = p.temp;
    if (LOG_avg_averaging(&g_lac)) {
        AVG_shift_add(&g_avg_temp, g_last_temp);
        AVG_shift_add(&g_avg_psu_volts, g_last_psu_volts);
        // A missing reading is left out rather than averaged in as a number.
        for (int i = 0; i < CR1000_MAX_AI; ++i)
            if (!UTIL_is_missing(g_last_ai[i]))
                AVG_shift_add(&g_avg_ai[i], g_last_ai[i]);
    }
    set_error(nullptr);
    // Must follow the stores above, because the named channels read g_last_ai, g_last_temp and
    // g_last_psu_volts through their pointers.
    IO_real_input_update(&g_ai_var_defs, &g_lac);
    return TRUE;
}

/* The named outputs' states, 32 channels to a message. */
void send_digital_states(void)
{
    // The bit in val is the place within the message, not the output number. With 40 channels two
    // messages go out, of 32 and 8, and the channel at index 33 is bit 1 of the second. Without
    // channels nothing is sent.
    for (size_t first = 0; first < g_dio_chan_defs.size(); first += 32) {
        NET_IO_DigitalIn in = {};
        for (size_t j = 0; j < 32 && first + j < g_dio_chan_defs.size(); ++j) {
            const digital_channel_def &d = g_dio_chan_defs[first + j];
            UTIL_strncpynt(in.info[j].name, d.name, sizeof in.info[j].name);
            if ((g_last_dio >> d.chan) & 1u)
                in.val |= 1u << j;
        }
        queue(MSG_IO_STATE_DIGITAL, 1, &in, sizeof in, "NET_IO_DigitalIn");
    }
}

void send_instant_status(void)
{
    NET_CR1000_Instant in = {};
    in.start_time = UTIL_ftime();
    for (int i = 0; i < CR1000_MAX_AI; ++i) {
        in.analog_in.ch[i] = g_last_ai[i];
        in.ra_analog_in.ch[i] = AVG_shift_running_avg(&g_avg_ai[i]);
    }
    // The arrays are filled to their full length; n_ch tells a reader how many inputs are in use.
    in.analog_in.n_ch = in.ra_analog_in.n_ch = g_n_ai_ch;
    in.analog_in.temp = g_last_temp;
    in.analog_in.psu_volts = g_last_psu_volts;
    in.ra_analog_in.temp = AVG_shift_running_avg(&g_avg_temp);
    in.ra_analog_in.psu_volts = AVG_shift_running_avg(&g_avg_psu_volts);
    in.dio = {g_last_dio, g_n_dio_ch};
    queue(MSG_CR1000_INSTANT, 1, &in, sizeof in, "NET_CR1000_Instant");
    IO_real_input_send_instant(&g_ai_var_defs, &g_lnk);
    send_digital_states();
}

// Outputs go first, so the poll and the published states come after the new word was accepted. If
// either step fails, no instant values are sent for this pass.
BOOL instrument_work(void)
{
    if (!set_do() || !read_inputs())
        return FALSE;
    send_instant_status();
    return TRUE;
}

// Flips the bit only on a real change, so repeated requests cause no traffic. Here on must be
// exactly 0 or 1, as both callers make it with & 1u, because it is compared with such a value. An
// output switched on and back before the next pass stays marked, and the word is sent anyway.
void set_output(int i, BOOL on)
{
    DWORD bit = 1u << i;
    if (BOOL((g_last_dio & bit) != 0) == on)
        return;
    g_last_dio ^= bit;
    g_do_updated |= bit;
}

// Only changes g_last_dio and the marks; the next set_do talks to the logger. Bits of a console
// request above the configured ports are ignored, for example bit 16 with two ports.
void message_proc(KIVMSG_proc_msg *pm, void *)
{
    if (!pm->pds)
        return;
    if (pm->msg->msg == MSG_CR1000_SET_DO) {
        const auto *req = static_cast<const NET_CR1000_SetDO *>(pm->pds);
        for (int i = 0; i < 8 * g_n_dio_ch; ++i)
            if (req->mask & (1u << i))
                set_output(i, BOOL((req->bits >> i) & 1u));
    } else if (pm->msg->msg == MSG_IO_SET_DIGITAL) {
        DIO_for_each_request(*static_cast<const NET_IO_DigitalOut *>(pm->pds),
                             g_dio_chan_defs.data(), g_dio_chan_defs.size(),
                             [](const digital_channel_def &d, BOOL on) { set_output(d.chan, on); });
    }
}

void clear_avgs(void)
{
    for (AVG_shifting &a : g_avg_ai)
        AVG_shift_clear(&a);
    AVG_shift_clear(&g_avg_temp);
    AVG_shift_clear(&g_avg_psu_volts);
    IO_real_input_clear_avg(&g_ai_var_defs);
}

void write_avg(LOG_file *lf, FTIME start)
{
    NET_CR1000_Avg avg = {};
    avg.start_time = start;
    for (int i = 0; i < CR1000_MAX_AI; ++i)
        avg.ain.ch[i] = AVG_shift_avg(&g_avg_ai[i]);
    avg.ain.n_ch = g_n_ai_ch;
    avg.ain.temp = AVG_shift_avg(&g_avg_temp);
    avg.ain.psu_volts = AVG_shift_avg(&g_avg_psu_volts);
    LOG_write(lf, &g_lnk, "a", start);
    queue(MSG_CR1000_AVERAGE, 1, &avg, sizeof avg, "NET_CR1000_Avg");
    IO_real_input_send_avg(&g_ai_var_defs, &g_lnk, start);
    // Clearing must come last, since the log record and both messages are made from these
    // averages.
    clear_avgs();
}

void write_monitor(LOG_file *lf, FTIME t)
{
    LOG_write(lf, &g_lnk, "m", t);
}

void instrument_cleanup(void)
{
    if (g_have_comms) {
        // The exit marks replace those still pending. Marks decide whether the word goes out, not
        // which bits it holds: ExitDO "1" marks outputs 0 to 3 but sends a word in which output 0
        // alone is on.
        g_last_dio = g_exit_dio;
        g_do_updated = g_exit_do_defined;
        set_do();
    }
    g_have_comms = FALSE;
    for (AVG_shifting &a : g_avg_ai)
        AVG_shift_delete(&a);
    AVG_shift_delete(&g_avg_temp);
    AVG_shift_delete(&g_avg_psu_volts);
    IO_real_input_delete(&g_ai_var_defs);
}

void define_records(LOG_file *lf, CONF_node *local)
{
    LOG_define_record(lf, "d", "F1;F2", g_lmd, local, TRUE);
    LOG_define_record(lf, "m", "T;V", g_lmd, local, TRUE);
    // g_lmd and g_lrd_a may have been replaced while pre_init built the named channels, so the
    // records must be defined after it.
    LOG_define_record(lf, "a", g_lrd_a, g_lmd, local, FALSE);
}

const char *const g_groups[] = {"log", "cr1000,output", "io,output", nullptr};

const FRAME_client g_client = {
    .type = "cr1000",
    .header_line = "!fil;kiv2;revision,$Revision: 3908 $ Sep 12 2012 17:49:55",
    .pre_init = pre_init,
    .post_init = post_init,
    .start_comms = start_comms,
    .instrument_work = instrument_work,
    .process_report = nullptr,
    .drop_comms = drop_comms,
    .message_proc = message_proc,
    .write_avg = write_avg,
    .write_monitor = write_monitor,
    .clear_avgs = clear_avgs,
    .instrument_cleanup = instrument_cleanup,
    .define_records = define_records,
    .short_pause = DIO_SHORT_PAUSE,
    .long_pause = DIO_LONG_PAUSE,
    .groups = g_groups,
};

} // namespace

int main(int argc, char **argv)
{
    return FRAME_main(argc, argv, &g_client);
}
