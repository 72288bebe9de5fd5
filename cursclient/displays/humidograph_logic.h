/* The humidograph display's pure parts: its sensors (from the console's configuration or the
 * defaults), its rows as texts from the window's column 1, and the setpoint dialog's values. */
#ifndef KIV2_CURSCLIENT_HUMIDOGRAPH_LOGIC_H
#define KIV2_CURSCLIENT_HUMIDOGRAPH_LOGIC_H

#include "conf.h"
#include "net_ds/common_neph.h"
#include "net_ds/humidograph.h"

#include <string>
#include <vector>

namespace console {

enum HUMIDOGRAPH_sens_types { HG_ST_IO = 0, HG_ST_NEPH_INLET = 1, HG_ST_NEPH = 2 };

struct HUMIDOGRAPH_sens_defn {
    char name[9];
    HUMIDOGRAPH_sens_types type;
    char ident_RH[32], ident_T[32], ident_Td[32];
    double RH, RH_avg, T, T_avg, Td, Td_avg;
};

/* The sensors of "DisplayVariables;Humidograph;Sensors" in `conf`, or the seven defaults
 * when that subtree is absent or has no children. Children without a "Name" are skipped. */
std::vector<HUMIDOGRAPH_sens_defn> HUMIDOGRAPH_sensors(const CONF_node *conf);

/* wet / ref; missing when either is missing or ref is 0. */
double f_rh(double ref, double wet);

/* A sensor's row, "" when RH, T, Td, RH_avg and Td_avg are all missing. A missing dew point
 * is computed from T and RH. */
std::string HUMIDOGRAPH_sensor_row(const HUMIDOGRAPH_sens_defn &s);
/* The six scattering rows (Bsp B, G, R, then Bbsp B, G, R) of the running averages. */
std::vector<std::string> HUMIDOGRAPH_scatter_rows(const NET_COMMON_Neph_Instant &ref,
                                                  const NET_COMMON_Neph_Instant &wet);
std::string HUMIDOGRAPH_current_row(const NET_HUMIDOGRAPH_Status &st);
std::string HUMIDOGRAPH_next_row(const NET_HUMIDOGRAPH_Status &st, bool scanning);

/* The setpoint dialog. A missing value starts as an empty entry, and an empty entry is sent
 * as the missing value, so an output that was never set is left alone. */
std::string HUMIDOGRAPH_entry_text(double v, const char *fmt);
double HUMIDOGRAPH_entry_value(const char *text);
/* The pump range button: 1 high, 0 low, -1 unchanged (any other value counts as high). */
int HUMIDOGRAPH_range_state(int range);
int HUMIDOGRAPH_next_range(int range);
std::string HUMIDOGRAPH_range_label(int range);

} // namespace console

#endif
