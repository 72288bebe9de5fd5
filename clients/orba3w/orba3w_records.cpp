/* The ORBA client's records: "a" (averages), "m" (monitor), "n" (a spot's normalisation),
 * "i" (every report's intensities, with "LogRTIntensities") and "w" (a white filter). */
#include "orba3w.h"

#include "sfmt.h"

#include <deque>
#include <string>
#include <vector>

namespace {

/* Header lines of a blue, green or red variable: its wavelength. */
BOOL get_wavelength(void *hdr_data, int n, LOG_record_var_defn_s *v, SFMT_buffer *out)
{
    // Only index 0 yields text, so a variable gets a single wavelength line however often it is
    // asked.
    if (n != 0)
        return FALSE;
    return SFMT_printfcat(out, "!var;%s;Wavelength;0,%s", v->hdrname,
                          static_cast<const char *>(hdr_data));
}

/* m^-1 as Mm^-1. */
BOOL scale_bap(void *data, LOG_record_var_defn_s *v, SFMT_buffer *out)
{
    double bap = *static_cast<double *>(data);
    // Tested before the scaling, so the missing marker is never multiplied and printed as an
    // absorption; nothing is written to `out` in that case.
    if (UTIL_is_missing(bap))
        return FALSE;
    // For example 1.25e-5 m^-1 is printed as 12.5.
    return SFMT_altprintf(out, v->fmt, bap * 1e6);
}

/* A filter or spot number; -1, none known from a change until the next report, is missing. */
BOOL known_number(void *data, LOG_record_var_defn_s *v, SFMT_buffer *out)
{
    int n = *static_cast<int *>(data);
    // Zero passes the test and is printed, as spot 0 is a real position; a negative number ends
    // here before anything is written.
    return n >= 0 && SFMT_altprintf(out, v->fmt, n);
}

const char COLOURS[] = "BGR";
const char *const COLOUR_NAMES[4] = {"blue", "green", "red", "dark"};

/* A table built at start-up, with the storage of its generated names. */
struct Table {
    // A deque, because appending to it leaves the strings already held in place. In a growing
    // vector they would move, and the pointers that keep() handed out to earlier rows would
    // dangle.
    std::deque<std::string> texts;
    // Appending may move the rows, so data() is to be taken only after end().
    std::vector<LOG_map_defn> rows;

    const char *keep(std::string s)
    {
        texts.push_back(std::move(s));
        return texts.back().c_str();
    }
    /* A double of colour c (0..2; 3 the dark reading, which has no wavelength). */
    void add(const std::string &name, const char *fmt, double *data, int c, const std::string &desc,
             LOG_VAR_TYPE type = LVT_DOUBLE, LRD_map_func map = nullptr)
    {
        // The dark reading, c = 3, must not index the wavelengths; its row gets neither header
        // data nor a header function.
        bool colour = c >= 0 && c < 3;
        // The row keeps the address of the variable, not its value, so `data` has to point at
        // storage that outlives the table; the callers pass globals.
        rows.push_back({keep(name), fmt, nullptr, type, data, map,
                        colour ? g_cfg.wavelength[c] : nullptr, colour ? get_wavelength : nullptr,
                        keep(desc)});
    }
    // The row's strings are not copied by keep(), so they must be literals or otherwise outlive
    // the table.
    void add_plain(const LOG_map_defn &row) { rows.push_back(row); }
    void end() { rows.push_back({nullptr, nullptr, nullptr, LVT_END, nullptr, nullptr, nullptr, nullptr, nullptr}); }
};

// The build functions append and never clear, so each may run only once: a second run would put
// its rows behind the end marker.
Table g_lmd, g_lmd_instant_intensities, g_lmd_white_filter;

const char F_INT[] = "*@07.2f", F_RATIO[] = "*@01.7f";

const LOG_map_defn FN_ROW = {"Fn", "%02d", "99", LVT_FUNCTION, &g_last_spot, known_number, nullptr, nullptr,
                             "Active Filter number (0=none)"};

void build_lmd(void)
{
    Table &t = g_lmd;
    // g_bap_avg is in m^-1 and is computed by ORBA_write_avg just before it writes "a"; scale_bap
    // converts it on output only, so the bus messages keep m^-1.
    for (int c = 0; c < 3; c++)
        t.add(std::string("Ba") + COLOURS[c], "*@04.2f", &g_bap_avg[c], c,
              std::string("Aerosol light absorption coefficient (Mm-1) ") + COLOUR_NAMES[c] + " channel",
              LVT_FUNCTION, scale_bap);
    // ORBA_write_avg moves g_current_tr into g_last_tr only after writing "a"; moved earlier, the
    // record would show the end of the span instead of its start.
    for (int c = 0; c < 3; c++)
        t.add(std::string("Ir") + COLOURS[c], F_RATIO, &g_last_tr[c], c,
              std::string("Transmittance at start of average ") + COLOUR_NAMES[c]);
    // COLOURS has no letter for the dark reading: its index 3 is the terminating null.
    const char *letters = "BGRD";
    // The three colours have the dark reading already subtracted by active_spot(), while index 3
    // is the raw dark reading. All four are missing while no valid spot is active.
    for (int c = 0; c < 4; c++)
        t.add(std::string("Ip") + letters[c], F_INT, &g_current_Isam[c], c,
              std::string("Sample Intensity ") + COLOUR_NAMES[c]);
    for (int c = 0; c < 4; c++)
        t.add(std::string("If") + letters[c], F_INT, &g_current_Iref[c], c,
              std::string("Reference Intensity ") + COLOUR_NAMES[c]);
    for (int c = 0; c < 3; c++)
        t.add(std::string("In") + COLOURS[c], F_RATIO, &g_filter_In[c], c,
              std::string("Intensity normalization (sample/reference) ") + COLOUR_NAMES[c]);
    // These rows point at an averager, not at a double, so the type and the pointer have to be
    // changed together.
    t.add_plain({"Q", "*@02.3f", nullptr, LVT_AVG_SHIFTING_RUNNING, &g_avg_Q, nullptr, nullptr, nullptr, "Flow (slpm)"});
    t.add_plain({"T1", "*@02.1f", nullptr, LVT_AVG_SHIFTING_RUNNING, &g_avg_T, nullptr, nullptr, nullptr,
                 "Air temperature (C)"});
    t.add_plain({"T2", "*@02.1f", nullptr, LVT_AVG_SHIFTING_RUNNING, &g_avg_T_case, nullptr, nullptr, nullptr,
                 "Case temperature (C)"});
    t.add_plain({"Qt", "*@02.5f", nullptr, LVT_DOUBLE, &g_volume, nullptr, nullptr, nullptr,
                 "Sample volume for active filter (m3)"});
    // Volume over spot area: 0.5 m3 through 2e-5 m2 gives 25000 m.
    t.add_plain({"L", "*@05.3f", nullptr, LVT_DOUBLE, &g_length, nullptr, nullptr, nullptr,
                 "Sample length integrated (m), Qt/A"});
    t.add_plain({"Ff", "%04d", "9999", LVT_FUNCTION, &g_last_filter_id, known_number, nullptr, nullptr,
                 "Filter ID (increments each new filter)"});
    t.add_plain(FN_ROW);
    // Collects every flag raised since the averages were last cleared, together with the
    // persistent ones.
    t.add_plain({"F2", "%04X", "FFFF", LVT_WORD, &g_flags, nullptr, nullptr, nullptr, "Instrument flags"});
    // Points at the live word, as ORBA_write_avg sets bit 0x0001 in it just for the writing of "a"
    // after a bypassed pause.
    t.add_plain({"F1", "%04X", "FFFF", LVT_WORD, &g_lac.systemflags, nullptr, nullptr, nullptr, "System flags"});
    t.end();
}

/* The raw readings of one channel (blue, green, red, dark) of an intensities record. */
double *channel_reading(NET_ORBA3W_Intensities &in, int c, int ch)
{
    // The record comes by reference because the returned address ends up in a table row; a copy
    // would be gone by then.
    double *arrays[4] = {in.IB, in.IG, in.IR, in.ID};
    return &arrays[c][ch];
}

void build_instant_intensities(void)
{
    Table &t = g_lmd_instant_intensities;
    NET_ORBA3W_Instant &li = g_last_instant;
    double *rsd[4] = {li.IgB, li.IgG, li.IgR, li.IgD};
    t.add_plain(FN_ROW);
    // Odd spots are paired with reference channel 9 and even ones with channel 0; this has to
    // agree with ORBA_reference_channel, which the normalisation uses.
    const struct { int n, ch; const char *which; } refs[2] = {{1, 9, "odd"}, {2, 0, "even"}};
    for (const auto &r : refs) {
        for (int c = 0; c < 4; c++)
            t.add("If" + std::to_string(r.n) + "BGRD"[c], F_INT, channel_reading(li.in, c, r.ch), c,
                  std::string("Reference intensity ") + COLOUR_NAMES[c] + " for " + r.which + " spots");
        for (int c = 0; c < 4; c++)
            t.add("Ifg" + std::to_string(r.n) + "BGRD"[c], F_RATIO, &rsd[c][r.ch], c,
                  std::string("Reference intensity rsd ") + COLOUR_NAMES[c] + " for " + r.which + " spots");
    }
    double *irw[3] = {li.IrwB, li.IrwG, li.IrwR}, *irz[3] = {li.IrzB, li.IrzG, li.IrzR};
    double *inn[3] = {li.in.InB, li.in.InG, li.in.InR}, *ing[3] = {li.IngB, li.IngG, li.IngR};
    // Per-spot arrays start at spot 1, but channel arrays hold a reference at 0. So for spot 3,
    // Irw3B reads IrwB[2] while Ip3B reads IB[3] and Ipg3B reads IgB[3].
    for (int k = 1; k <= ORBA_SPOTS; k++) {
        std::string n = std::to_string(k), spot = " spot " + n;
        for (int c = 0; c < 3; c++)
            t.add("Irw" + n + COLOURS[c], F_RATIO, &irw[c][k - 1], c,
                  std::string("Instantaneous transmittance relative to last white filter ") + COLOUR_NAMES[c] + spot);
        for (int c = 0; c < 3; c++)
            t.add("Irz" + n + COLOURS[c], F_RATIO, &irz[c][k - 1], c,
                  std::string("Instantaneous transmittance relative to last filter start ") + COLOUR_NAMES[c] + spot);
        for (int c = 0; c < 3; c++)
            t.add("In" + n + COLOURS[c], F_RATIO, &inn[c][k - 1], c,
                  std::string("Normalized intensity ") + COLOUR_NAMES[c] + spot);
        for (int c = 0; c < 3; c++)
            t.add("Ing" + n + COLOURS[c], F_RATIO, &ing[c][k - 1], c,
                  std::string("Normalized intensity rsd ") + COLOUR_NAMES[c] + spot);
        for (int c = 0; c < 4; c++)
            t.add("Ip" + n + "BGRD"[c], F_INT, channel_reading(li.in, c, k), c,
                  std::string("Sample intensity ") + COLOUR_NAMES[c] + spot);
        for (int c = 0; c < 4; c++)
            t.add("Ipg" + n + "BGRD"[c], F_RATIO, &rsd[c][k], c,
                  std::string("Sample intensity rsd ") + COLOUR_NAMES[c] + spot);
    }
    t.end();
}

void build_white_filter(void)
{
    Table &t = g_lmd_white_filter;
    // The rows hold addresses inside this global, so a new white filter must be stored into the
    // same object to appear in "w".
    NET_ORBA3W_Intensities &w = g_last_white_filter;
    const struct { int n, ch; const char *which; } refs[2] = {{1, 9, "odd"}, {2, 0, "even"}};
    for (const auto &r : refs)
        for (int c = 0; c < 4; c++)
            t.add("Ifw" + std::to_string(r.n) + "BGRD"[c], F_INT, channel_reading(w, c, r.ch), c,
                  std::string("White filter reference intensity ") + COLOUR_NAMES[c] + " for " + r.which +
                      " spots");
    double *inn[3] = {w.InB, w.InG, w.InR};
    for (int k = 1; k <= ORBA_SPOTS; k++) {
        std::string n = std::to_string(k), spot = " spot " + n;
        for (int c = 0; c < 3; c++)
            t.add("Inw" + n + COLOURS[c], F_RATIO, &inn[c][k - 1], c,
                  std::string("White filter normalized intensity ") + COLOUR_NAMES[c] + spot);
        for (int c = 0; c < 4; c++)
            t.add("Ipw" + n + "BGRD"[c], F_INT, channel_reading(w, c, k), c,
                  std::string("White filter sample intensity ") + COLOUR_NAMES[c] + spot);
    }
    t.end();
}

} // namespace

void ORBA_define_records(LOG_file *lf, CONF_node *local)
{
    build_lmd();
    build_instant_intensities();
    build_white_filter();
    const LOG_map_defn *lmd = g_lmd.rows.data();
    // The three records share one table and pick their variables by name, so a name changed in
    // build_lmd must be changed in these lists too.
    LOG_define_record(lf, "a", "F1;F2;Ff;Fn;BaB;BaG;BaR;IrB;IrG;IrR;L", lmd, local, TRUE);
    LOG_define_record(lf, "m", "IpB;IpG;IpR;IpD;IfB;IfG;IfR;IfD;Q;Qt;T1;T2", lmd, local, TRUE);
    LOG_define_record(lf, "n", "Ff;Fn;InB;InG;InR;IpB;IpG;IpR;IfB;IfG;IfR", lmd, local, TRUE);
    // ORBA_process_report writes "i" under the same setting, so the configuration must have been
    // read before this point.
    if (g_cfg.enable_realtime_intensities)
        LOG_define_record(lf, "i", "*", g_lmd_instant_intensities.rows.data(), local, TRUE);
    LOG_define_record(lf, "w", "*", g_lmd_white_filter.rows.data(), local, TRUE);
}

void ORBA_write_monitor(LOG_file *lf, FTIME t)
{
    // Writes the values as they stand and resets nothing, unlike ORBA_write_avg, which clears the
    // averagers afterwards.
    LOG_write(lf, &g_lnk, "m", t);
}
