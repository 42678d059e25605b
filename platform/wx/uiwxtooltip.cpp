// Tool-tips of the windows the layer draws itself, as GTK's own tooltips on the window's
// widget. wx's tool-tip is one fixed text for the whole widget, and GTK shows a widget's text
// over every child window that has none of its own: a tab's hint stayed over the pages below
// the tab strip. Here the window answers GTK's "query-tooltip" with the hint of the item under
// the pointer and the item's area, and with nothing over a child window; GTK then shows it
// after its delay, and hides it on leaving the area or the window, on a click or a key.
#include <gtk/gtk.h>

#include "platform/wx/uiwxcommon.h"

namespace {

gboolean QueryToolTip(GtkWidget*, gint x, gint y, gboolean keyboard, GtkTooltip* tooltip,
                      gpointer data) {
    return static_cast<WxItemToolTip*>(data)->Query(x, y, keyboard, tooltip);
}

// A tooltip window is drawn over the pointer's next target (below the pointer, over the next
// tab of a strip); without an input region it can never take a click meant for the window
// beneath, whatever the timing of the pointer's moves. Given each time the window is mapped:
// GTK works the region out again when it shows a tooltip window, and one given only when the
// window was made did not last.
gboolean LetClicksThrough(GSignalInvocationHint*, guint count, const GValue* params, gpointer) {
    if (count < 1) return TRUE;
    GObject* object = G_OBJECT(g_value_get_object(&params[0]));
    if (!GTK_IS_WINDOW(object) ||
        gtk_window_get_type_hint(GTK_WINDOW(object)) != GDK_WINDOW_TYPE_HINT_TOOLTIP)
        return TRUE;
    cairo_region_t* none = cairo_region_create();
    gtk_widget_input_shape_combine_region(GTK_WIDGET(object), none);
    cairo_region_destroy(none);
    return TRUE;  // stays installed for the tooltip windows still to come
}

}  // namespace

WxItemToolTip::WxItemToolTip(wxWindow* window) : window_(window) {
    auto* widget = static_cast<GtkWidget*>(window_->GetHandle());
    gtk_widget_set_has_tooltip(widget, TRUE);
    handler_ = g_signal_connect(widget, "query-tooltip", G_CALLBACK(&QueryToolTip), this);
}

WxItemToolTip::~WxItemToolTip() {
    auto* widget = static_cast<GtkWidget*>(window_->GetHandle());
    if (widget && handler_) g_signal_handler_disconnect(widget, handler_);
}

void WxItemToolTip::Set(const wxString& text, const wxRect& area) {
    if (text.empty() && text_.empty()) return;
    if (text == text_ && area == area_) return;
    text_ = text;
    area_ = area;
    // A shown tip follows at once: it goes, or shows the new text.
    gtk_widget_trigger_tooltip_query(static_cast<GtkWidget*>(window_->GetHandle()));
}

bool WxItemToolTip::Query(int x, int y, bool keyboard, void* tooltip) const {
    if (keyboard || text_.empty() || !window_->IsShownOnScreen()) return false;
    const wxPoint p(x, y);
    if (!area_.Contains(p)) return false;
    // GTK asks the parents of a child window without a tip; the hint is not the child's.
    for (const wxWindow* child : window_->GetChildren())
        if (!child->IsTopLevel() && child->IsShown() && child->GetRect().Contains(p)) return false;
    auto* tip = static_cast<GtkTooltip*>(tooltip);
    gtk_tooltip_set_text(tip, text_.utf8_str());
    GdkRectangle r{area_.x, area_.y, area_.width, area_.height};
    gtk_tooltip_set_tip_area(tip, &r);
    return true;
}

void WxToolTipsLetClicksThrough() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // The signal exists once the class is; the class stays for the life of the process.
    g_type_class_ref(GTK_TYPE_WINDOW);
    g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, &LetClicksThrough,
                               nullptr, nullptr);
}
