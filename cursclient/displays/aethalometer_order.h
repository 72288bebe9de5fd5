/* The aethalometer display's column order: the channels ranked by wavelength. */
#ifndef KIV2_CURSCLIENT_AETHALOMETER_ORDER_H
#define KIV2_CURSCLIENT_AETHALOMETER_ORDER_H

#define AETHDISP_N_CHANNELS 7

/* `order[k]` is the channel of column k: present wavelengths first, ascending (equal ones in
 * channel order), then the channels without a wavelength, the higher index first. */
void AETHDISP_rank(const double wavelengths[AETHDISP_N_CHANNELS], int order[AETHDISP_N_CHANNELS]);

#endif
