// The filter table, the forwarding of the main loop's calls to the active filter, and the
// "Data filter setup" and type dialogs.
#include "datafilter.h"
#include "dfilters.h"
#include "eavesdropper.h"

#include "cursdialog.h"

#include <string>

// A filter's position here is its number in g_active_filter, g_selected_filter and the type
// dialog, and row 0 is the one DATAFILTER_init starts. The callbacks are called without a null
// check, so a new row must fill in all of them.
const DATAFILTER_DEF g_filters[] = {
    DATAFILTER_DEFN("Raw", DF_RAW),
    DATAFILTER_DEFN("Line by line", DF_LINE),
    DF_UMAC_filter,
    DF_LOVEPID_filter,
};
const int g_n_filters = (int)(sizeof g_filters / sizeof g_filters[0]);

namespace {

// -1 means no filter is running (before DATAFILTER_init and after DATAFILTER_cleanup); the
// forwarding functions then do nothing or return FALSE or 0.
int g_active_filter = -1;
// The choice made in the dialogs. It can differ from the active filter until OK is pressed, and it
// must stay a valid index, because it is used on the table unchecked.
int g_selected_filter = 0;

struct DATAFILTER_changed_params {
    DATAFILTER_changed_cb cb;
    void *cb_data;
};

// What the type dialog needs from the setup dialog: whom to notify, and the button there whose
// label shows the chosen type.
struct DATAFILTER_settype_param {
    DATAFILTER_changed_params cps;
    CURSDIALOG_widget *wd;
};

const DATAFILTER_DEF *active()
{
    return g_active_filter >= 0 && g_active_filter < g_n_filters ? &g_filters[g_active_filter]
                                                                  : nullptr;
}

void notify(const DATAFILTER_changed_params &cps)
{
    if (cps.cb)
        cps.cb(cps.cb_data);
}

void type_chosen(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *, void *user,
                 CURSDIALOG_button_action *act)
{
    auto *p = static_cast<DATAFILTER_settype_param *>(dlg_user_data);
    act->close_dialog = TRUE;
    // Stored before the notification, so that a callback asking DATAFILTER_getselectedname gets
    // the new name. The running filter is not touched yet.
    g_selected_filter = *static_cast<int *>(user);
    notify(p->cps);
    CURSDIALOG_setlabel(p->wd,
                        (std::string(" -> Type: ") + g_filters[g_selected_filter].name).c_str());
}

void show_types(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *wd, void *,
                CURSDIALOG_button_action *)
{
    // `wd` is the "Type" button that was pressed, which type_chosen relabels later.
    DATAFILTER_settype_param p = {*static_cast<DATAFILTER_changed_params *>(dlg_user_data), wd};
    CURSDIALOG_dialog *dlg = CURSDIALOG_create(EAVES_DLG_ATTR, EAVES_DLG_FOCUS, "", 16, &p,
                                               sizeof p, nullptr, nullptr);
    if (!dlg)
        return;
    for (int i = 0; i < g_n_filters; i++) {
        // Filter i sits on row i + 1 and carries its index as user data: "Raw" is on row 1, "Love
        // PID" (index 3) on row 4.
        CURSDIALOG_widget *b = CURSDIALOG_add_button(dlg, 1, i + 1, 0, EAVES_STYLE_OPTION, 0,
                                                     g_filters[i].name, type_chosen, &i,
                                                     sizeof i, 0);
        if (b && i == g_selected_filter)
            CURSDIALOG_force_widget_focus(dlg, b);
    }
}

void configure_selected(CURSDIALOG_dialog *, void *, CURSDIALOG_widget *, void *,
                        CURSDIALOG_button_action *)
{
    // Works on the selected filter, which may not be running yet. OK calls init_cb afterwards, so
    // a filter's settings have to survive its init_cb.
    g_filters[g_selected_filter].configure_cb();
}

// OK applies the selection, and starts the filter afresh even when it did not change.
void DATAFILTER_button_ok(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *,
                          void *, CURSDIALOG_button_action *act)
{
    act->close_dialog = TRUE;
    // The old filter must be destroyed before the index changes, since active() looks it up by
    // that index. With an unchanged selection this destroys and restarts the same filter, emptying
    // its state.
    if (const DATAFILTER_DEF *f = active())
        f->destroy_cb();
    g_active_filter = g_selected_filter;
    notify(*static_cast<DATAFILTER_changed_params *>(dlg_user_data));
    g_filters[g_active_filter].init_cb();
}

} // namespace

BOOL DATAFILTER_init(void)
{
    g_active_filter = g_selected_filter = 0;
    g_filters[0].init_cb();
    return TRUE;
}

void DATAFILTER_cleanup(void)
{
    if (const DATAFILTER_DEF *f = active())
        f->destroy_cb();
    // Keeps later forwarded calls, or a second cleanup, from reaching the destroyed filter.
    g_active_filter = -1;
}

void DATAFILTER_redraw(void)
{
    if (const DATAFILTER_DEF *f = active())
        f->redraw_cb();
}

BOOL DATAFILTER_keypress(int key)
{
    const DATAFILTER_DEF *f = active();
    return f ? f->keypress_cb(key) : FALSE;
}

void DATAFILTER_accept_data(BOOL echoed, const BYTE *bytes, size_t count)
{
    if (const DATAFILTER_DEF *f = active())
        f->accept_data_cb(echoed, bytes, count);
}

size_t DATAFILTER_generate_data(BYTE *buffer, size_t max)
{
    const DATAFILTER_DEF *f = active();
    return f ? f->generate_data_cb(buffer, max) : 0;
}

BOOL DATAFILTER_diskproc(FILE *replay)
{
    const DATAFILTER_DEF *f = active();
    return f ? f->diskproc_cb(replay) : FALSE;
}

const char *DATAFILTER_getselectedname(void)
{
    // Names the selection, not the running filter; the two differ between choosing a type and
    // pressing OK.
    return g_filters[g_selected_filter].name;
}

void DATAFILTER_showselection(DATAFILTER_changed_cb cb, void *cb_data)
{
    DATAFILTER_changed_params cps = {cb, cb_data};
    CURSDIALOG_dialog *dlg = CURSDIALOG_create(EAVES_DLG_ATTR, EAVES_DLG_FOCUS,
                                               "Data filter setup", 24, &cps, sizeof cps,
                                               nullptr, nullptr);
    if (!dlg)
        return;
    std::string type = std::string(" -> Type: ") + DATAFILTER_getselectedname();
    CURSDIALOG_add_button(dlg, 1, 1, 0, EAVES_STYLE_OPTION, 0, type.c_str(), show_types,
                          nullptr, 0, 0);
    CURSDIALOG_add_button(dlg, 1, 2, 0, EAVES_STYLE_OPTION, 0, " -> Configure",
                          configure_selected, nullptr, 0, 0);
    CURSDIALOG_add_button(dlg, 1, 4, 0, EAVES_STYLE_CLOSE, 0, "OK", DATAFILTER_button_ok,
                          nullptr, 0, 0);
}
