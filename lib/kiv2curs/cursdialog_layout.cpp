// Dialog geometry: sizes, placement on the screen and scrolling of dialogs too large for it.
#include "cursdialog_layout.h"

#include <algorithm>

namespace cursdialog {

namespace {
constexpr int MIN_FIELD = 8;        // an entry's field is never narrower
constexpr int AUTO_FIELD_MAX = 40;  // nor, sized by itself, wider
constexpr int MAX_NEST_SHIFT = 5;   // levels of nesting shown by a shift
} // namespace

static int length(const std::string &s)
{
    return static_cast<int>(s.size());
}

static int auto_entry_width(const CURSDIALOG_widget &w)
{
    int label = length(w.label);
    int dialog_width = w.dlg ? w.dlg->width : 0;
    if (dialog_width > 0)
        return std::max(dialog_width - 1 - w.x, label + MIN_FIELD);
    int want = w.maxlen ? static_cast<int>(std::min<size_t>(w.maxlen, AUTO_FIELD_MAX))
                        : AUTO_FIELD_MAX;
    return label + std::max(want, length(w.value)) + 1;
}

int widget_width(const CURSDIALOG_widget &w)
{
    switch (w.kind) {
    case WidgetKind::ENTRY:
        return w.width ? std::max(w.width, length(w.label) + 1) : auto_entry_width(w);
    case WidgetKind::BUTTON:
        return w.width ? w.width : length(button_face(w));
    case WidgetKind::LABEL:
        break;
    }
    return w.width ? w.width : length(w.label);
}

int field_width(const CURSDIALOG_widget &w)
{
    return widget_width(w) - length(w.label);
}

std::string button_face(const CURSDIALOG_widget &w)
{
    if (!(w.style & CURSDIALOG_STYLE_ACTION))
        return w.label;
    std::string face = "< " + w.label + " >";
    int pad = w.width - length(face);
    if (pad <= 0)
        return face;
    return std::string(pad / 2, ' ') + face + std::string(pad - pad / 2, ' ');
}

Rect dialog_size(const CURSDIALOG_dialog &d)
{
    Rect r;
    int right = 0, bottom = 0;
    for (const auto &w : d.widgets) {
        right = std::max(right, w->x + widget_width(*w));
        bottom = std::max(bottom, w->y + 1);
    }
    r.w = std::max({d.width, right + 1, length(d.title) + 4, 4});
    r.h = std::max(bottom + 1, 3);
    return r;
}

Rect place_dialog(const Rect &size, int cols, int lines, int level)
{
    Rect r;
    r.w = std::min(size.w, cols);
    r.h = std::min(size.h, lines);
    int shift = std::min(level, MAX_NEST_SHIFT);
    r.x = std::clamp((cols - r.w) / 2 + 2 * shift, 0, std::max(cols - r.w, 0));
    r.y = std::clamp((lines - r.h) / 2 + shift, 0, std::max(lines - r.h, 0));
    return r;
}

int scroll_to_show(int offset, int view, int total, int pos, int len)
{
    if (view >= total)
        return 0;
    int inner = view - 2; // the border rows or columns stay in place
    if (pos + len - 1 - offset > inner)
        offset = pos + len - 1 - inner;
    if (pos - offset < 1)
        offset = pos - 1; // something wider than the view shows its start
    return std::clamp(offset, 0, total - view);
}

} // namespace cursdialog
