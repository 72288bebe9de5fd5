/* The message catalogue: the table built from the single list, lookups by number and name,
 * group matching and the checks of received data. */
#include "netmsg.h"

#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

// The number is dropped from the row because the position stands for it: row 5 describes type 5.
// The lookups below index the table on that ground, and list_is_dense guards it at compile time.
const NETMSG_entry _nmsg_list_ext[] = {
#define NETMSG_TABLE_ROW(number, name, words, ds) {name, #name, words, ds},
    NETMSG_LIST(NETMSG_TABLE_ROW)
#undef NETMSG_TABLE_ROW
};
const size_t _nmsg_list_count_ext = sizeof(_nmsg_list_ext) / sizeof(_nmsg_list_ext[0]);

/* The list must hold every number once, in order, so that a type indexes its row. */
static constexpr bool list_is_dense()
{
  // Expands the same list a second time, keeping just the numbers, so the check sees the rows in
  // the order of the table. A list numbered 0, 1, 3 fails at i = 2, and so does one that repeats a
  // number.
  constexpr int numbers[] = {
#define NETMSG_NUMBER_ROW(number, name, words, ds) number,
      NETMSG_LIST(NETMSG_NUMBER_ROW)
#undef NETMSG_NUMBER_ROW
  };
  for (int i = 0; i < int(sizeof(numbers) / sizeof(numbers[0])); i++)
    if (numbers[i] != i)
      return false;
  return true;
}
static_assert(list_is_dense(), "the catalogue list must number its types 0, 1, 2, ... in order");
// Adding or removing a type means changing this figure too, which makes a change of the
// catalogue's length a deliberate one.
static_assert(NETMSG_TYPE_COUNT == 270, "the catalogue has 270 types");

const NETMSG_entry *NETPACK_find_msg_by_type(int type)
{
  // Negative types are turned away before the cast to size_t. A filter's -1 for any type therefore
  // has no row.
  if (type < 0 || size_t(type) >= _nmsg_list_count_ext)
    return nullptr;
  return &_nmsg_list_ext[type];
}

// The match is exact and case counts, unlike group words. The index is built on the first call and
// its keys point at the table's own strings, so nothing is copied.
const NETMSG_entry *NETPACK_find_msg_by_name(const char *name)
{
  /* Never destroyed, like the other lookup tables: exit handlers send messages after the
   * static destructors have run. */
  static const auto &by_name = *[] {
    auto *m = new std::unordered_map<std::string_view, const NETMSG_entry *>;
    for (size_t i = 0; i < _nmsg_list_count_ext; i++)
      m->emplace(_nmsg_list_ext[i].name, &_nmsg_list_ext[i]);
    return m;
  }();
  // A string_view cannot be made from a null pointer, so this test has to come before the find.
  if (!name)
    return nullptr;
  auto it = by_name.find(name);
  return it == by_name.end() ? nullptr : it->second;
}

// Resolves the structure names once, on the first call, into a vector indexed by type, so later
// calls do no search by name. A type with an empty ds_tie keeps the null it was filled with.
const NETDSD_entry *NETMSG_find_ds_of_type(int type)
{
  static const auto &ties = *[] {
    auto *v = new std::vector<const NETDSD_entry *>(_nmsg_list_count_ext, nullptr);
    for (size_t i = 0; i < _nmsg_list_count_ext; i++)
      if (_nmsg_list_ext[i].ds_tie[0])
        (*v)[i] = NETPACK_find_ds(_nmsg_list_ext[i].ds_tie);
    return v;
  }();
  if (type < 0 || size_t(type) >= ties.size())
    return nullptr;
  return ties[type];
}

/* ---- Group words ---- */

static std::string_view trim_blanks(std::string_view w)
{
  while (!w.empty() && (w.front() == ' ' || w.front() == '\t'))
    w.remove_prefix(1);
  while (!w.empty() && (w.back() == ' ' || w.back() == '\t'))
    w.remove_suffix(1);
  return w;
}

// Folds only the ASCII letters, so the result does not depend on the locale and other bytes must
// be equal as they are.
static bool same_word(std::string_view a, std::string_view b)
{
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); i++) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z')
      x += 'a' - 'A';
    if (y >= 'A' && y <= 'Z')
      y += 'a' - 'A';
    if (x != y)
      return false;
  }
  return true;
}

/* Calls fn on every non-empty word of a comma list until fn returns false. */
template <typename Fn> static bool each_word(std::string_view list, Fn fn)
{
  // A list without a comma, or the rest after the last one, is still taken as a word, since substr
  // with npos runs to the end. "a, ,b" yields "a" and "b".
  while (true) {
    size_t comma = list.find(',');
    std::string_view w = trim_blanks(list.substr(0, comma));
    if (!w.empty() && !fn(w))
      return false;
    if (comma == std::string_view::npos)
      return true;
    list.remove_prefix(comma + 1);
  }
}

static bool has_word(std::string_view words, std::string_view w)
{
  // The callback returns false on a match to stop the walk early, so a walk that was cut short
  // means the word was found.
  return !each_word(words, [&](std::string_view have) { return !same_word(have, w); });
}

BOOL NETMSG_matches_group(const NETMSG_entry *entry, const char *group)
{
  if (!entry)
    return FALSE;
  if (!group)
    return TRUE;
  std::string_view words = entry->meta_types ? entry->meta_types : "";
  // With no words in the group the callback never runs and the result is TRUE, which is how an
  // empty text matches every row.
  return each_word(group, [&](std::string_view w) { return has_word(words, w); }) ? TRUE : FALSE;
}

/* ---- Received data ---- */

BOOL NETMSG_size_ok(int type, size_t size)
{
  if (!NETPACK_find_msg_by_type(type))
    return FALSE;
  // Comes before the descriptor lookup so that a type that carries no data passes with size 0.
  if (size == 0)
    return TRUE;
  const NETDSD_entry *ds = NETMSG_find_ds_of_type(type);
  return ds && ds->total_size == size ? TRUE : FALSE;
}

// Writes into data without knowing its length, so the caller must already have made sure that it
// holds a whole structure of this descriptor.
void NETMSG_terminate_strings(const NETDSD_entry *ds, void *data)
{
  if (!ds || !data)
    return;
  BYTE *base = static_cast<BYTE *>(data);
  for (size_t i = 0; i < ds->count_fields; i++) {
    const NETDSD_field &f = ds->fields[i];
    if (f.ft == NETDSD_FT_STRING && f.size > 0) {
      // Overwrites the last byte even when the text ended earlier. For the 5-byte nws_code at
      // offset 20 this is byte 24, which leaves room for four characters.
      base[f.offset + f.size - 1] = 0;
      continue;
    }
    const NETDSD_entry *nested = f.ft == NETDSD_FT_BIN ? NETPACK_find_ds(f.type_name) : nullptr;
    if (!nested)
      continue;
    // Steps through the nested structures by their own size. In the raw recorder's lines message,
    // element 1 starts at 264 and its text at 272, so the byte cleared is 527.
    for (size_t k = 0; k < f.count; k++)
      NETMSG_terminate_strings(nested, base + f.offset + k * nested->total_size);
  }
}
