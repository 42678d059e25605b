// Native menus built from the menu models. Each item gets a native id for its life; a command
// goes back to the item, which runs its handler.
#include <gtk/gtk.h>
#include <wx/toplevel.h>

#include <functional>
#include <map>
#include <vector>

#include "platform/ui/uiforms.h"
#include "platform/ui/uigraphics.h"
#include "platform/ui/uimenus.h"
#include "platform/wx/uiwximagelist.h"
#include "platform/wx/uiwxpeer.h"

namespace {

std::map<int, TMenuItem*> gMenuIds;
std::map<TMenuItem*, int> gMenuItemIds;
int gNextMenuId = wxID_HIGHEST + 1000;
// Menu handlers running now (nested when a handler's modal loop delivers another command), and
// what waits until the outermost one has returned.
int gMenuCommandDepth = 0;
std::vector<std::function<void()>> gAfterMenuCommand;

int MenuIdOf(TMenuItem* item) {
    auto it = gMenuItemIds.find(item);
    if (it != gMenuItemIds.end()) return it->second;
    int id = gNextMenuId++;
    gMenuIds[id] = item;
    gMenuItemIds[item] = id;
    return id;
}

// The icon theme's icon for the item's image, where its menu's list names one.
wxBitmapBundle ThemeImageOf(TMenuItem* item) {
    if (item->ImageIndex < 0) return wxBitmapBundle();
    TMenuItem* root = item;
    while (root->ParentItem()) root = root->ParentItem();
    auto* owner = dynamic_cast<TMenu*>(root->Owner());
    if (!owner || !owner->Images) return wxBitmapBundle();
    return ThemeBundle(*owner->Images, item->ImageIndex, wxART_MENU);
}

// GTK 3 hides a menu item's image unless the desktop's old menu-images setting is on, which
// no current desktop sets; an image the program gives is meant to be seen.
void ShowMenuImage(wxMenuItem* w) {
    GtkWidget* native = w->GetMenuItem();
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (native && GTK_IS_IMAGE_MENU_ITEM(native))
        gtk_image_menu_item_set_always_show_image(GTK_IMAGE_MENU_ITEM(native), TRUE);
#pragma GCC diagnostic pop
}

// Runs `f` once the toolkit has finished with the event it is handling, before it takes the
// next one from the display. A menu bar built again after a command (or at start-up) is
// in place before any key that follows: a later event (wx's CallAfter waits for the loop to be
// idle) let a key pressed meanwhile open a menu of the old bar, which the new bar then took
// off the screen.
void RunBeforeNextEvent(std::function<void()> f) {
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(f)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace

wxString MenuLabel(TMenuItem* item) {
    std::string shortcut = ShortCutToText(item->ShortCut());
    return ToWx(shortcut.empty() ? item->Caption() : item->Caption() + "\t" + shortcut);
}

bool MenuImageShown(wxMenuItem* item) {
    GtkWidget* native = item->GetMenuItem();
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return item->GetBitmap().IsOk() && native && GTK_IS_IMAGE_MENU_ITEM(native) &&
           gtk_image_menu_item_get_always_show_image(GTK_IMAGE_MENU_ITEM(native));
#pragma GCC diagnostic pop
}

int FindMenuId(TMenuItem* item) {
    auto it = gMenuItemIds.find(item);
    return it == gMenuItemIds.end() ? 0 : it->second;
}

void FillMenu(wxMenu* menu, TMenuItem* parent) {
    for (int i = 0; i < parent->Count(); ++i) {
        TMenuItem* item = parent->Items(i);
        if (!item->Visible()) continue;
        if (item->IsLine()) {
            menu->AppendSeparator();
            continue;
        }
        int id = MenuIdOf(item);
        if (item->Count() > 0) {
            auto* sub = new wxMenu;
            FillMenu(sub, item);
            menu->AppendSubMenu(sub, ToWx(item->Caption()))->Enable(item->Enabled());
            continue;
        }
        // An item that gets its check mark later makes the menu be built again. Radio items
        // next to each other form one native group, which unchecks the others itself.
        wxItemKind kind = item->RadioItem   ? wxITEM_RADIO
                          : item->Checked() ? wxITEM_CHECK
                                            : wxITEM_NORMAL;
        auto* w = new wxMenuItem(menu, id, MenuLabel(item), wxString(), kind);
        // GTK shows images on plain items only.
        wxBitmapBundle image = kind == wxITEM_NORMAL ? ThemeImageOf(item) : wxBitmapBundle();
        if (image.IsOk()) w->SetBitmap(image);
        menu->Append(w);
        if (image.IsOk()) ShowMenuImage(w);
        if (w->IsCheckable()) w->Check(item->Checked());
        w->Enable(item->Enabled());
    }
}

void OnMenuCommand(wxCommandEvent& e) {
    const int id = e.GetId();
    auto it = gMenuIds.find(id);
    if (it == gMenuIds.end()) return;
    {
        // While the handler runs (a modal dialog may run an event loop inside it), the native
        // menus stay as they are: the item being activated belongs to one of them.
        ++gMenuCommandDepth;
        struct Leave {
            ~Leave() { --gMenuCommandDepth; }
        } leave;
        it->second->Click();
    }
    if (gMenuCommandDepth == 0 && !gAfterMenuCommand.empty()) {
        std::vector<std::function<void()>> after;
        after.swap(gAfterMenuCommand);
        // Run once the toolkit has finished delivering the activation.
        RunBeforeNextEvent([after] {
            for (const auto& f : after) f();
        });
    }
    // The model decides the check mark (the native item toggled itself). The handler may have
    // freed the item, and the event's menu is never touched again: the item is looked up anew
    // in the menu bars as they stand.
    it = gMenuIds.find(id);
    if (it != gMenuIds.end()) WxMenuBarsChanged(it->second);
}

void WxAfterMenuCommand(std::function<void()> f) {
    if (gMenuCommandDepth > 0) {
        gAfterMenuCommand.push_back(std::move(f));
        return;
    }
    RunBeforeNextEvent(std::move(f));
}

void PopupMenuAt(TPopupMenu* menu, int x, int y) {
    // The menu opens from a shown window: the main form, or while it is hidden the form shown
    // last (a small window that stands in for it).
    TCustomForm* host = Application()->MainForm;
    if (!host || !host->Peer() || !host->Visible()) {
        std::vector<TCustomForm*> shown = TCustomForm::VisibleForms();
        host = shown.empty() ? nullptr : shown.back();
    }
    wxMenu popup;
    FillMenu(&popup, menu->Items());
    popup.Bind(wxEVT_MENU, [](wxCommandEvent& e) { OnMenuCommand(e); });
    if (host && host->Peer()) {
        auto* w = static_cast<wxWindow*>(host->Peer()->NativeClient());
        w->PopupMenu(&popup, w->ScreenToClient(wxPoint(x, y)));
        return;
    }
    // No window is shown (the main window lives in the notification area): the menu opens at
    // the pointer from a window that is never shown.
    auto* hidden =
        new wxTopLevelWindow(nullptr, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0);
    hidden->PopupMenu(&popup);
    hidden->Destroy();
}

void ForgetMenuItem(TMenuItem* item) {
    auto it = gMenuItemIds.find(item);
    if (it == gMenuItemIds.end()) return;
    gMenuIds.erase(it->second);
    gMenuItemIds.erase(it);
}

void ForgetAllMenuItems() {
    gMenuIds.clear();
    gMenuItemIds.clear();
}
