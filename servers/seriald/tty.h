/* Opening a terminal device raw with line settings, shared by ports and repeaters. */
#ifndef SERIALD_TTY_H
#define SERIALD_TTY_H

#include "seriald_proto.h"

#include <string>

/* Opens `path` non-blocking, takes an advisory lock on it (so a second server cannot share
 * it), applies the settings raw and drops input that waited from before. -1 with `error`
 * set when any step fails. */
int tty_open(const std::string &path, const SERIALD_port_params &params, std::string &error);
/* Applies line settings raw to an open terminal. FALSE with `error` set. */
bool tty_apply(int fd, const SERIALD_port_params &params, std::string &error);

#endif
