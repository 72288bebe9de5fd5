/* Byte texts with C escapes, as the simulator's profiles, commands and log write them. */
#ifndef SIM_ESCAPE_H
#define SIM_ESCAPE_H

#include <string>

/* "\r\n\t\0\e\\\"" and \xHH; FALSE with `error` set for an unknown or cut escape. */
bool sim_unescape(const std::string &text, std::string &out, std::string &error);
/* Printable ASCII as it is (backslash and quote escaped), everything else as an escape. */
std::string sim_escape(const std::string &bytes);

#endif
