/* The dew point that the console's displays show beside a temperature and humidity pair. */
#ifndef KIV2_CURSCLIENT_DEWPOINT_H
#define KIV2_CURSCLIENT_DEWPOINT_H

/* Dew point in °C of a temperature `t` in °C and a relative humidity `rh` in %; the missing
 * value unless both are present, 0 < rh <= 100 and -50 < t <= 50. */
double calc_td(double t, double rh);

#endif
