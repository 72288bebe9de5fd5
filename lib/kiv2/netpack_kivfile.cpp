/* NETPACK's texts written to the library's buffered file handles (the pipes to the control
 * program's external programs). */
#include "kivfile.h"
#include "netpack.h"

static BOOL write_all(int handle, const std::string &text)
{
  return KIVFILE_write(handle, text.data(), text.size()) == int(text.size()) ? TRUE : FALSE;
}

BOOL NETPACK_print_tabular_header_kivfile(const char *dsname, const char *prefix, int handle)
{
  std::string text;
  return NETPACK_format_tabular_header(dsname, prefix, text) && write_all(handle, text);
}

BOOL NETPACK_print_ds_tabular_raw_kivfile(const void *data, const char *dsname, size_t size,
                                          int handle)
{
  std::string text;
  return NETPACK_format_ds_tabular(data, dsname, size, text) && write_all(handle, text);
}
