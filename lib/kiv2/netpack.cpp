/* NETPACK: the tabular text form of structures. One walk over a structure's descriptor yields
 * its columns in order; the header, the writer and the reader are three visitors of that walk,
 * so the three can never disagree on the columns. */
#include "netpack.h"
#include "util.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <vector>

namespace {

/* One column: a scalar element, a whole STRING, or a BIN field of no known structure. */
struct Column {
  NETDSD_field_type kind; /* scalar kind, NETDSD_FT_STRING or NETDSD_FT_BIN */
  // Points into the buffer being walked and may be unaligned, so values go through load and store.
  BYTE *at;
  // The size of this one element, not of the array it came from.
  size_t bytes;
  // Refers to the walk's shared name buffer, which is cut back after the visit; a visitor that
  // wants to keep the name must copy it.
  const std::string &name;
};

// Relies on the array kinds being numbered without a gap from A_BOOL to A_FLOAT.
bool is_array(NETDSD_field_type ft) { return ft >= NETDSD_FT_A_BOOL && ft <= NETDSD_FT_A_FLOAT; }

/* The structure nested in a BIN field, when its type names one of the right size. */
const NETDSD_entry *nested_ds(const NETDSD_field &f)
{
  if (f.ft != NETDSD_FT_BIN || !f.type_name)
    return nullptr;
  const NETDSD_entry *ds = NETPACK_find_ds(f.type_name);
  // A structure whose size does not fill the field exactly is not walked; the field then becomes
  // one hexadecimal column, which keeps the walk inside the field.
  return ds && ds->total_size * f.count == f.size ? ds : nullptr;
}

// Visits the columns depth first, in descriptor order, and stops at the first visit that returns
// false. The name grows on the way in and is cut back to its old length on the way out, so a
// caller's prefix stays in front of every column. In the vertical-profile state, the nested
// wp_site at 24 and its distance at 8 give the column "wp_site.distance" at byte 32.
template <typename Visit> bool walk(const NETDSD_entry *ds, BYTE *base, std::string &name, Visit &visit)
{
  for (size_t i = 0; i < ds->count_fields; i++) {
    const NETDSD_field &f = ds->fields[i];
    const size_t keep = name.size();
    const NETDSD_entry *inner = nested_ds(f);
    bool ok = true;
    if (inner || is_array(f.ft)) {
      // The field's size covers the whole array, so three shorts in 6 bytes give 2 each. The inner
      // test avoids a division by zero; with a count of 0 the loop does not run at all.
      const size_t elem = inner ? inner->total_size : f.size / (f.count ? f.count : 1);
      for (size_t k = 0; ok && k < f.count; k++) {
        name.append(f.name);
        // A single nested structure gets no index, while an array of numbers gets one even when it
        // has one element.
        if (f.count > 1 || is_array(f.ft))
          name.append("[").append(std::to_string(k)).append("]");
        BYTE *at = base + f.offset + k * elem;
        if (inner) {
          name.append(".");
          ok = walk(inner, at, name, visit);
        } else {
          // Array kinds follow the order of the scalar kinds, so the difference gives the
          // element's kind: A_INT, 19, minus 14 is INT, 5.
          ok = visit(Column{NETDSD_field_type(f.ft - NETDSD_FT_A_BOOL), at, elem, name});
        }
        name.resize(keep);
      }
    } else {
      name.append(f.name);
      ok = visit(Column{f.ft, base + f.offset, f.size, name});
      name.resize(keep);
    }
    if (!ok)
      return false;
  }
  return true;
}

// Copies the bytes because the structures hold doubles at offsets such as 4, where reading through
// a double pointer would be undefined.
template <typename T> T load(const BYTE *at)
{
  T v;
  memcpy(&v, at, sizeof(T));
  return v;
}

template <typename T> void store(BYTE *at, T v) { memcpy(at, &v, sizeof(T)); }

/* ---- Writing ---- */

const char k_hex[] = "0123456789abcdef";

template <typename T> void put_number(std::string &out, T v)
{
  /* A reader takes "nan" whatever the sign bit of the value that is no number. */
  if constexpr (std::is_floating_point_v<T>)
    if (std::isnan(v)) {
      out.append("nan");
      return;
    }
  // to_chars ignores the locale, so a decimal comma can never split a cell, and it writes the
  // shortest digits that read back to the same value.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof(buf), v);
  out.append(buf, r.ptr);
}

// Commas are escaped so that the reader can split a line at its commas before it decodes any cell:
// "a,b" becomes "a\x2cb". Bytes from 0x80 up pass unchanged.
void put_text(std::string &out, const BYTE *s, size_t n)
{
  for (size_t i = 0; i < n; i++) {
    const BYTE c = s[i];
    if (c == '\\')
      out.append("\\\\");
    else if (c == '\n')
      out.append("\\n");
    else if (c == '\r')
      out.append("\\r");
    else if (c == '\t')
      out.append("\\t");
    else if (c < 0x20 || c == 0x7f || c == ',' || c == '"')
      out.append("\\x").append(1, k_hex[c >> 4]).append(1, k_hex[c & 15]);
    else
      out.append(1, char(c));
  }
}

// Must pick the same width for each kind as get_column does. LONG, ULONG, SIZET and TIME are four
// bytes in the structures whatever the host's own types are, hence the fixed-width types.
void put_column(std::string &out, const Column &c)
{
  switch (c.kind) {
  case NETDSD_FT_BOOL:
  case NETDSD_FT_BYTE: put_number(out, unsigned(load<uint8_t>(c.at))); break;
  case NETDSD_FT_SHORT: put_number(out, load<int16_t>(c.at)); break;
  case NETDSD_FT_USHORT: put_number(out, load<uint16_t>(c.at)); break;
  case NETDSD_FT_INT:
  case NETDSD_FT_LONG: put_number(out, load<int32_t>(c.at)); break;
  case NETDSD_FT_UINT:
  case NETDSD_FT_ULONG:
  case NETDSD_FT_SIZET:
  case NETDSD_FT_TIME: put_number(out, load<uint32_t>(c.at)); break;
  case NETDSD_FT_FTIME:
  case NETDSD_FT_DOUBLE: put_number(out, load<double>(c.at)); break;
  case NETDSD_FT_FLOAT: put_number(out, load<float>(c.at)); break;
  // A zero character becomes an empty cell, since the text form has no way to carry a zero byte.
  case NETDSD_FT_CHAR: put_text(out, c.at, c.at[0] ? 1 : 0); break;
  /* A STRING is its text up to the terminator; the last byte is the terminator's place. */
  case NETDSD_FT_STRING: put_text(out, c.at, c.bytes ? strnlen((const char *)c.at, c.bytes - 1) : 0); break;
  default:
    for (size_t i = 0; i < c.bytes; i++)
      out.append(1, k_hex[c.at[i] >> 4]).append(1, k_hex[c.at[i] & 15]);
  }
}

/* ---- Reading ---- */

/* A number filling the whole cell, in the range of its type (from_chars takes no blanks, no
 * '+' and no '-' for unsigned types). */
template <typename T> bool get_number(std::string_view s, BYTE *at)
{
  T v;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // The pointer test refuses trailing characters, as in "12x", and the error code refuses a value
  // that does not fit, as 300 for a BYTE. Nothing is stored before both pass.
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size())
    return false;
  store(at, v);
  return true;
}

/* Decodes an escaped text; refuses raw control characters, unknown escapes and zero bytes. */
bool get_text(std::string_view s, std::string &out, std::string &why)
{
  out.clear();
  for (size_t i = 0; i < s.size(); i++) {
    const unsigned char c = s[i];
    if (c < 0x20 || c == 0x7f) {
      why = "raw control character in text";
      return false;
    }
    if (c != '\\') {
      out.push_back(char(c));
      continue;
    }
    // Moves on to the letter after the backslash; a lone backslash at the end has none.
    if (++i >= s.size()) {
      why = "text ends inside an escape";
      return false;
    }
    switch (s[i]) {
    case '\\': out.push_back('\\'); break;
    case 'n': out.push_back('\n'); break;
    case 'r': out.push_back('\r'); break;
    case 't': out.push_back('\t'); break;
    case 'x': {
      // Both digits must lie inside the text before either is read, and the second is looked at
      // only when the first is valid. "\x2c" gives 2 * 16 + 12 = 44, a comma.
      const int hi = i + 2 < s.size() ? UTIL_hex_digit(s[i + 1]) : -1;
      const int lo = hi >= 0 ? UTIL_hex_digit(s[i + 2]) : -1;
      if (lo < 0) {
        why = "\\x needs two hexadecimal digits";
        return false;
      }
      // A zero byte would end the text early for whoever reads the structure.
      if (hi == 0 && lo == 0) {
        why = "zero byte in text";
        return false;
      }
      out.push_back(char(hi * 16 + lo));
      i += 2;
      break;
    }
    default: why = "unknown escape in text"; return false;
    }
  }
  return true;
}

bool get_blob(std::string_view s, const Column &c, std::string &why)
{
  // The exact length is checked first, so the loop can index both digits of every byte.
  if (s.size() != 2 * c.bytes) {
    why = "expected " + std::to_string(2 * c.bytes) + " hexadecimal digits";
    return false;
  }
  for (size_t i = 0; i < c.bytes; i++) {
    const int hi = UTIL_hex_digit(s[2 * i]), lo = UTIL_hex_digit(s[2 * i + 1]);
    if (hi < 0 || lo < 0) {
      why = "not a hexadecimal digit";
      return false;
    }
    c.at[i] = BYTE(hi * 16 + lo);
  }
  return true;
}

bool get_column(std::string_view s, const Column &c, std::string &why)
{
  std::string text;
  bool ok = false;
  switch (c.kind) {
  case NETDSD_FT_BOOL:
  case NETDSD_FT_BYTE: ok = get_number<uint8_t>(s, c.at); break;
  case NETDSD_FT_SHORT: ok = get_number<int16_t>(s, c.at); break;
  case NETDSD_FT_USHORT: ok = get_number<uint16_t>(s, c.at); break;
  case NETDSD_FT_INT:
  case NETDSD_FT_LONG: ok = get_number<int32_t>(s, c.at); break;
  case NETDSD_FT_UINT:
  case NETDSD_FT_ULONG:
  case NETDSD_FT_SIZET:
  case NETDSD_FT_TIME: ok = get_number<uint32_t>(s, c.at); break;
  case NETDSD_FT_FTIME:
  case NETDSD_FT_DOUBLE: ok = get_number<double>(s, c.at); break;
  case NETDSD_FT_FLOAT: ok = get_number<float>(s, c.at); break;
  case NETDSD_FT_CHAR:
  case NETDSD_FT_STRING: {
    // One byte of a STRING is kept for the terminator, so the 5-byte nws_code accepts four
    // characters.
    const size_t room = c.kind == NETDSD_FT_CHAR ? 1 : (c.bytes ? c.bytes - 1 : 0);
    if (!get_text(s, text, why))
      return false;
    if (text.size() > room) {
      why = "text longer than " + std::to_string(room) + " characters";
      return false;
    }
    // Writes no terminator and leaves the rest of the field alone; it relies on the target being
    // zeroed beforehand, as the parser's scratch copy is.
    memcpy(c.at, text.data(), text.size());
    return true;
  }
  default: return get_blob(s, c, why);
  }
  // Only the number cases get here; text and hexadecimal cells have returned with their own
  // reason.
  if (!ok)
    why = "not a number in range";
  return ok;
}

/* The structure, checked against the size the caller gives. */
const NETDSD_entry *sized_ds(const char *dsname, size_t size, std::string &why)
{
  const NETDSD_entry *ds = NETPACK_find_ds(dsname);
  if (!ds) {
    why = std::string("unknown structure ") + (dsname ? dsname : "(none)");
    return nullptr;
  }
  // An exact match is required, because the walk trusts the descriptor's offsets and would
  // otherwise run past a shorter buffer.
  if (size != ds->total_size) {
    why = std::string(ds->name) + " is " + std::to_string(ds->total_size) + " bytes, not " +
          std::to_string(size);
    return nullptr;
  }
  return ds;
}

} // namespace

void NETPACK_format_text(std::string_view text, std::string &out)
{
  put_text(out, reinterpret_cast<const BYTE *>(text.data()), text.size());
}

// Clears out first, so after a failure it may hold the part decoded before the error.
BOOL NETPACK_parse_text(std::string_view text, std::string &out, std::string *why)
{
  std::string reason;
  if (get_text(text, out, reason))
    return TRUE;
  if (why)
    *why = reason;
  return FALSE;
}

// Appends to out without clearing it. The prefix is put before every column name as it is, so any
// separator has to be part of it.
BOOL NETPACK_format_tabular_header(const char *dsname, const char *prefix, std::string &out)
{
  const NETDSD_entry *ds = NETPACK_find_ds(dsname);
  if (!ds)
    return FALSE;
  std::string name = prefix ? prefix : "";
  std::vector<BYTE> scratch(ds->total_size, 0); /* the walk wants a structure to point into */
  bool first = true;
  auto visit = [&](const Column &c) {
    if (!first)
      out.append(",");
    first = false;
    out.append(c.name);
    return true;
  };
  walk(ds, scratch.data(), name, visit);
  return TRUE;
}

BOOL NETPACK_format_ds_tabular(const void *data, const char *dsname, size_t size, std::string &out)
{
  std::string why;
  const NETDSD_entry *ds = data ? sized_ds(dsname, size, why) : nullptr;
  if (!ds)
    return FALSE;
  std::string name;
  bool first = true;
  auto visit = [&](const Column &c) {
    if (!first)
      out.append(",");
    first = false;
    put_column(out, c);
    return true;
  };
  // The cast only satisfies the walk's signature; this visitor reads through the pointer and never
  // writes.
  walk(ds, const_cast<BYTE *>(static_cast<const BYTE *>(data)), name, visit);
  return TRUE;
}

BOOL NETPACK_parse_ds_tabular(void *buf, const char *dsname, size_t size, const char *text,
                              std::string *why)
{
  std::string reason, name;
  const NETDSD_entry *ds = sized_ds(dsname, size, reason);
  if (ds && (!buf || !text)) {
    reason = "no buffer or no text";
    ds = nullptr;
  }
  if (!ds) {
    if (why)
      *why = reason;
    return FALSE;
  }
  /* Into a scratch copy first, so a refused line changes nothing. */
  std::vector<BYTE> scratch(ds->total_size, 0);
  std::string_view rest = text;
  // Tells a line that has run out from one whose last cell is empty: "1," still has a second,
  // empty cell, while "1" has none. An empty text counts as one empty cell.
  bool more = true; /* a column is still to be read from `rest` */
  size_t column = 0;
  auto visit = [&](const Column &c) {
    if (!more) {
      reason = "only " + std::to_string(column) + " columns, " + c.name + " missing";
      return false;
    }
    const size_t comma = rest.find(',');
    const std::string_view cell = rest.substr(0, comma);
    more = comma != std::string_view::npos;
    rest = more ? rest.substr(comma + 1) : std::string_view();
    column++;
    if (get_column(cell, c, reason))
      return true;
    // Puts the column's position, counted from 1, and its full name before the reason the cell
    // reader gave.
    reason = "column " + std::to_string(column) + " (" + c.name + "): " + reason;
    return false;
  };
  bool ok = walk(ds, scratch.data(), name, visit);
  // A comma after the last column's cell leaves more set, so surplus cells are refused even when
  // they are empty.
  if (ok && more) {
    reason = "more than the " + std::to_string(column) + " columns of " + ds->name;
    ok = false;
  }
  if (!ok) {
    if (why)
      *why = reason;
    return FALSE;
  }
  // The whole structure is replaced, so the gaps between fields and the bytes after a short text
  // become zero rather than keep what buf held.
  memcpy(buf, scratch.data(), scratch.size());
  return TRUE;
}

BOOL NETPACK_read_ds_tabular_raw(void *buf, const char *dsname, size_t size, const char *text)
{
  return NETPACK_parse_ds_tabular(buf, dsname, size, text, nullptr);
}
