// The clipboard watch of the wx backend. wx tells of no clipboard change, so this file listens
// to GTK's "owner-change" signal on the CLIPBOARD selection (XFixes under X11); it is one of
// the few sources of the tree that see GTK. Wayland does not tell a background program of
// changes: the program runs on X11 (XWayland there).
#include <gtk/gtk.h>

#include <functional>

#include "platform/ui/uidialogs.h"
#include "platform/wx/uiwxcommon.h"

namespace {

class GtkClipboardWatch;
GtkClipboardWatch* gLiveWatch = nullptr;  // the watch the queued notices may still reach

class GtkClipboardWatch : public TClipboardWatch {
  public:
    GtkClipboardWatch() { gLiveWatch = this; }
    ~GtkClipboardWatch() override {
        Stop();
        gLiveWatch = nullptr;
    }

    bool Start(std::function<void()> onChange) override {
        Stop();
        GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
        if (!clipboard) return false;
        gulong handler =
            g_signal_connect(clipboard, "owner-change", G_CALLBACK(&OwnerChanged), this);
        if (handler == 0) return false;
        FClipboard = clipboard;
        FHandler = handler;
        FOnChange = std::move(onChange);
        // Getting the clipboard asks the X server for owner notices, but the request waits in
        // this connection's buffer until the event loop runs: a copy made by another program
        // before then would pass unseen. A round trip makes the watch live when Start returns.
        gdk_display_sync(gdk_display_get_default());
        return true;
    }

    void Stop() override {
        if (FHandler) g_signal_handler_disconnect(FClipboard, FHandler);
        FHandler = 0;
        FClipboard = nullptr;
        FOnChange = nullptr;
        ++FRound;  // notices queued before now are dropped
    }

  private:
    static void OwnerChanged(GtkClipboard*, GdkEvent*, gpointer data) {
        auto* watch = static_cast<GtkClipboardWatch*>(data);
        if (!wxTheApp) return;
        // Delivered from the event loop: the handler reads the clipboard, which waits for the
        // owner's answer, and may show a modal dialog; neither belongs inside a signal.
        const unsigned round = watch->FRound;
        wxTheApp->CallAfter([watch, round] {
            if (gLiveWatch != watch || watch->FRound != round) return;
            if (std::function<void()> onChange = watch->FOnChange) onChange();
        });
    }

    GtkClipboard* FClipboard = nullptr;
    gulong FHandler = 0;
    unsigned FRound = 0;
    std::function<void()> FOnChange;
};

}  // namespace

TClipboardWatch* NewWxClipboardWatch() {
    return new GtkClipboardWatch;
}
