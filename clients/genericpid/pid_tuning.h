/* The relay tuning's arithmetic: from one measured cycle of a relay experiment (the relay
 * amplitude, the process value's high and low in that cycle and the cycle's period) to the
 * ultimate gain and the gains that a tuning rule proposes. */
#ifndef KIV2_CLIENTS_PID_TUNING_H
#define KIV2_CLIENTS_PID_TUNING_H

#include "net_ds/genericpid.h"

/* Ku = 8·amplitude / (π·|high − low|): the output swings by twice the amplitude. Gives FALSE
 * (and leaves `out` alone) for a cycle with no swing or a high or low that is missing or not
 * finite: such a cycle measures nothing. An unknown rule gives missing gains. */
BOOL PIDTUNE_gains(int rule, double amplitude, double high, double low, double period,
                   NET_GENERICPID_Params *out);

#endif
