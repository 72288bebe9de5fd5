/* NETPACK's texts reach a child's pipe through a KIVFILE write handle, as the bridge sends
 * its header and message lines. */
#include "kivfile.h"
#include "netpack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

/* Reads from `fd` until `lines` line ends arrived (or 10 s passed without data). */
std::string read_lines(int fd, long lines)
{
  std::string got;
  while (std::count(got.begin(), got.end(), '\n') < lines) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0)
      break;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof(buf));
    if (n <= 0)
      break;
    got.append(buf, size_t(n));
  }
  return got;
}

TEST(NetpackKivfile, HeaderAndValuesGoOutOnTheHandle)
{
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_TRUE(KIVFILE_associate_fh(fds[1], KIVFILE_WRITE));

  NET_IO_Real r{};
  strcpy(r.name, "Heater,1");
  r.val = 42.5;
  EXPECT_TRUE(KIVFILE_printf(fds[1], "MSG_IO_SET_REAL,SOURCE,DESTINATION,FLAGS,") > 0);
  EXPECT_TRUE(NETPACK_print_tabular_header_kivfile("NET_IO_Real", "", fds[1]));
  EXPECT_TRUE(KIVFILE_printf(fds[1], "\nMSG_IO_SET_REAL,KIV-CONTROL,,0x%08X,", 1u) > 0);
  EXPECT_TRUE(NETPACK_print_ds_tabular_raw_kivfile(&r, "NET_IO_Real", sizeof(r), fds[1]));
  /* Refused calls write nothing. */
  EXPECT_FALSE(NETPACK_print_ds_tabular_raw_kivfile(&r, "NET_IO_Real", sizeof(r) - 1, fds[1]));
  EXPECT_FALSE(NETPACK_print_tabular_header_kivfile("NET_NO_SUCH", "", fds[1]));
  EXPECT_TRUE(KIVFILE_printf(fds[1], "\n") > 0);
  KIVFILE_flush(fds[1]);

  EXPECT_EQ(read_lines(fds[0], 2), "MSG_IO_SET_REAL,SOURCE,DESTINATION,FLAGS,name,val\n"
                  "MSG_IO_SET_REAL,KIV-CONTROL,,0x00000001,Heater\\x2c1,42.5\n");
  KIVFILE_close(fds[1]);
  close(fds[0]);
}

TEST(NetpackKivfile, UnknownHandleIsAFailure)
{
  NET_IO_LockID l{7};
  EXPECT_FALSE(NETPACK_print_ds_tabular_raw_kivfile(&l, "NET_IO_LockID", sizeof(l), 12345));
}

} // namespace
