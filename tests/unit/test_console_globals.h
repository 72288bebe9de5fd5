// The globals of the console's entry point (cursclient.cpp), for the unit tests that link the
// console's units without it. Include in one file of a test program.
#ifndef KIV2_TEST_CONSOLE_GLOBALS_H
#define KIV2_TEST_CONSOLE_GLOBALS_H

#include "cursclient.h"

INST_link g_lnk;
CONF_node *g_conf = nullptr;
unsigned long g_tick = 1;
int g_sys_init = 0;
char *g_hostoverride = nullptr;
char *g_conffile = nullptr;

// "Save configuration" from the root menu only counts here.
int g_test_saves = 0;
BOOL save_conf_file(void)
{
    ++g_test_saves;
    return TRUE;
}

#endif
