/* The simulator's commands: one table for the profile's directives and the control
 * channel's commands (README, "Simulated devices"). */
#ifndef SIM_COMMANDS_H
#define SIM_COMMANDS_H

#include "device.h"
#include "tokens.h"

#include <string>
#include <vector>

enum : unsigned { IN_PROFILE = 1, IN_CONTROL = 2 };

/* Runs one command; FALSE with `reply` holding the reason, else `reply` holds its answer. */
bool sim_run_command(Device &d, const std::vector<Token> &tokens, unsigned where,
                     std::string &reply);
/* Reads a profile; FALSE with `error` naming the file and line. */
bool sim_load_profile(Device &d, const std::string &path, std::string &error);

#endif
