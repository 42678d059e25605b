// The notification-area side of the main window: the tray icon's balloons and the mini status
// window shown while the main window is hidden, with the caption texts they show.
#pragma once
#include "client/core/qclientcore.h"
#include "components/qtrayicon.h"
#include "platform/ui/uiforms.h"
#include "platform/ui/uigraphics.h"
#include "platform/ui/uimenus.h"

class QTrayPart {
  public:
    QTrayPart(TCustomForm* window, QClientCore& core, QTrayIcon* icon, TPopupMenu* menu,
              TImageList* glyphs, TNotifyEvent toggleWindow)
        : Window(window),
          Core(core),
          Icon(icon),
          Menu(menu),
          Glyphs(glyphs),
          ToggleWindow(std::move(toggleWindow)) {}

    // The mini window's texts while the main window is hidden (else it is hidden), and one
    // queued notice as a balloon of the icon.
    void UpdateCaptionTexts();
    // Creates the mini window when there is none, wires it and places it.
    void CreateMiniWindow();
    // Frees the mini window with the main window.
    static void DestroyMiniWindow();
    // OnPaint of the mini window's status image, and OnClick of its three texts.
    void PaintMiniStatusIcon();
    void MiniLabelClick(TObject* Sender);

  private:
    TCustomForm* Window;
    QClientCore& Core;
    QTrayIcon* Icon;
    TPopupMenu* Menu;
    TImageList* Glyphs;
    TNotifyEvent ToggleWindow;
};
