/* SEMS family (226-231): a mobility size spectrometer's bin diameters and widths, the
 * concentrations of its upward and downward sweeps, its housekeeping and its comms state.
 * The spectrometer's client runs outside this system; the console only reads these. */
#ifndef KIV2_NET_DS_SEMS_H
#define KIV2_NET_DS_SEMS_H

#include "net_ds/netds.h"

#define SEMS_N_BINS 60

/* MSG_SEMS_D, MSG_SEMS_DLOGD, MSG_SEMS_DN_DOWN and MSG_SEMS_DN_UP. */
#define NET_SEMS_Bins_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "time of the data") \
  F(A_DOUBLE, v, 60, 8, "one value per bin, bin 0 first")

/* MSG_SEMS_INFO. */
#define NET_SEMS_Info_FIELDS(F, S, SA) \
  F(DOUBLE, T, 1, 0, "temperature") \
  F(DOUBLE, rh, 1, 8, "relative humidity") \
  F(DOUBLE, P_impactor, 1, 16, "impactor pressure") \
  F(DOUBLE, HV_out, 1, 24, "high voltage out") \
  F(DOUBLE, P_dma, 1, 32, "DMA pressure") \
  F(DOUBLE, Q_sheath, 1, 40, "sheath flow") \
  F(DOUBLE, Q_excess, 1, 48, "excess flow") \
  F(DOUBLE, Q_mono, 1, 56, "monodisperse flow") \
  F(DOUBLE, T_CPC_condenser, 1, 64, "CPC condenser temperature") \
  F(DOUBLE, T_CPC_saturator, 1, 72, "CPC saturator temperature")

/* MSG_SEMS_STATUS. */
#define NET_SEMS_Status_FIELDS(F, S, SA) \
  F(BOOL, have_comms, 1, 0, "the client talks to its spectrometer")

#define NET_DS_SEMS(D) \
  D(NET_SEMS_Bins, 488, "mobility spectrometer bin values") \
  D(NET_SEMS_Info, 80, "mobility spectrometer housekeeping") \
  D(NET_SEMS_Status, 1, "mobility spectrometer comms status")

NETDS_DECLARE_FAMILY(NET_DS_SEMS)

#endif
