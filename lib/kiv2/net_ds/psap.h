/* PSAP and PSAP3 families (210-221): the one- and three-wavelength PSAP photometers' messages.
 * Their clients live outside this system; these are the layouts their readers here take
 * (the buffer logger). In the three-wavelength arrays element 0 is blue, 1 green, 2 red. */
#ifndef KIV2_NET_DS_PSAP_H
#define KIV2_NET_DS_PSAP_H

#include "net_ds/netds.h"

/* MSG_PSAP_AVERAGE. */
#define NET_PSAP_Avg_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "start of the averaging period") \
  F(DOUBLE, bapG, 1, 8, "average green absorption coefficient, m^-1") \
  F(DOUBLE, stddev_bapG, 1, 16, "its standard deviation, m^-1")

/* MSG_PSAP_INSTANT. */
#define NET_PSAP_Instant_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "time of the reading") \
  F(DOUBLE, bap, 1, 8, "absorption coefficient, m^-1") \
  F(DOUBLE, bap_I, 1, 16, "absorption coefficient from the intensities, m^-1") \
  F(DOUBLE, tr, 1, 24, "filter transmittance") \
  F(DOUBLE, trc, 1, 32, "transmittance correction") \
  F(DOUBLE, Q_slpm, 1, 40, "sample flow, slpm") \
  F(INT, I_sample, 1, 48, "sample intensity") \
  F(INT, I_reference, 1, 52, "reference intensity") \
  F(DOUBLE, I, 1, 56, "normalised intensity") \
  F(DOUBLE, dI, 1, 64, "change of the normalised intensity") \
  F(DOUBLE, bapG_avg_avg, 1, 72, "running average absorption coefficient, m^-1") \
  F(DOUBLE, bapG_avg_stddev, 1, 80, "its standard deviation, m^-1") \
  F(DOUBLE, smoothed_tr, 1, 88, "smoothed transmittance") \
  F(DOUBLE, smoothed_Q_slpm, 1, 96, "smoothed flow, slpm") \
  F(DOUBLE, smoothed_I_sam, 1, 104, "smoothed sample intensity") \
  F(DOUBLE, smoothed_I_sam_rsd, 1, 112, "relative standard deviation of the sample intensity") \
  F(DOUBLE, smoothed_I_ref, 1, 120, "smoothed reference intensity") \
  F(DOUBLE, smoothed_I_ref_rsd, 1, 128, "relative standard deviation of the reference intensity")

/* MSG_PSAP3_AVERAGE. */
#define NET_PSAP3_Avg_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "start of the averaging period") \
  F(A_DOUBLE, bap, 3, 8, "absorption coefficients, m^-1") \
  F(A_DOUBLE, tr, 3, 32, "transmittances")

/* MSG_PSAP3_INSTANT. */
#define NET_PSAP3_Instant_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "time of the reading") \
  F(A_DOUBLE, bap, 3, 8, "absorption coefficients, m^-1") \
  F(A_DOUBLE, bap_I, 3, 32, "absorption coefficients from the intensities, m^-1") \
  F(A_DOUBLE, tr, 3, 56, "transmittances") \
  F(DOUBLE, Q, 1, 80, "sample flow, slpm") \
  F(A_DOUBLE, I_sample, 3, 88, "sample intensities") \
  F(A_DOUBLE, I_reference, 3, 112, "reference intensities") \
  F(A_DOUBLE, I_sam_rsd, 3, 136, "relative standard deviations of the sample intensities") \
  F(A_DOUBLE, I_ref_rsd, 3, 160, "relative standard deviations of the reference intensities") \
  F(A_DOUBLE, I, 3, 184, "normalised intensities") \
  F(A_DOUBLE, dI, 3, 208, "changes of the normalised intensities")

/* MSG_PSAP_FILTERSTATUS, MSG_PSAP_SETFILTERSATUS and their PSAP3 twins. */
#define NET_PSAP_FilterStatus_FIELDS(F, S, SA) \
  F(BOOL, changing_filter, 1, 0, "a filter change is in progress, or asked for")
/* The family macros paste _FIELDS onto each structure's name, so the three-wavelength name needs a
   list of its own even where the layout is shared. This alias has no parameters: it is replaced by
   the other name, which then takes the arguments that follow. The result is two distinct C++ types
   with equal layout, and a pointer to one does not convert to the other. */
#define NET_PSAP3_FilterStatus_FIELDS NET_PSAP_FilterStatus_FIELDS

/* MSG_PSAP_STATUS and MSG_PSAP3_STATUS. */
#define NET_PSAP_Status_FIELDS(F, S, SA) \
  F(BOOL, have_comms, 1, 0, "the client talks to its instrument")
/* One shared list serves both status messages, so a field added to it changes both, and both sizes
   in the family list have to follow. */
#define NET_PSAP3_Status_FIELDS NET_PSAP_Status_FIELDS

/* Both families share one list, so including this header declares the structures of both
   instruments. Intensities differ in type between them: the one-wavelength instant has two 4-byte
   integers at 48 and 52, the three-wavelength one arrays of doubles at 88 and 112. Its size adds
   up as 8 + 3 x 24 + 8 + 6 x 24 = 232. */
#define NET_DS_PSAP(D) \
  D(NET_PSAP_Avg, 24, "one average of the one-wavelength PSAP") \
  D(NET_PSAP_Instant, 136, "one reading of the one-wavelength PSAP") \
  D(NET_PSAP_FilterStatus, 1, "filter change state of the one-wavelength PSAP") \
  D(NET_PSAP_Status, 1, "comms state of the one-wavelength PSAP client") \
  D(NET_PSAP3_Avg, 56, "one average of the three-wavelength PSAP") \
  D(NET_PSAP3_Instant, 232, "one reading of the three-wavelength PSAP") \
  D(NET_PSAP3_FilterStatus, 1, "filter change state of the three-wavelength PSAP") \
  D(NET_PSAP3_Status, 1, "comms state of the three-wavelength PSAP client")

/* No structure here contains another, so the compiler accepts the list in any order. The two
   integers of the one-wavelength instant together fill 8 bytes, which keeps the doubles after them
   on multiples of 8 from 56 onwards; removing just one would shift each later offset by 4. */
NETDS_DECLARE_FAMILY(NET_DS_PSAP)

#endif
