/* The housekeeping pages of the size-distribution displays (see sizedist_rows.h). */
#include "sizedist_rows.h"

#include "daytime.h"
#include "rowtext.h"
#include "util.h"


namespace {

/* a - b, missing when either is. */
double difference(double a, double b)
{
    // The missing value is a marker, so it must not enter the subtraction, where it would yield a
    // number that looks like a reading.
    return UTIL_is_missing(a) || UTIL_is_missing(b) ? MISSING_VALUE : a - b;
}

/* The fields both readings share, from the instant's latest values or from an average. */
template <class R> CCN_reading reading(const R &r, double stddev)
{
    // The values are matched to the fields of CCN_reading by position. Nearly all are doubles, so
    // a swapped pair would still compile and show up under the wrong label. The flag is converted
    // explicitly because braces reject a narrowing conversion.
    return {r.cnc,     r.ss_setting, r.T1,       r.T2,       r.T3,      r.T_sample,
            r.T_inlet, r.T_OPC,      r.T_nafion, r.Q_sample, r.Q_sheath, r.P_sample,
            r.I_laser, r.V_fsm,      stddev,     r.bin_number, unsigned(r.stable_flag)};
}

} // namespace

std::vector<std::string> GRIMM_housekeeping_rows(const NET_GRIMM_Instant &in,
                                                 const NET_COMMON_CNC_Instant &cin)
{
    // The casts give each argument the type its format expects, int for %4d and double for the
    // floating forms. The error code passes through uint16_t first, so a negative value shows as
    // its unsigned 16-bit pattern: -1 appears as 65535.
    std::vector<std::string> rows = {
        ROWTEXT_alt("Conc (cm-3):  *~5.1f", double(cin.in)),
        ROWTEXT_alt("Flow (lpm):      *~2.3f", double(in.Q)),
        ROWTEXT_alt("Error code:    %4d", int(uint16_t(in.flags))),
        ROWTEXT_alt("Location:      %4d", int(in.loc)),
        ROWTEXT_alt("GF:            %4d", int(in.gf)),
        ROWTEXT_alt("Battery:       %4d", int(in.batt)),
        ROWTEXT_alt("Motor current: %4d", int(in.I_motor)),
        ROWTEXT_alt("Zero filter:   %4d", int(in.zero_filter)),
        ROWTEXT_alt("Calibration:   %4d", int(in.cal)),
    };
    // Labels count from 1 and the array from 0, so "Sens 1" shows sens[0].
    for (int k = 1; k <= 3; k++)
        rows.push_back(ROWTEXT_alt("Sens %d:        %4d", k, int(in.sens[k - 1])));
    return rows;
}

std::vector<std::string> LASAIR_housekeeping_rows(const NET_LASAIR_Instant &in)
{
    // " TRUE" carries a leading blank to be as wide as "FALSE", which keeps the row's length
    // constant.
    std::vector<std::string> rows = {
        ROWTEXT_alt("Total counts (cm-3): *~7.1f", double(in.N)),
        ROWTEXT_alt("Flow (lpm):              *~3.3f", double(in.Q)),
        ROWTEXT_alt("Laser voltage:            *~2.3f", double(in.V_laser)),
        ROWTEXT_alt("Manifold:            %7d", int(in.manifold)),
        ROWTEXT_alt("Searching:             %s", in.searching ? " TRUE" : "FALSE"),
    };
    for (int k = 1; k <= 4; k++)
        rows.push_back(ROWTEXT_alt("Analog %d:                 *~2.3f", k,
                                   ROWTEXT_value(&in.analog[k - 1])));
    return rows;
}

CCN_reading CCN_reading_of(const NET_CCN_Instant &in, const NET_CCN_Avg &avg, int am)
{
    // The numbers are those of SIZEDIST_AVERAGE_MODE. A mode other than 0 or 1 falls through to
    // the last average.
    switch (am) {
    case 0: return reading(in, double(in.running.dT_T3_T1_stddev));
    case 1: return reading(in.running, double(in.running.dT_T3_T1_stddev));
    default: return reading(avg, double(avg.dT_T3_T1_stddev));
    }
}

std::string CCN_scanning_line(const NET_CCN_Scanning &sc, const NET_CCN_Status &st)
{
    // Calibration is tested first, so it hides a setpoint that is still scheduled.
    if (st.in_calibration)
        return "RUNNING CALIBRATION";
    double next = sc.time_next;
    // A time of -1 marks that no setpoint is due. Disabled scanning gives the same text even when
    // a time is present.
    if (!sc.enabled || next == -1)
        return "Next dT SP:         NONE";
    // A missing time leaves the line ending after "@ ".
    return ROWTEXT_alt("Next dT SP:           *~2.2f @ ", double(sc.next)) +
           DAYTIME_hms(next);
}

// The values in `r` follow the chosen average mode, while the scanning state, status and model
// result are shown as passed in, so one row can pair an averaged value with one that is not.
std::vector<std::string> CCN_housekeeping_rows(const CCN_reading &r, const NET_CCN_Scanning &sc,
                                               const NET_CCN_Status &st,
                                               const NET_CCN_DMTModelResults &model)
{
    // The order here is the order on screen: 20 rows, the scanning line last. The calculated dT is
    // T3 - T1, so 30.5 and 25.0 give 5.5. In the stability row a set bit means not stable, bit 1
    // for the calculated letter and bit 0 for the reported one: a flag of 2 prints "N,y".
    return {
        ROWTEXT_alt("N ccn (1/cc):      *~5.1f", r.cnc),
        ROWTEXT_alt("SS Set/Calc (%%):      *~2.3f/*~-2.3f", r.ss_setting, double(model.ss_calc)),
        ROWTEXT_alt("dT Set/Calc (C):       *~2.2f/*~-2.2f", double(sc.last),
                    difference(r.T3, r.T1)),
        ROWTEXT_alt("T stable CALC/rep:     %s,%s", r.stable_flag & 2 ? "N" : "Y",
                    r.stable_flag & 1 ? "n" : "y"),
        ROWTEXT_alt("StdDev T3-T1(C):      *~2.3f", r.stddev),
        ROWTEXT_alt("Bin # (N ccn):        %2d", r.bin_number),
        ROWTEXT_alt("T Sample (C):        *~3.1f", r.T_sample),
        ROWTEXT_alt("T Inlet (C):         *~3.1f", r.T_inlet),
        ROWTEXT_alt("T TEC1 (C):          *~3.1f", r.T1),
        ROWTEXT_alt("T TEC2 (C):          *~3.1f", r.T2),
        ROWTEXT_alt("T TEC3 (C):          *~3.1f", r.T3),
        ROWTEXT_alt("T OPC (C):           *~3.1f", r.T_OPC),
        ROWTEXT_alt("T Nafion (C):        *~3.1f", r.T_nafion),
        ROWTEXT_alt("Q Sample (ccm):      *~3.1f", r.Q_sample),
        ROWTEXT_alt("Q Sheath (ccm):      *~3.1f", r.Q_sheath),
        ROWTEXT_alt("P Sample (hPa):     *~4.1f", r.P_sample),
        ROWTEXT_alt("Laser current (mA): *~4.1f", r.I_laser),
        ROWTEXT_alt("First stage monitor:  *~2.2f", r.V_fsm),
        ROWTEXT_alt("dT OPC/Nafion (C): *~ 4.1f/*~- 4.1f", difference(r.T_OPC, r.T3),
                    difference(r.T_nafion, r.T_inlet)),
        CCN_scanning_line(sc, st),
    };
}
