/* The declarations of every display unit, one per row of the display table. */
#ifndef KIV2_CURSCLIENT_DISPGEN_H
#define KIV2_CURSCLIENT_DISPGEN_H

#include "display.h"

/* A const object at namespace scope has internal linkage in C++ unless a declaration seen earlier
   says extern. The file that defines a display therefore has to include this header before the
   definition; without it the object would stay private to that file and a reference from another
   file would not link. */
extern const DISPLAY_DECL DDCL_errordisp;
extern const DISPLAY_DECL DDCL_help;
extern const DISPLAY_DECL DDCL_logentry;
extern const DISPLAY_DECL DDCL_message;
extern const DISPLAY_DECL DDCL_inst_skel;
extern const DISPLAY_DECL DDCL_ainall;
extern const DISPLAY_DECL DDCL_aggregate;
extern const DISPLAY_DECL DDCL_avgstatus;
extern const DISPLAY_DECL DDCL_cutpoints;
extern const DISPLAY_DECL DDCL_humidograph;
extern const DISPLAY_DECL DDCL_hygrometer;
extern const DISPLAY_DECL DDCL_bestups;
extern const DISPLAY_DECL DDCL_aethalometer;
extern const DISPLAY_DECL DDCL_ain_simple;
/* The definition stands at global scope, although the handlers it names live in namespace console.
   Moved inside that namespace it would be a different object, and this declaration would be left
   without one. */
extern const DISPLAY_DECL DDCL_filter;
/* Its cleanup slot holds the shared head cleanup directly rather than a wrapper, which works
   because the head is the first member of the flask record and so has the record's address. */
extern const DISPLAY_DECL DDCL_flask;
extern const DISPLAY_DECL DDCL_orba3w;
extern const DISPLAY_DECL DDCL_commonstate;
extern const DISPLAY_DECL DDCL_scresults;
extern const DISPLAY_DECL DDCL_neph;
extern const DISPLAY_DECL DDCL_neph_passive;
extern const DISPLAY_DECL DDCL_neph_aurora3000;
extern const DISPLAY_DECL DDCL_nephM903;
extern const DISPLAY_DECL DDCL_pils;
extern const DISPLAY_DECL DDCL_pwd22;
extern const DISPLAY_DECL DDCL_tsitmf;
extern const DISPLAY_DECL DDCL_watlow;
extern const DISPLAY_DECL DDCL_zeno;
extern const DISPLAY_DECL DDCL_psap;
extern const DISPLAY_DECL DDCL_psap3;
extern const DISPLAY_DECL DDCL_maap;
extern const DISPLAY_DECL DDCL_ozonemon;
extern const DISPLAY_DECL DDCL_pax;
extern const DISPLAY_DECL DDCL_grimm;
extern const DISPLAY_DECL DDCL_lasair;
extern const DISPLAY_DECL DDCL_sems;
extern const DISPLAY_DECL DDCL_umac;
extern const DISPLAY_DECL DDCL_lovepid;
extern const DISPLAY_DECL DDCL_rawdatarec;
extern const DISPLAY_DECL DDCL_cpc_3010;
extern const DISPLAY_DECL DDCL_cpc_3022;
extern const DISPLAY_DECL DDCL_cpc_3703;
extern const DISPLAY_DECL DDCL_cpc_3775;
extern const DISPLAY_DECL DDCL_cpc_3781;
extern const DISPLAY_DECL DDCL_cpc_3783;
extern const DISPLAY_DECL DDCL_cpc_bmi1710;
extern const DISPLAY_DECL DDCL_cpc_pulse;
extern const DISPLAY_DECL DDCL_caps;
extern const DISPLAY_DECL DDCL_ccn;
extern const DISPLAY_DECL DDCL_gps;
extern const DISPLAY_DECL DDCL_verticalprofile;
extern const DISPLAY_DECL DDCL_cr1000;
extern const DISPLAY_DECL DDCL_genericpid;

/* TRUE while the input channels display exists (there is never more than one). */
extern BOOL g_ainall_active;

/* TRUE while the station summary, the cut-point control or the humidograph display exists;
 * the bypass status window, once made, stays. */
extern BOOL g_aggregate_active;
extern BOOL g_logstatus_active;
extern BOOL g_cutpoints_active;
extern BOOL g_humidograph_active;

#endif
