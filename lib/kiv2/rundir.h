/* The servers' runtime directory: creating it, and the lock file that keeps to one server of
 * a kind per directory, so that a second one never takes the first one's socket over. */
#ifndef KIV2_RUNDIR_H
#define KIV2_RUNDIR_H

#include <string>

/* Creates every missing level of `dir`; FALSE with the reason. */
bool RUNDIR_make(const std::string &dir, std::string &why);

/* Takes the lock file `dir`/`name` for as long as the descriptor it gives stays open (the
 * process's life). -1 with the reason when it cannot; `busy` tells that another process
 * holds it. */
int RUNDIR_lock(const std::string &dir, const std::string &name, bool &busy, std::string &why);

#endif
