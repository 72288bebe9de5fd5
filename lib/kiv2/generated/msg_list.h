/* The catalogue's single list: every message type of the bus with its number, its name, its
 * group words and the structure it carries. Everything else about the catalogue (the enum
 * below, the table of NETMSG_entry rows, lookups by name) is derived from this list.
 *
 * X(number, name, group words, structure name or "" when the type carries no data)
 *
 * A family whose structures are declared (net_ds/families.h) names them in its rows here;
 * a type whose row names no structure accepts no data from the bus.
 *
 * The numbers are those every program of the station agrees on; they are not in
 * alphabetical order and must never change. The group words are a comma list matched by
 * subscriptions (NETMSG_matches_group): a subscription's group text matches a type when the
 * type carries every one of its words. The words that subscriptions use are reserved for the
 * types their subscribers act on (see tests/unit/test_catalogue.cpp):
 *   log          the data file and averaging-control layers: 147-151, 154, 155, 161
 *   io           channel values and set requests: 136, 140, 141 (140 also under "io,output")
 *   output       with io: 140; with cr1000: 87
 *   state, flow  with orba3w: the ORBA client's kept state 24, 29, 36 and flow locks 25-27, 30-32
 *   bypass       the station bypass locks 48-50, 54-56
 *   ccn          with scancontrol: 18; with calibration: 19, 21
 *   common,cnc,instant: 38    caps,issuezero: 10    filter: the filter family 94-103
 * Every other word names the family and what the message is, for reading and for
 * subscriptions of the future; a new word must not collide with a reserved one. */
#ifndef KIV2_GENERATED_MSG_LIST_H
#define KIV2_GENERATED_MSG_LIST_H

/* One macro holds the whole catalogue and takes another macro, X, as its argument, so each use
   turns the same rows into different code: the enum below keeps the number and name, and the count
   turns each row into +1. Group words and structure names are string literals, so the commas
   inside a word list don't split the arguments and no structure need be declared here. Each row
   but the last needs its closing backslash, and a // comment inside a row would swallow the rows
   after it. Numbers are padded with spaces because a leading zero would make them octal: 010 would
   be 8. */
#define NETMSG_LIST(X) \
  X(  0, MSG_AETHALOMETER_REPORT,                 "aethalometer,report",                         "NET_AETHALOMETER_Report") \
  X(  1, MSG_AETHALOMETER_STATUS,                 "aethalometer,status",                         "NET_AETHALOMETER_Status") \
  X(  2, MSG_AINSIMPLE_AVERAGE,                   "ainsimple,average",                           "NET_AINSIMPLE_Avg") \
  X(  3, MSG_AINSIMPLE_INSTANT,                   "ainsimple,instant",                           "NET_AINSIMPLE_Instant") \
  X(  4, MSG_AINSIMPLE_STATUS,                    "ainsimple,status",                            "NET_AINSIMPLE_Status") \
  X(  5, MSG_BESTUPS_AVERAGE,                     "bestups,average",                             "NET_BESTUPS_Parameters") \
  X(  6, MSG_BESTUPS_INSTANT,                     "bestups,instant",                             "NET_BESTUPS_Parameters") \
  X(  7, MSG_BESTUPS_STATUS,                      "bestups,status",                              "NET_BESTUPS_Status") \
  X(  8, MSG_CAPS_AVERAGE,                        "caps,average",                                "NET_CAPS_Reading") \
  X(  9, MSG_CAPS_INSTANT,                        "caps,instant",                                "NET_CAPS_Instant") \
  X( 10, MSG_CAPS_ISSUE_ZERO,                     "caps,issuezero",                              "") \
  X( 11, MSG_CAPS_STATUS,                         "caps,status",                                 "NET_CAPS_Status") \
  X( 12, MSG_CAPS_ZERO,                           "caps,zero",                                   "NET_CAPS_Zero") \
  X( 13, MSG_CAPS_ZEROSCHEDULE,                   "caps,zeroschedule",                           "NET_CAPS_ZeroSchedule") \
  X( 14, MSG_CCN_AVERAGE,                         "ccn,average",                                 "NET_CCN_Avg") \
  X( 15, MSG_CCN_DMTMODELRESULTS,                 "ccn,dmtmodelresults",                         "NET_CCN_DMTModelResults") \
  X( 16, MSG_CCN_INSTANT,                         "ccn,instant",                                 "NET_CCN_Instant") \
  X( 17, MSG_CCN_SCANNING,                        "ccn,scanning",                                "NET_CCN_Scanning") \
  X( 18, MSG_CCN_SET_SCANNING,                    "ccn,scancontrol,setscanning",                 "NET_CCN_ScanningControl") \
  X( 19, MSG_CCN_START_CALIBRATION,               "ccn,calibration,start",                       "NET_CCN_StartCalibration") \
  X( 20, MSG_CCN_STATUS,                          "ccn,status",                                  "NET_CCN_Status") \
  X( 21, MSG_CCN_STOP_CALIBRATION,                "ccn,calibration,stop",                        "") \
  X( 22, MSG_ORBA3W_AVERAGE,                      "orba3w,average",                              "NET_ORBA3W_Avg") \
  X( 23, MSG_ORBA3W_FILTERCHANGE,                 "orba3w,filterchange",                         "") \
  X( 24, MSG_ORBA3W_FILTERSTATUS,                 "orba3w,state,filterstatus",                   "NET_ORBA3W_FilterStatus") \
  X( 25, MSG_ORBA3W_FLOW,                         "orba3w,flow,lock,release",                    "NET_IO_LockID") \
  X( 26, MSG_ORBA3W_FLOWMULTI,                    "orba3w,flow,lock,release,multi",              "NET_IO_LockID") \
  X( 27, MSG_ORBA3W_FLOWOVERRIDE,                 "orba3w,flow,override,release",                "") \
  X( 28, MSG_ORBA3W_INSTANT,                      "orba3w,instant",                              "NET_ORBA3W_Instant") \
  X( 29, MSG_ORBA3W_LASTSTABLITY,                 "orba3w,state,laststability",                  "NET_ORBA3W_Intensities") \
  X( 30, MSG_ORBA3W_NOFLOW,                       "orba3w,flow,lock,hold",                       "NET_IO_LockID") \
  X( 31, MSG_ORBA3W_NOFLOWMULTI,                  "orba3w,flow,lock,hold,multi",                 "NET_IO_LockID") \
  X( 32, MSG_ORBA3W_NOFLOWOVERRIDE,               "orba3w,flow,override,hold",                   "") \
  X( 33, MSG_ORBA3W_SPOTADVANCE,                  "orba3w,spotadvance",                          "") \
  X( 34, MSG_ORBA3W_STATUS,                       "orba3w,status",                               "NET_ORBA3W_Status") \
  X( 35, MSG_ORBA3W_WHITECHANGE,                  "orba3w,whitechange",                          "") \
  X( 36, MSG_ORBA3W_WHITEFILTER,                  "orba3w,state,whitefilter",                    "NET_ORBA3W_Intensities") \
  X( 37, MSG_COMMON_CNC_AVERAGE,                  "common,cnc,average",                          "NET_COMMON_CNC_Avg") \
  X( 38, MSG_COMMON_CNC_INSTANT,                  "common,cnc,instant",                          "NET_COMMON_CNC_Instant") \
  X( 39, MSG_COMMON_NEPH_AVERAGE,                 "common,neph,average",                         "NET_COMMON_Neph_Avg") \
  X( 40, MSG_COMMON_NEPH_INSTANT,                 "common,neph,instant",                         "NET_COMMON_Neph_Instant") \
  X( 41, MSG_COMMON_NEPH_SPANCHECK_ABORT,         "common,neph,spancheckabort",                  "") \
  X( 42, MSG_COMMON_NEPH_SPANCHECK_DURATION,      "common,neph,spancheckduration",               "NET_COMMON_Neph_SpancheckDuration") \
  X( 43, MSG_COMMON_NEPH_SPANCHECK_ISSUE,         "common,neph,spancheckissue",                  "NET_COMMON_Neph_SpancheckIssue") \
  X( 44, MSG_COMMON_NEPH_SPANCHECK_PHASE,         "common,neph,spancheckphase",                  "NET_COMMON_Neph_SpancheckPhase") \
  X( 45, MSG_COMMON_NEPH_SPANCHECK_RESULTS,       "common,neph,spancheckresults",                "NET_COMMON_Neph_SpancheckResults") \
  X( 46, MSG_COMMON_PSAP_AVERAGE,                 "common,psap,average",                         "NET_COMMON_PSAP_Avg") \
  X( 47, MSG_COMMON_PSAP_INSTANT,                 "common,psap,instant",                         "NET_COMMON_PSAP_Instant") \
  X( 48, MSG_CONTAMINATION_BYPASS,                "contamination,bypass,lock,hold",              "NET_IO_LockID") \
  X( 49, MSG_CONTAMINATION_BYPASSMULTI,           "contamination,bypass,lock,hold,multi",        "NET_IO_LockID") \
  X( 50, MSG_CONTAMINATION_BYPASSOVERRIDE,        "contamination,bypass,override,hold",          "") \
  X( 51, MSG_CONTAMINATION_CONTAMINATE,           "contamination,contaminate,lock,hold",         "NET_IO_LockID") \
  X( 52, MSG_CONTAMINATION_CONTAMINATEMULTI,      "contamination,contaminate,lock,hold,multi",   "NET_IO_LockID") \
  X( 53, MSG_CONTAMINATION_CONTAMINATEOVERRIDE,   "contamination,contaminate,override,hold",     "") \
  X( 54, MSG_CONTAMINATION_UNBYPASS,              "contamination,bypass,lock,release",           "NET_IO_LockID") \
  X( 55, MSG_CONTAMINATION_UNBYPASSMUTLI,         "contamination,bypass,lock,release,multi",     "NET_IO_LockID") \
  X( 56, MSG_CONTAMINATION_UNBYPASSOVERRIDE,      "contamination,bypass,override,release",       "") \
  X( 57, MSG_CONTAMINATION_UNCONTAMINATE,         "contamination,contaminate,lock,release",      "NET_IO_LockID") \
  X( 58, MSG_CONTAMINATION_UNCONTAMINATEMUTLI,    "contamination,contaminate,lock,release,multi", "NET_IO_LockID") \
  X( 59, MSG_CONTAMINATION_UNCONTAMINATEOVERRIDE, "contamination,contaminate,override,release",  "") \
  X( 60, MSG_CPC_3010_AVERAGE,                    "cpc,3010,average",                            "NET_CPC_3010_Avg") \
  X( 61, MSG_CPC_3010_INSTANT,                    "cpc,3010,instant",                            "NET_CPC_3010_Instant") \
  X( 62, MSG_CPC_3010_STATUS,                     "cpc,3010,status",                             "NET_CPC_3010_Status") \
  X( 63, MSG_CPC_3022_AVERAGE,                    "cpc,3022,average",                            "NET_CPC_3022_Avg") \
  X( 64, MSG_CPC_3022_INSTANT,                    "cpc,3022,instant",                            "NET_CPC_3022_Instant") \
  X( 65, MSG_CPC_3022_STATUS,                     "cpc,3022,status",                             "NET_CPC_3022_Status") \
  X( 66, MSG_CPC_3703_AVERAGE,                    "cpc,3703,average",                            "NET_CPC_3703_Avg") \
  X( 67, MSG_CPC_3703_INSTANT,                    "cpc,3703,instant",                            "NET_CPC_3703_Instant") \
  X( 68, MSG_CPC_3703_STATUS,                     "cpc,3703,status",                             "NET_CPC_3703_Status") \
  X( 69, MSG_CPC_3775_AVERAGE,                    "cpc,3775,average",                            "NET_CPC_3775_Avg") \
  X( 70, MSG_CPC_3775_INSTANT,                    "cpc,3775,instant",                            "NET_CPC_3775_Instant") \
  X( 71, MSG_CPC_3775_STATUS,                     "cpc,3775,status",                             "NET_CPC_3775_Status") \
  X( 72, MSG_CPC_3781_AVERAGE,                    "cpc,3781,average",                            "NET_CPC_3781_Avg") \
  X( 73, MSG_CPC_3781_INSTANT,                    "cpc,3781,instant",                            "NET_CPC_3781_Instant") \
  X( 74, MSG_CPC_3781_STATUS,                     "cpc,3781,status",                             "NET_CPC_3781_Status") \
  X( 75, MSG_CPC_3783_AVERAGE,                    "cpc,3783,average",                            "NET_CPC_3783_Avg") \
  X( 76, MSG_CPC_3783_INSTANT,                    "cpc,3783,instant",                            "NET_CPC_3783_Instant") \
  X( 77, MSG_CPC_3783_STATUS,                     "cpc,3783,status",                             "NET_CPC_3783_Status") \
  X( 78, MSG_CPC_BMI1710_AVERAGE,                 "cpc,bmi1710,average",                         "NET_CPC_BMI1710_Reading") \
  X( 79, MSG_CPC_BMI1710_INSTANT,                 "cpc,bmi1710,instant",                         "NET_CPC_BMI1710_Instant") \
  X( 80, MSG_CPC_BMI1710_STATUS,                  "cpc,bmi1710,status",                          "NET_CPC_BMI1710_Status") \
  X( 81, MSG_CPC_PULSE_AVERAGE,                   "cpc,pulse,average",                           "NET_CPC_Pulse_Avg") \
  X( 82, MSG_CPC_PULSE_INSTANT,                   "cpc,pulse,instant",                           "NET_CPC_Pulse_Instant") \
  X( 83, MSG_CPC_PULSE_STATUS,                    "cpc,pulse,status",                            "NET_CPC_Pulse_Status") \
  X( 84, MSG_CR1000_AVERAGE,                      "cr1000,average",                              "NET_CR1000_Avg") \
  X( 85, MSG_CR1000_ERROR_STATUS,                 "cr1000,errorstatus",                          "NET_CR1000_ErrorStatus") \
  X( 86, MSG_CR1000_INSTANT,                      "cr1000,instant",                              "NET_CR1000_Instant") \
  X( 87, MSG_CR1000_SET_DO,                       "cr1000,output,setdo",                         "NET_CR1000_SetDO") \
  X( 88, MSG_CR1000_STATUS,                       "cr1000,status",                               "NET_CR1000_Status") \
  X( 89, MSG_CUTPOINTS_CHANGE_CUTPOINT,           "cutpoints,changecutpoint",                    "NET_CUTPOINTS_Cutpoint") \
  X( 90, MSG_CUTPOINTS_SCANNING,                  "cutpoints,scanning",                          "NET_CUTPOINTS_Scanning") \
  X( 91, MSG_CUTPOINTS_SET_SCANNING,              "cutpoints,setscanning",                       "NET_CUTPOINTS_Scanning") \
  X( 92, MSG_CUTPOINTS_STATUS,                    "cutpoints,status",                            "NET_CUTPOINTS_Status") \
  X( 93, MSG_DISPAGGREGATOR_ALL,                  "dispaggregator,all",                          "NET_DISPAGGREGATOR_All") \
  X( 94, MSG_FILTER_BYPASS,                       "filter,samplerbypass,lock,hold",              "NET_IO_LockID") \
  X( 95, MSG_FILTER_BYPASSMULTI,                  "filter,samplerbypass,lock,hold,multi",        "NET_IO_LockID") \
  X( 96, MSG_FILTER_BYPASSOVERRIDE,               "filter,samplerbypass,override,hold",          "") \
  X( 97, MSG_FILTER_CHANGE_BEGIN,                 "filter,changebegin",                          "") \
  X( 98, MSG_FILTER_CHANGE_END,                   "filter,changeend",                            "") \
  X( 99, MSG_FILTER_RACK_HEAT,                    "filter,rackheat",                             "NET_FILTER_RackHeat") \
  X(100, MSG_FILTER_STATUS,                       "filter,status",                               "NET_FILTER_Status") \
  X(101, MSG_FILTER_UNBYPASS,                     "filter,samplerbypass,lock,release",           "NET_IO_LockID") \
  X(102, MSG_FILTER_UNBYPASSMUTLI,                "filter,samplerbypass,lock,release,multi",     "NET_IO_LockID") \
  X(103, MSG_FILTER_UNBYPASSOVERRIDE,             "filter,samplerbypass,override,release",       "") \
  X(104, MSG_FLASK_INFO,                          "flask,info",                                  "") \
  X(105, MSG_FLASK_RESET_PLAN,                    "flask,resetplan",                             "") \
  X(106, MSG_FLASK_START_SAMPLE,                  "flask,startsample",                           "") \
  X(107, MSG_FLASK_STATUS,                        "flask,status",                                "") \
  X(108, MSG_GENERICPID_INFO,                     "genericpid,info",                             "NET_GENERICPID_Info") \
  X(109, MSG_GENERICPID_INSTANT,                  "genericpid,instant",                          "NET_GENERICPID_Instant") \
  X(110, MSG_GENERICPID_RESET,                    "genericpid,reset",                            "") \
  X(111, MSG_GENERICPID_SET,                      "genericpid,set",                              "NET_GENERICPID_Setpoint") \
  X(112, MSG_GENERICPID_SETPOINT,                 "genericpid,setpoint",                         "NET_GENERICPID_Setpoint") \
  X(113, MSG_GENERICPID_SET_PARMS,                "genericpid,setparms",                         "NET_GENERICPID_ControllerParams") \
  X(114, MSG_GENERICPID_TUNING_INSTANT,           "genericpid,tuninginstant",                    "NET_GENERICPID_TuningInstant") \
  X(115, MSG_GENERICPID_TUNING_RESULTS,           "genericpid,tuningresults",                    "NET_GENERICPID_TuningResults") \
  X(116, MSG_GENERICPID_TUNING_START,             "genericpid,tuningstart",                      "NET_GENERICPID_TuningRequest") \
  X(117, MSG_GENERICPID_TUNING_STATUS,            "genericpid,tuningstatus",                     "NET_GENERICPID_TuningSatus") \
  X(118, MSG_GENERICPID_TUNING_STOP,              "genericpid,tuningstop",                       "") \
  X(119, MSG_GPS_AVERAGE,                         "gps,average",                                 "NET_GPS_Fixinfo") \
  X(120, MSG_GPS_INSTANT,                         "gps,instant",                                 "NET_GPS_Fixinfo") \
  X(121, MSG_GPS_STATUS,                          "gps,status",                                  "NET_GPS_Status") \
  X(122, MSG_GPS_WAYPOINT_DEF,                    "gps,waypointdef",                             "NET_GPS_AllWaypointInfo") \
  X(123, MSG_GPS_WAYPOINT_STATUS,                 "gps,waypointstatus",                          "NET_GPS_AllWaypointStatus") \
  X(124, MSG_GRIMM_AVERAGE,                       "grimm,average",                               "NET_GRIMM_Avg") \
  X(125, MSG_GRIMM_INFO,                          "grimm,info",                                  "NET_GRIMM_Info") \
  X(126, MSG_GRIMM_INSTANT,                       "grimm,instant",                               "NET_GRIMM_Instant") \
  X(127, MSG_GRIMM_STATUS,                        "grimm,status",                                "NET_GRIMM_Status") \
  X(128, MSG_HUMIDOGRAPH_CHANGE_SETPOINT,         "humidograph,changesetpoint",                  "NET_HUMIDOGRAPH_Setpoint") \
  X(129, MSG_HUMIDOGRAPH_SCANNING,                "humidograph,scanning",                        "NET_HUMIDOGRAPH_Scanning") \
  X(130, MSG_HUMIDOGRAPH_SET_SCANNING,            "humidograph,setscanning",                     "NET_HUMIDOGRAPH_Scanning") \
  X(131, MSG_HUMIDOGRAPH_STATUS,                  "humidograph,status",                          "NET_HUMIDOGRAPH_Status") \
  X(132, MSG_HYGROMETER_AVERAGE,                  "hygrometer,average",                          "NET_HYGROMETER_Avg") \
  X(133, MSG_HYGROMETER_INSTANT,                  "hygrometer,instant",                          "NET_HYGROMETER_Instant") \
  X(134, MSG_HYGROMETER_STATUS,                   "hygrometer,status",                           "NET_HYGROMETER_Status") \
  X(135, MSG_IO_AVG,                              "channel,average",                             "NET_IO_MultiReal") \
  X(136, MSG_IO_INSTANT,                          "io,channel,instant",                          "NET_IO_MultiReal") \
  X(137, MSG_IO_RESEND_DIGITAL,                   "channel,resend,digital",                      "") \
  X(138, MSG_IO_RESEND_REAL,                      "channel,resend,real",                         "") \
  X(139, MSG_IO_RUNNINGAVG,                       "channel,runningavg",                          "NET_IO_MultiReal") \
  X(140, MSG_IO_SET_DIGITAL,                      "io,output,channel,set,digital",               "NET_IO_DigitalOut") \
  X(141, MSG_IO_SET_REAL,                         "io,channel,set,real",                         "NET_IO_Real") \
  X(142, MSG_IO_STATE_DIGITAL,                    "channel,state,digital",                       "NET_IO_DigitalIn") \
  X(143, MSG_LASAIR_AVERAGE,                      "lasair,average",                              "NET_LASAIR_Avg") \
  X(144, MSG_LASAIR_INFO,                         "lasair,info",                                 "NET_LASAIR_Info") \
  X(145, MSG_LASAIR_INSTANT,                      "lasair,instant",                              "NET_LASAIR_Instant") \
  X(146, MSG_LASAIR_STATUS,                       "lasair,status",                               "NET_LASAIR_Status") \
  X(147, MSG_LOG_AVG_BYPASS,                      "log,avgcontrol,bypassed",                     "NET_LOG_AVG_Bypass") \
  X(148, MSG_LOG_AVG_CONTAMINATION,               "log,avgcontrol,contaminated",                 "NET_LOG_AVG_Contamination") \
  X(149, MSG_LOG_AVG_CONTAM_FLAGS,                "log,avgcontrol,contamflags",                  "NET_LOG_AVG_ContamFlags") \
  X(150, MSG_LOG_AVG_FLUSH,                       "log,avgcontrol,flushperiod",                  "NET_LOG_AVG_Flush") \
  X(151, MSG_LOG_FLUSH,                           "log,flush",                                   "") \
  X(152, MSG_LOG_INFO,                            "logstate,info",                               "NET_LOG_Info") \
  X(153, MSG_LOG_MONITOR,                         "monitor,message",                             "NET_LOG_MonitorMessage") \
  X(154, MSG_LOG_MONITOR_RECORD,                  "log,monitorrecord",                           "NET_LOG_MonitorSnapshot") \
  X(155, MSG_LOG_NEW_AVERAGE,                     "log,newaverage",                              "NET_LOG_NewAverage") \
  X(156, MSG_LOG_SET_INTERVAL_AVG,                "logclock,interval,average",                   "NET_LOG_SetInterval") \
  X(157, MSG_LOG_SET_INTERVAL_FLS,                "logclock,interval,flush",                     "NET_LOG_SetInterval") \
  X(158, MSG_LOG_SET_INTERVAL_MON,                "logclock,interval,monitor",                   "NET_LOG_SetInterval") \
  X(159, MSG_LOG_SET_INTERVAL_ROT,                "logclock,interval,rotate",                    "NET_LOG_SetInterval") \
  X(160, MSG_LOG_SET_STATE,                       "logstate,setstate",                           "NET_LOG_SetState") \
  X(161, MSG_LOG_SWITCHFILES,                     "log,switchfiles",                             "NET_LOG_SwitchFiles") \
  X(162, MSG_LOVEPID_AVERAGE,                     "lovepid,average",                             "NET_LOVEPID_Avg") \
  X(163, MSG_LOVEPID_INSTANT,                     "lovepid,instant",                             "NET_LOVEPID_Instant") \
  X(164, MSG_LOVEPID_SET,                         "lovepid,set",                                 "NET_LOVEPID_Setpoint") \
  X(165, MSG_LOVEPID_SETPOINTS,                   "lovepid,setpoints",                           "NET_LOVEPID_Setpoints") \
  X(166, MSG_LOVEPID_STATUS,                      "lovepid,status",                              "NET_LOVEPID_Status") \
  X(167, MSG_MAAP_ADVANCE,                        "maap,advance",                                "") \
  X(168, MSG_MAAP_FILTER,                         "maap,spotfilter",                             "NET_MAAP_Filter") \
  X(169, MSG_MAAP_REPORT,                         "maap,report",                                 "NET_MAAP_Report") \
  X(170, MSG_MAAP_STATUS,                         "maap,status",                                 "NET_MAAP_Status") \
  X(171, MSG_MESSAGING_MESSAGE,                   "messaging,message",                           "NETDS_MESSAGE_OneMessage") \
  X(172, MSG_NEPHAURORA3000_AVERAGE,              "nephaurora3000,average",                      "") \
  X(173, MSG_NEPHAURORA3000_INSTANT,              "nephaurora3000,instant",                      "") \
  X(174, MSG_NEPHAURORA3000_ISSUE_ZERO,           "nephaurora3000,issuezero",                    "") \
  X(175, MSG_NEPHAURORA3000_MODES,                "nephaurora3000,modes",                        "") \
  X(176, MSG_NEPHAURORA3000_STATUS,               "nephaurora3000,status",                       "") \
  X(177, MSG_NEPHAURORA3000_ZERO,                 "nephaurora3000,zero",                         "") \
  X(178, MSG_NEPHAURORA3000_ZEROSCHEDULE,         "nephaurora3000,zeroschedule",                 "") \
  X(179, MSG_NEPHM903_AVERAGE,                    "nephm903,average",                            "NET_NEPHM903_Avg") \
  X(180, MSG_NEPHM903_INSTANT,                    "nephm903,instant",                            "NET_NEPHM903_Instant") \
  X(181, MSG_NEPHM903_STATUS,                     "nephm903,status",                             "NET_NEPHM903_Status") \
  X(182, MSG_NEPH_AVERAGE,                        "neph,average",                                "") \
  X(183, MSG_NEPH_CONFIG,                         "neph,config",                                 "") \
  X(184, MSG_NEPH_INSTANT,                        "neph,instant",                                "") \
  X(185, MSG_NEPH_ISSUE_ZERO,                     "neph,issuezero",                              "") \
  X(186, MSG_NEPH_MODES,                          "neph,modes",                                  "") \
  X(187, MSG_NEPH_OVERRIDEPARAMS,                 "neph,overrideparams",                         "") \
  X(188, MSG_NEPH_STATUS,                         "neph,status",                                 "") \
  X(189, MSG_NEPH_ZERO,                           "neph,zero",                                   "") \
  X(190, MSG_NEPH_ZEROSCHEDULE,                   "neph,zeroschedule",                           "") \
  X(191, MSG_NOTIFY_CLIENT_CONNECT,               "notify,clientconnect",                        "") \
  X(192, MSG_NOTIFY_CLIENT_TERMINATE,             "notify,clientterminate",                      "") \
  X(193, MSG_OZONEMON_AVERAGE,                    "ozonemon,average",                            "NET_OZONEMON_Reading") \
  X(194, MSG_OZONEMON_INSTANT,                    "ozonemon,instant",                            "NET_OZONEMON_Instant") \
  X(195, MSG_OZONEMON_STARTCALIBRATE,             "ozonemon,startcalibrate",                     "") \
  X(196, MSG_OZONEMON_STARTZERO,                  "ozonemon,startzero",                          "") \
  X(197, MSG_OZONEMON_STATUS,                     "ozonemon,status",                             "NET_OZONEMON_Status") \
  X(198, MSG_OZONEMON_ZERO,                       "ozonemon,zero",                               "NET_OZONEMON_Zero") \
  X(199, MSG_PAX_AVERAGE,                         "pax,average",                                 "NET_PAX_Reading") \
  X(200, MSG_PAX_INSTANT,                         "pax,instant",                                 "NET_PAX_Instant") \
  X(201, MSG_PAX_STATUS,                          "pax,status",                                  "NET_PAX_Status") \
  X(202, MSG_PAX_ZERO,                            "pax,zero",                                    "NET_PAX_Zero") \
  X(203, MSG_PILS_INSTANT,                        "pils,instant",                                "NET_PILS_Instant") \
  X(204, MSG_PILS_QUEUE_CLEAR,                    "pils,queueclear",                             "") \
  X(205, MSG_PILS_QUEUE_FILTER,                   "pils,queuefilter",                            "NET_PILS_Acquire") \
  X(206, MSG_PILS_QUEUE_SAMPLE,                   "pils,queuesample",                            "NET_PILS_Acquire") \
  X(207, MSG_PILS_QUEUE_SHUTDOWN,                 "pils,queueshutdown",                          "") \
  X(208, MSG_PILS_SHUTDOWN,                       "pils,shutdown",                               "") \
  X(209, MSG_PILS_STATUS,                         "pils,status",                                 "NET_PILS_Status") \
  X(210, MSG_PSAP3_AVERAGE,                       "psap3,average",                               "NET_PSAP3_Avg") \
  X(211, MSG_PSAP3_FILTERINFO,                    "psap3,filterinfo",                            "") \
  X(212, MSG_PSAP3_FILTERSTATUS,                  "psap3,filterstatus",                          "NET_PSAP3_FilterStatus") \
  X(213, MSG_PSAP3_INSTANT,                       "psap3,instant",                               "NET_PSAP3_Instant") \
  X(214, MSG_PSAP3_SETFILTERSATUS,                "psap3,setfiltersatus",                        "NET_PSAP3_FilterStatus") \
  X(215, MSG_PSAP3_STATUS,                        "psap3,status",                                "NET_PSAP3_Status") \
  X(216, MSG_PSAP_AVERAGE,                        "psap,average",                                "NET_PSAP_Avg") \
  X(217, MSG_PSAP_FILTERINFO,                     "psap,filterinfo",                             "") \
  X(218, MSG_PSAP_FILTERSTATUS,                   "psap,filterstatus",                           "NET_PSAP_FilterStatus") \
  X(219, MSG_PSAP_INSTANT,                        "psap,instant",                                "NET_PSAP_Instant") \
  X(220, MSG_PSAP_SETFILTERSATUS,                 "psap,setfiltersatus",                         "NET_PSAP_FilterStatus") \
  X(221, MSG_PSAP_STATUS,                         "psap,status",                                 "NET_PSAP_Status") \
  X(222, MSG_PWD22_REPORT,                        "pwd22,report",                                "NET_PWD22_Report") \
  X(223, MSG_PWD22_STATUS,                        "pwd22,status",                                "NET_PWD22_Status") \
  X(224, MSG_RAWDATAREC_INFO,                     "rawdatarec,info",                             "NET_RAWDATAREC_Info") \
  X(225, MSG_RAWDATAREC_LINES,                    "rawdatarec,lines",                            "NET_RAWDATAREC_Lines") \
  X(226, MSG_SEMS_D,                              "sems,d",                                      "NET_SEMS_Bins") \
  X(227, MSG_SEMS_DLOGD,                          "sems,dlogd",                                  "NET_SEMS_Bins") \
  X(228, MSG_SEMS_DN_DOWN,                        "sems,dndown",                                 "NET_SEMS_Bins") \
  X(229, MSG_SEMS_DN_UP,                          "sems,dnup",                                   "NET_SEMS_Bins") \
  X(230, MSG_SEMS_INFO,                           "sems,info",                                   "NET_SEMS_Info") \
  X(231, MSG_SEMS_STATUS,                         "sems,status",                                 "NET_SEMS_Status") \
  X(232, MSG_SERVER_CLIENTHANDSHAKE,              "server,handshake,client",                     "NET_SERVER_ClientHandshake") \
  X(233, MSG_SERVER_HEARTBEAT,                    "server,heartbeat",                            "NET_SERVER_Heartbeat") \
  X(234, MSG_SERVER_INSTRUMENTINFO,               "server,instrumentinfo",                       "NET_SERVER_InstrumentInfo") \
  X(235, MSG_SERVER_SERVERHANDSHAKE,              "server,handshake,server",                     "NET_SERVER_ServerHandshake") \
  X(236, MSG_SERVER_TERMINATE,                    "server,terminate",                            "") \
  X(237, MSG_TDL_AVERAGE,                         "tdl,average",                                 "") \
  X(238, MSG_TDL_INSTANT,                         "tdl,instant",                                 "") \
  X(239, MSG_TDL_STATUS,                          "tdl,status",                                  "") \
  X(240, MSG_TEST_ONE,                            "test,one",                                    "NET_TEST_Kinds") \
  X(241, MSG_TEST_THREE,                          "test,three",                                  "") \
  X(242, MSG_TEST_TWO,                            "test,two",                                    "") \
  X(243, MSG_TSITMF_AVERAGE,                      "tsitmf,average",                              "NET_TSITMF_Avg") \
  X(244, MSG_TSITMF_INSTANT,                      "tsitmf,instant",                              "NET_TSITMF_Instant") \
  X(245, MSG_TSITMF_STATUS,                       "tsitmf,status",                               "NET_TSITMF_Status") \
  X(246, MSG_UMAC_AVERAGE,                        "umac,average",                                "NET_UMAC_Avg") \
  X(247, MSG_UMAC_ERROR_STATUS,                   "umac,errorstatus",                            "NET_UMAC_ErrorStatus") \
  X(248, MSG_UMAC_INSTANT,                        "umac,instant",                                "NET_UMAC_Instant") \
  X(249, MSG_UMAC_SET_AO,                         "umac,setao",                                  "NET_UMAC_SetAO") \
  X(250, MSG_UMAC_SET_DO,                         "umac,setdo",                                  "NET_UMAC_SetDO") \
  X(251, MSG_UMAC_STATUS,                         "umac,status",                                 "NET_UMAC_Status") \
  X(252, MSG_VELOCICALC_AVERAGE,                  "velocicalc,average",                          "") \
  X(253, MSG_VELOCICALC_INFO,                     "velocicalc,info",                             "") \
  X(254, MSG_VELOCICALC_INSTANT,                  "velocicalc,instant",                          "") \
  X(255, MSG_VELOCICALC_STATUS,                   "velocicalc,status",                           "") \
  X(256, MSG_VERTICALPROFILE_ALL,                 "verticalprofile,all",                         "") \
  X(257, MSG_VERTICALPROFILE_RESETTASKS,          "verticalprofile,resettasks",                  "") \
  X(258, MSG_VERTICALPROFILE_SET_ENABLED,         "verticalprofile,setenabled",                  "") \
  X(259, MSG_VERTICALPROFILE_SET_HOME,            "verticalprofile,sethome",                     "") \
  X(260, MSG_VERTICALPROFILE_SET_SITE,            "verticalprofile,setsite",                     "") \
  X(261, MSG_WATLOW_AVERAGE,                      "watlow,average",                              "NET_WATLOW_Avg") \
  X(262, MSG_WATLOW_INSTANT,                      "watlow,instant",                              "NET_WATLOW_Channels") \
  X(263, MSG_WATLOW_SET,                          "watlow,set",                                  "NET_WATLOW_OneChannel") \
  X(264, MSG_WATLOW_SETPOINTS,                    "watlow,setpoints",                            "NET_WATLOW_Channels") \
  X(265, MSG_WATLOW_STATUS,                       "watlow,status",                               "NET_WATLOW_Status") \
  X(266, MSG_ZENO_REPORT,                         "zeno,report",                                 "NET_ZENO_Report") \
  X(267, MSG_ZENO_STATUS,                         "zeno,status",                                 "NET_ZENO_Status") \
  X(268, NET_SERVER_ADDFILTER,                    "server,subscription,add",                     "NET_SERVER_Filter") \
  X(269, NET_SERVER_DELETFILTER,                  "server,subscription,delete",                  "NET_SERVER_Filter")

/* Type numbers (NETMSG_type): the list's numbers under the list's names. */
typedef enum NETMSG_type {
/* Keeps the first two arguments of a row and drops both strings, so the row for 268 becomes
   NET_SERVER_ADDFILTER = 268 followed by a comma. As each value is written out, moving a row
   within the list changes no number. The compiler rejects a name used twice, but accepts two names
   with the same number without an error, so a new row's number has to be checked by hand. The
   helper is undefined right after the enum, which keeps it out of the files that include this
   header. */
#define NETMSG_ENUM_ROW(number, name, words, ds) name = number,
  /* The row macro is passed by its bare name: without a parenthesis after it, it isn't expanded
     yet, and it takes effect only when the list's body is scanned again with X replaced. It
     therefore has to be defined when this line is reached, while the list itself could be defined
     before any row macro existed. The last row leaves a comma before the closing brace, which C99
     and C++11 allow. */
  NETMSG_LIST(NETMSG_ENUM_ROW)
#undef NETMSG_ENUM_ROW
} NETMSG_type;

/* Number of catalogue types; the list holds every number from 0 to NETMSG_TYPE_COUNT - 1. */
#define NETMSG_COUNT_ROW(number, name, words, ds) +1
/* The rows expand to 0 +1 +1 and so on, one +1 for each, so the present rows 0 to 269 give 270;
   the leading 0 keeps the expression valid even for an empty list. It counts rows and doesn't look
   at their numbers: with number 100 left out the count would be 269, and a test such as type <
   NETMSG_TYPE_COUNT would turn away the valid type 269. Being an enum constant, it can size an
   array at compile time, and keeping it out of NETMSG_type means the count isn't itself one of the
   message types. */
enum { NETMSG_TYPE_COUNT = 0 NETMSG_LIST(NETMSG_COUNT_ROW) };
#undef NETMSG_COUNT_ROW

#endif
