/* Fuzzes the reader of the external programs' lines: input is a structure name, a line end
 * and the columns. Whatever is read must write back to a text that reads back and writes the
 * same text again (a NaN is written "nan" whatever its sign, so the bytes may differ there). */
#include "netpack.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const std::string input(reinterpret_cast<const char *>(data), size);
  const size_t nl = input.find('\n');
  if (nl == std::string::npos)
    return 0;
  const std::string name = input.substr(0, nl), text = input.substr(nl + 1);
  const NETDSD_entry *ds = NETPACK_find_ds(name.c_str());
  if (!ds)
    return 0;
  std::vector<BYTE> a(ds->total_size, 0x5a), b(ds->total_size, 0);
  const std::vector<BYTE> untouched = a;
  std::string why;
  if (!NETPACK_parse_ds_tabular(a.data(), ds->name, a.size(), text.c_str(), &why)) {
    if (a != untouched || why.empty())
      __builtin_trap(); /* a refused line must leave the buffer alone and say why */
    return 0;
  }
  std::string again, third;
  if (!NETPACK_format_ds_tabular(a.data(), ds->name, a.size(), again) ||
      !NETPACK_read_ds_tabular_raw(b.data(), ds->name, b.size(), again.c_str()) ||
      !NETPACK_format_ds_tabular(b.data(), ds->name, b.size(), third) || third != again)
    __builtin_trap();
  return 0;
}
