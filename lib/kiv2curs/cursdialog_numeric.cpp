// The numeric verifier of entries: refuses what is not a number or lies outside the limits,
// shows an accepted number in the caller's format and hands it on.
#include "cursdialog_core.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// A whole text as one finite number, in the C form whatever the locale: blanks around it
// are allowed, anything else is not.
bool parse_number(const char *text, double &v)
{
    const char *p = text, *end = text + std::strlen(text);
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    while (end > p && (end[-1] == ' ' || end[-1] == '\t'))
        --end;
    if (p < end && *p == '+' && end - p > 1 && p[1] != '-')
        ++p;
    auto [last, ec] = std::from_chars(p, end, v);
    return p < end && ec == std::errc() && last == end && std::isfinite(v);
}

// The format must print exactly one double, so that handing it the number is safe.
bool one_double_conversion(const std::string &fmt)
{
    int conversions = 0;
    for (size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != '%')
            continue;
        if (++i < fmt.size() && fmt[i] == '%')
            continue;
        i = fmt.find_first_not_of("-+ #0", i);
        i = fmt.find_first_not_of("0123456789", i);
        if (i != std::string::npos && fmt[i] == '.')
            i = fmt.find_first_not_of("0123456789", i + 1);
        if (i != std::string::npos && fmt[i] == 'l')
            ++i;
        if (i >= fmt.size() || !std::strchr("fFeEgGaA", fmt[i]))
            return false;
        ++conversions;
    }
    return conversions == 1;
}

std::string format_number(const std::string &fmt, double v)
{
    int n = std::snprintf(nullptr, 0, fmt.c_str(), v);
    if (n < 0)
        return {};
    std::string out(static_cast<size_t>(n), '\0');
    std::snprintf(out.data(), out.size() + 1, fmt.c_str(), v);
    return out;
}

} // namespace

void CURSDIALOG_DEFAULT_entry_numeric(CURSDIALOG_dialog *dlg, void *dlg_user_data,
                                      CURSDIALOG_widget *wd, void *param, const char *text,
                                      CURSDIALOG_entry_action *act)
{
    double v;
    if (!text || !parse_number(text, v)) {
        act->revert_value = TRUE;
        return;
    }
    auto *limits = static_cast<CURSDIALOG_DEFAULT_entry_numeric_param *>(param);
    if (!limits)
        return;
    if (v < limits->min || v > limits->max) {
        act->revert_value = TRUE;
        return;
    }
    std::string fmt(limits->fmt, strnlen(limits->fmt, sizeof limits->fmt));
    if (one_double_conversion(fmt))
        CURSDIALOG_setvalue(wd, format_number(fmt, v).c_str());
    if (limits->pass_through) {
        const char *now = CURSDIALOG_getvalue(wd, nullptr, 0);
        std::string shown = now ? now : text; // stays valid if pass_through rewrites it
        limits->pass_through(dlg, dlg_user_data, wd, param, shown.c_str(), act);
    }
}
