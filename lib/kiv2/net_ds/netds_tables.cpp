/* The structure descriptors, built from the same field lists as the structs, and the lookup
 * of a structure by name. */
#include "netmsg.h"

#include <string_view>
#include <unordered_map>

// Descriptor tables are generated from the structures' field lists, one field array and one entry
// each, and gathered into a pointer array. The lookup builds a hash map over that array on its
// first call and answers later calls from it. The tables must be expanded before the pointers that
// name them.
#define NETDS_DESC_F(kind, name, count, off, comment) \
  {NETDSD_FT_##kind, #name, offsetof(T, name), count, comment, sizeof(T::name), NETDS_TNAME_##kind},
// A nested structure is recorded as BIN with count 1; its type name, such as NET_NEPH_Scattering,
// tells it from a plain blob, whose type name is BYTE.
#define NETDS_DESC_S(type, name, off, comment) \
  {NETDSD_FT_BIN, #name, offsetof(T, name), 1, comment, sizeof(T::name), #type},
#define NETDS_DESC_SA(type, name, count, off, comment) \
  {NETDSD_FT_BIN, #name, offsetof(T, name), count, comment, sizeof(T::name), #type},

#define NETDS_DESC(sname, size, comment) \
  namespace netds_desc_##sname { \
  using T = sname; \
  static const NETDSD_field fields[] = {sname##_FIELDS(NETDS_DESC_F, NETDS_DESC_S, NETDS_DESC_SA)}; \
  static const NETDSD_entry entry = {fields, sizeof(fields) / sizeof(fields[0]), #sname, sizeof(sname)}; \
  }
#define NETDS_FAMILY_DESC(family) family(NETDS_DESC)
NET_DS_FAMILIES(NETDS_FAMILY_DESC)

#define NETDS_ENTRY_PTR(sname, size, comment) &netds_desc_##sname::entry,
#define NETDS_FAMILY_PTRS(family) family(NETDS_ENTRY_PTR)
const NETDSD_entry *const _nds_list_ext[] = {NET_DS_FAMILIES(NETDS_FAMILY_PTRS)};
const size_t _nds_list_count_ext = sizeof(_nds_list_ext) / sizeof(_nds_list_ext[0]);

const NETDSD_entry *NETPACK_find_ds(const char *name)
{
  /* Never destroyed: exit handlers send messages after the static destructors have run. */
  static const auto &by_name = *[] {
    auto *m = new std::unordered_map<std::string_view, const NETDSD_entry *>;
    for (size_t i = 0; i < _nds_list_count_ext; i++)
      m->emplace(_nds_list_ext[i]->name, _nds_list_ext[i]);
    return m;
  }();
  // A null name has to leave here, since converting it to the string_view key would read through
  // the pointer.
  if (!name)
    return nullptr;
  auto it = by_name.find(name);
  return it == by_name.end() ? nullptr : it->second;
}
