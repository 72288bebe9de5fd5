/* Fuzzes the group matching of subscriptions, whose text arrives from any program on the bus. */
#include "netmsg.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const std::string group(reinterpret_cast<const char *>(data), size);
  for (size_t i = 0; i < _nmsg_list_count_ext; i++)
    (void)NETMSG_matches_group(&_nmsg_list_ext[i], group.c_str());
  return 0;
}
