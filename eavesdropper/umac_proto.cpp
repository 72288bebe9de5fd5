// uMAC frames: tables, building, reading and printing.
#include "umac_proto.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr DF_UMAC_CMD_fmt B = DF_UMAC_CMD_BYTE, S = DF_UMAC_CMD_SHORT, SS = DF_UMAC_CMD_SSHORT,
                          L = DF_UMAC_CMD_LONG, F = DF_UMAC_CMD_FLOAT;

// Builds the command table, whose formats give the parameters in the order they are typed and
// sent. DUMMY has to stay first, because a failed lookup by code returns index 0.
std::vector<DF_UMAC_CMD> make_commands()
{
    std::vector<DF_UMAC_CMD> t = {
        {0x00, "DUMMY", {}},           {0x01, "AICNFG", {B, B, B, B, B}},
        {0x02, "INTYPE", {B, B, B}},   {0x03, "AINLIMIT", {B, B, F, F, F, F, F}},
        {0x04, "ALARMCNFG", {B, B, B, S}}, {0x05, "SETSCALE", {B, SS, F, SS, F}},
        {0x08, "IAIN", {B, B}},        {0x09, "AIN", {B, B}},
        {0x0A, "AINMIN", {B, B, B}},   {0x0B, "AINMAX", {B, B, B}},
        {0x0E, "AINALARM", {B, B, B}}, {0x0F, "ALARMSTAT", {}},
        {0x20, "OUTYPE", {B, B, B, F, F}}, {0x21, "IAOT", {B, B, SS}},
        {0x22, "AOT", {B, B, F}},      {0x23, "AOTR", {B, B}},
        {0x30, "DTYPE", {B, B, B, B}}, {0x31, "DIN", {B, B}},
        {0x32, "DOT", {B, B, B, B}},   {0x40, "DICNFG", {B, S, S}},
        {0x41, "EVLOAD", {B, B, L}},   {0x42, "EVSTART", {B, B}},
        {0x43, "EVREAD", {B, B}},      {0x44, "EVSTOP", {B, B}},
        {0x50, "PDSTART", {B, B}},     {0x51, "PDLREAD", {B, B}},
        {0x52, "PDHREAD", {B, B}},     {0x53, "PERREAD", {B, B}},
        {0x54, "PDSTOP", {B, B}},      {0x80, "POSET", {B, B, S, S, S, S}},
        {0x81, "POSTART", {B, B}},     {0x82, "POSTOP", {B, B}},
        {0x90, "SEQCNFG", {B}},        {0x91, "SEQLOAD", {B, B, S, B}},
        {0x93, "SEQSTART", {B, B}},    {0x94, "SEQJMP", {B}},
        {0x95, "SEQSTOP", {B}},        {0x96, "SEQSTAT", {}},
        {0xA0, "CNFGSTR", {}},         {0xA1, "CNFGLD", {B}},
        {0xB0, "CLEAR", {B}},          {0xB1, "RESET", {}},
        {0xB4, "REV", {}},             {0x92, "SEQTLOAD", {}},
    };
    // SEQTLOAD takes 128 pairs of a short and a byte. They go to t.back(), so its row must remain
    // the last one. That makes 384 parameter bytes and a frame of 392 with header and check sum,
    // within DF_UMAC_FRAME_MAX.
    for (int i = 0; i < 128; i++) {
        t.back().fmt.push_back(S);
        t.back().fmt.push_back(B);
    }
    return t;
}

std::vector<DF_UMAC_CMD> make_responses()
{
    static const struct {
        BYTE code;
        DF_UMAC_CMD_fmt fmt;
    } replies[] = {
        {0x08, DF_UMAC_CMD_MULTISSHORT}, {0x09, DF_UMAC_CMD_MULTIFLOAT},
        {0x0A, DF_UMAC_CMD_MULTIFLOAT},  {0x0B, DF_UMAC_CMD_MULTIFLOAT},
        {0x0E, DF_UMAC_CMD_MULTIBYTE},   {0x0F, DF_UMAC_CMD_MULTIBYTE},
        {0x23, DF_UMAC_CMD_MULTIFLOAT},  {0x31, DF_UMAC_CMD_MULTIBYTE},
        {0x43, DF_UMAC_CMD_MULTILONG},   {0x51, DF_UMAC_CMD_MULTIFLOAT},
        {0x52, DF_UMAC_CMD_MULTIFLOAT},  {0x53, DF_UMAC_CMD_MULTIFLOAT},
        {0x96, DF_UMAC_CMD_SHORT},       {0xB4, DF_UMAC_CMD_STRING},
    };
    // Starting from a copy of the commands keeps names and row order equal, so an index found in
    // one table fits the other. A code without an entry in replies keeps an empty format and
    // prints as its name alone.
    std::vector<DF_UMAC_CMD> t = DF_UMAC_commands();
    for (DF_UMAC_CMD &row : t) {
        row.fmt.clear();
        for (const auto &r : replies)
            if (r.code == row.cmd)
                row.fmt.push_back(r.fmt);
    }
    return t;
}

// Relies on the MULTI formats being numbered without a gap from MULTILONG to MULTIFLOAT; STRING
// lies outside the range.
bool is_multi(DF_UMAC_CMD_fmt f)
{
    return f >= DF_UMAC_CMD_MULTILONG && f <= DF_UMAC_CMD_MULTIFLOAT;
}

DF_UMAC_CMD_fmt single_of(DF_UMAC_CMD_fmt f)
{
    switch (f) {
    case DF_UMAC_CMD_MULTILONG: return DF_UMAC_CMD_LONG;
    case DF_UMAC_CMD_MULTISHORT: return DF_UMAC_CMD_SHORT;
    case DF_UMAC_CMD_MULTISSHORT: return DF_UMAC_CMD_SSHORT;
    case DF_UMAC_CMD_MULTIBYTE: return DF_UMAC_CMD_BYTE;
    case DF_UMAC_CMD_MULTIFLOAT: return DF_UMAC_CMD_FLOAT;
    default: return f;
    }
}

// Bytes one value takes in a frame, for a MULTI format those of a single element. NONE and STRING
// give 0, which named_params refuses and printing handles apart.
size_t width_of(DF_UMAC_CMD_fmt f)
{
    switch (single_of(f)) {
    case DF_UMAC_CMD_BYTE: return 1;
    case DF_UMAC_CMD_SHORT:
    case DF_UMAC_CMD_SSHORT: return 2;
    case DF_UMAC_CMD_LONG:
    case DF_UMAC_CMD_FLOAT: return 4;
    default: return 0;
    }
}

/* A whole integer in [lo, hi] in base `base`; FALSE for anything else (an empty text too). */
bool whole_integer(const char *text, int base, long lo, long hi, long &value)
{
    // strtol turns an empty text into 0 with *end at the terminator, so without this test it would
    // pass as a number.
    if (!*text)
        return false;
    char *end;
    // strtol sets errno on overflow but does not reset it on success. Where long has 32 bits, an
    // overflowing text is clamped to a value inside the LONG range, and only errno tells.
    errno = 0;
    value = std::strtol(text, &end, base);
    return errno == 0 && *end == '\0' && value >= lo && value <= hi;
}

/* Appends one field in a single format, little-endian. */
bool put_value(DF_UMAC_CMD_fmt f, const char *field, std::vector<BYTE> &out)
{
    long v = 0;
    uint32_t bits = 0;
    switch (single_of(f)) {
    case DF_UMAC_CMD_BYTE:
        if (!whole_integer(field, 10, 0, 255, v))
            return false;
        bits = (uint32_t)v;
        break;
    case DF_UMAC_CMD_SHORT:
        if (!whole_integer(field, 10, 0, 65535, v))
            return false;
        bits = (uint32_t)v;
        break;
    case DF_UMAC_CMD_SSHORT:
        if (!whole_integer(field, 10, -32768, 32767, v))
            return false;
        // Narrowing to 16 bits first keeps the sign bits out of the upper half: -2 becomes 0xFFFE
        // and is sent as FE FF.
        bits = (uint32_t)(uint16_t)(int16_t)v;
        break;
    case DF_UMAC_CMD_LONG:
        if (!whole_integer(field, 10, INT32_MIN, INT32_MAX, v))
            return false;
        bits = (uint32_t)(int32_t)v;
        break;
    case DF_UMAC_CMD_FLOAT: {
        char *end;
        double d = std::strtod(field, &end);
        // The bound is tested on the double, before the cast, so that the value fits a float.
        if (!*field || *end || !std::isfinite(d) || std::fabs(d) > 3.4e38)
            return false;
        float fv = (float)d;
        std::memcpy(&bits, &fv, 4);
        break;
    }
    default:
        return false;
    }
    for (size_t i = 0; i < width_of(f); i++)
        out.push_back((BYTE)(bits >> (8 * i)));
    return true;
}

/* The fields of a line; FALSE when one does not fit in 32 characters. */
bool fields_of(const char *line, std::vector<std::string> &out)
{
    char field[32];
    for (int i = 0; UTIL_stringfield_consec(line, i, " \t\r\n", field, sizeof field); i++)
        out.push_back(field);
    // The loop above stops both at the end of the line and at a field too long for its buffer.
    // Asking for the same field again with a larger buffer tells the two apart.
    char probe[1024];
    return !UTIL_stringfield_consec(line, (int)out.size(), " \t\r\n", probe, sizeof probe);
}

// Encodes the typed fields by the row's formats, starting at 1 because field 0 is the command
// name. A MULTI format takes all the fields left, but needs at least one. After FALSE, out may
// already hold some of the values, so the caller must drop it.
bool named_params(const DF_UMAC_CMD &row, const std::vector<std::string> &fields,
                  std::vector<BYTE> &out)
{
    size_t next = 1;
    for (DF_UMAC_CMD_fmt f : row.fmt) {
        if (width_of(f) == 0 || next >= fields.size())
            return false;
        do {
            if (!put_value(f, fields[next++].c_str(), out))
                return false;
        } while (is_multi(f) && next < fields.size());
    }
    return true;
}

WORD get16(const BYTE *p)
{
    return (WORD)(p[0] | (p[1] << 8));
}

// Appends one value with a space before it. The caller must make sure that width_of(f) bytes can
// be read at p. The longest float text has 48 characters, so buf holds any of them.
void format_value(DF_UMAC_CMD_fmt f, const BYTE *p, std::string &out)
{
    char buf[64];
    uint32_t bits = 0;
    for (size_t i = 0; i < width_of(f); i++)
        bits |= (uint32_t)p[i] << (8 * i);
    switch (single_of(f)) {
    case DF_UMAC_CMD_BYTE: snprintf(buf, sizeof buf, " %hhu", (unsigned char)bits); break;
    case DF_UMAC_CMD_SHORT: snprintf(buf, sizeof buf, " %hu", (unsigned short)bits); break;
    case DF_UMAC_CMD_SSHORT: snprintf(buf, sizeof buf, " %hd", (short)(uint16_t)bits); break;
    case DF_UMAC_CMD_LONG: snprintf(buf, sizeof buf, " %d", (int32_t)bits); break;
    case DF_UMAC_CMD_FLOAT: {
        float fv;
        std::memcpy(&fv, &bits, 4);
        snprintf(buf, sizeof buf, " %f", (double)fv);
        break;
    }
    default: buf[0] = '\0'; break;
    }
    out += buf;
}

} // namespace

// The table is built on the first call and then stays unchanged, so references and row pointers
// into it remain valid while the program runs.
const std::vector<DF_UMAC_CMD> &DF_UMAC_commands(void)
{
    static const std::vector<DF_UMAC_CMD> table = make_commands();
    return table;
}

const std::vector<DF_UMAC_CMD> &DF_UMAC_responses(void)
{
    static const std::vector<DF_UMAC_CMD> table = make_responses();
    return table;
}

int DF_UMAC_cmdstructfornumber(const std::vector<DF_UMAC_CMD> &table, BYTE code)
{
    for (size_t i = 0; i < table.size(); i++)
        if (table[i].cmd == code)
            return (int)i;
    return 0;
}

// Tries the first field as a command name, then takes the whole line as hexadecimal bytes, which
// are not checked against any row's formats. The frame is built in a vector and copied only when
// complete, so a refused line leaves out untouched. The caller must provide room for
// DF_UMAC_FRAME_MAX bytes.
size_t DF_UMAC_translateto(const char *line, BYTE address, BYTE seq, BYTE *out)
{
    std::vector<std::string> fields;
    if (!fields_of(line, fields) || fields.empty())
        return 0;
    // Bytes 2 and 3 are filled in once the size is known, byte 5 once the command is.
    std::vector<BYTE> frame = {address, 1, 0, 0, 0, 0};
    const DF_UMAC_CMD *row = nullptr;
    for (const DF_UMAC_CMD &r : DF_UMAC_commands())
        if (UTIL_strcasecmp(r.name, fields[0].c_str()) == 0) {
            row = &r;
            break;
        }
    if (row) {
        frame[5] = row->cmd;
        if (!named_params(*row, fields, frame))
            return 0;
    } else {
        for (size_t i = 0; i < fields.size(); i++) {
            long v;
            if (!whole_integer(fields[i].c_str(), 16, 0, 255, v))
                return 0;
            if (i == 0)
                frame[5] = (BYTE)v;
            else
                frame.push_back((BYTE)v);
        }
    }
    if (frame.size() > DF_UMAC_FRAME_MAX - 2)
        return 0;
    // The length counts from byte 2 up to the check sum, in the low 10 bits, with the sequence
    // number in the 5 bits above. "AIN 1 2" makes 8 bytes so far, hence length 6; with sequence 3
    // the word is 0x0C06, sent as 06 0C.
    WORD len = (WORD)(((frame.size() - 2) & 0x3FF) | ((seq & 0x1F) << 10));
    frame[2] = (BYTE)len;
    frame[3] = (BYTE)(len >> 8);
    // The check sum covers the length bytes too, so they have to be stored first.
    WORD crc = CRC16_calccrc(frame.data(), frame.size());
    frame.push_back((BYTE)crc);
    frame.push_back((BYTE)(crc >> 8));
    std::memcpy(out, frame.data(), frame.size());
    return frame.size();
}

BOOL DF_UMAC_extract(const BYTE *at, size_t avail, BYTE address, int reply_to,
                     DF_UMAC_frame *f)
{
    bool reply = reply_to >= 0;
    if (avail < 8 || at[0] != address || at[1] != 1 || (!reply && at[4] != 0))
        return FALSE;
    size_t len = get16(at + 2) & 0x3FF;
    // The size test must come before the check sum, which would otherwise read past the bytes
    // held. The smallest length, 4, gives a frame of 8 bytes without parameters.
    if (len < 4 || len + 4 > avail || CRC16_calccrc(at, len + 2) != get16(at + len + 2))
        return FALSE;
    *f = DF_UMAC_frame{};
    f->seq = (BYTE)((get16(at + 2) >> 10) & 0x1F);
    f->code = at[5];
    f->used = len + 4;
    // For a command 0x09 a reply code of 0x89 marks an error, while 0x96 in reply to 0x96 is a
    // normal answer.
    if (reply && ((at[4] & 0x0F) != 1 || ((at[5] & 0x80) && at[5] != reply_to))) {
        // The error code takes bytes 6 and 7, so a length below 6 does not hold it. At this point
        // f has already been overwritten, although the result is FALSE. In an error reply params
        // stays null and n_params 0.
        if (len <= 5)
            return FALSE;
        f->error = TRUE;
        f->error_code = get16(at + 6);
        return TRUE;
    }
    // Points into the caller's buffer and is valid only as long as those bytes stay in place. A
    // length of 6 leaves 2 parameter bytes.
    f->params = at + 6;
    f->n_params = len - 4;
    return TRUE;
}

// Its header tests must match those of DF_UMAC_extract, or the search would wait for a frame that
// is then refused, or skip one that is there.
size_t DF_UMAC_need(const BYTE *at, size_t avail, BYTE address, int reply_to)
{
    if (avail < 8)
        return 8;
    if (at[0] != address || at[1] != 1 || (reply_to < 0 && at[4] != 0))
        return 0;
    size_t len = get16(at + 2) & 0x3FF;
    return len < 4 ? 0 : len + 4;
}

FRAMEBUF_verdict DF_UMAC_read(const BYTE *at, size_t avail, BYTE address, int reply_to,
                              DF_UMAC_frame *f)
{
    size_t need = DF_UMAC_need(at, avail, address, reply_to);
    // With 9 bytes held of a 10-byte frame this gives {0, 10}, asking for more; a need of 0 gives
    // {0, 0}, which rules the place out, as a wrong check sum does below.
    if (need == 0 || need > avail)
        return {0, need};
    if (!DF_UMAC_extract(at, avail, address, reply_to, f))
        return {0, 0};
    return {f->used, 0};
}

std::string DF_UMAC_printcommand(const DF_UMAC_CMD &row, const BYTE *params, size_t n)
{
    std::string out = row.name;
    size_t pos = 0;
    for (DF_UMAC_CMD_fmt f : row.fmt) {
        if (f == DF_UMAC_CMD_STRING) {
            out += ' ';
            // A string has no length of its own and takes all the bytes left.
            out.append(reinterpret_cast<const char *>(params + pos), n - pos);
            pos = n;
            continue;
        }
        size_t w = width_of(f);
        if (w == 0)
            continue;
        do {
            // Since pos never passes n, the subtraction cannot wrap. A MULTI format runs until
            // less than one value is left: 10 bytes of MULTIFLOAT print two floats, and the last 2
            // bytes are not shown.
            if (n - pos < w)
                break;
            format_value(f, params + pos, out);
            pos += w;
        } while (is_multi(f));
    }
    return out;
}
