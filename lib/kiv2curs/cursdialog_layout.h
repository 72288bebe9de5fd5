// Dialog geometry: widget widths, the dialog's size, its place on the screen and the scroll
// offsets that keep the focus in view when the dialog is larger than the screen. Pure logic.
#ifndef KIV2_CURSDIALOG_LAYOUT_H
#define KIV2_CURSDIALOG_LAYOUT_H

#include "cursdialog_core.h"

namespace cursdialog {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// The cells a widget covers on its row; for an entry, label and field together.
int widget_width(const CURSDIALOG_widget &w);
// The width of an entry's edit field.
int field_width(const CURSDIALOG_widget &w);
// The text a button shows in its cells (action buttons bracketed and centred).
std::string button_face(const CURSDIALOG_widget &w);

// The whole dialog, border included: at least its given width, wide and tall enough for
// every widget and the title.
Rect dialog_size(const CURSDIALOG_dialog &d);
// Where the dialog goes on a screen of cols x lines: centred, nested dialogs shifted down
// and right by their level, cut to the screen.
Rect place_dialog(const Rect &size, int cols, int lines, int level);
// The offset of a view of `view` cells (border included) into `total` cells, moved as
// little as possible from `offset` so that cells [pos, pos + len) lie inside the border.
int scroll_to_show(int offset, int view, int total, int pos, int len);

} // namespace cursdialog

#endif
