/* Bus names: which are allowed, and how untrusted texts are shown in logs. Shared by the
 * library's link and the message server. */
#ifndef KIV2_KIVMSG_NAME_H
#define KIV2_KIVMSG_NAME_H

#include "consts.h"

#include <string>

/* A bus name has 1 to 31 characters, none of them a control character, a comma or a double
 * quote, so that it can stand in a log line or a comma-separated line as it is. FALSE with the
 * reason (the name shown escaped) otherwise. */
BOOL KIVMSG_name_ok(const std::string &name, std::string &reason);

/* `text` with every control character written as \xNN, for a log
 * line that must stay one line whatever a peer sent. */
std::string KIVMSG_printable(const std::string &text);

#endif
