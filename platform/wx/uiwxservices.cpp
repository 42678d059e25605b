// The wx services behind the layer's seams: text drawing, the notification-area icon with
// desktop notifications for balloons, the directory dialog and reading windows back.
#include <wx/bookctrl.h>
#include <wx/clipbrd.h>
#include <wx/colordlg.h>
#include <wx/dcmemory.h>
#include <wx/dirdlg.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/notifmsg.h>
#include <wx/renderer.h>
#include <wx/taskbar.h>
#include <wx/uiaction.h>

#include <map>
#include <vector>

#include "platform/ui/uidialogs.h"
#include "platform/ui/uiforms.h"
#include "platform/ui/uiscreen.h"
#include "platform/ui/uishell.h"
#include "platform/wx/uiwx.h"
#include "platform/wx/uiwxcommon.h"
#include "platform/wx/uiwximagelist.h"

namespace {

// The largest size at which another desktop's forms set their ordinary text.
constexpr int kLargestTextSize = 9;

// Whether the font is another desktop's face for a form's ordinary text. Tahoma and MS Sans
// Serif (and the default) serve nothing else; Arial and Verdana are that at the text sizes,
// and a look of their own above them (a heading), which they keep.
bool IsFormTextFace(const TFont& f, int size) {
    // An empty name is the model's default font and counts as form text. For Arial or Verdana the
    // size decides: Arial at 8 is form text, while Arial at 12 keeps its own face.
    if (f.Name.empty() || f.Name == "Tahoma" || f.Name == "MS Sans Serif") return true;
    return (f.Name == "Arial" || f.Name == "Verdana") && size <= kLargestTextSize;
}

}  // namespace

// The peers' FontChanged and the text engine's cache both build fonts here, so a native control
// and the layer's own drawing of the same model font agree.
wxFont ToWxFont(const TFont& f) {
    // The forms' own faces are the desktop's GUI font: their small sizes read at its size,
    // larger ones keep their distance above it, so a label and the field beside it show the
    // same size.
    int size = f.Size > 0 ? f.Size : (f.PixelHeight() * 72 + 48) / 96;
    // Other faces keep the model's exact pixel height. Where only a pixel height is set, the size
    // is rounded to points at 96 pixels per inch: 13 pixels give (936 + 48) / 96 = 10 points.
    wxFontInfo info = wxFontInfo(wxSize(0, f.PixelHeight()));
    // Form faces drop the pixel height and take the GUI font's face and point size.
    if (IsFormTextFace(f, size)) {
        wxFont gui = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
        int points = gui.GetPointSize();
        // With a 10-point GUI font, sizes 8 and 9 show at 10 points, and a size-12 Tahoma shows at
        // 10 + 12 - 8 = 14, so headings stay larger than the text around them.
        if (size > kLargestTextSize) points += size - 8;
        info = wxFontInfo(points);
        info.FaceName(gui.GetFaceName());
    } else {
        // The Swiss family gives the font a sans-serif kind beside the named face.
        info.Family(wxFONTFAMILY_SWISS);
        info.FaceName(ToWx(f.Name));
    }
    // The styles apply on both branches, so a bold form label stays bold in the GUI face.
    if (f.Style & fsBold) info.Bold();
    if (f.Style & fsItalic) info.Italic();
    if (f.Style & fsUnderline) info.Underlined();
    if (f.Style & fsStrikeOut) info.Strikethrough();
    return wxFont(info);
}

// Reports the face and point size wx settled on, which can differ from what the model asked for
// because ToWxFont swaps form faces for the GUI font.
std::string ShownFont(const TFont& font) {
    wxFont f = ToWxFont(font);
    return FromWx(f.GetFaceName()) + " " + std::to_string(f.GetPointSize()) +
           (f.GetWeight() >= wxFONTWEIGHT_BOLD ? " bold" : "");
}

// The image is at least 1×1, but the loops fill only the bitmap's own pixels. There is no alpha
// channel: transparency comes later, from a mask colour.
wxImage ToWxImage(const TBitmap& b) {
    wxImage img(std::max(1, b.Width()), std::max(1, b.Height()), false);
    // The data is packed row by row, three bytes per pixel in red, green, blue order, which is why
    // the pointer simply advances.
    unsigned char* d = img.GetData();
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            TColor c = b.Pixel(x, y);
            *d++ = static_cast<unsigned char>(GetRValue(c));
            *d++ = static_cast<unsigned char>(GetGValue(c));
            *d++ = static_cast<unsigned char>(GetBValue(c));
        }
    return img;
}

wxIcon ToWxIcon(const TIcon& icon) {
    wxImage img = ToWxImage(icon.Image);
    // ColorToRGB turns a symbolic colour into plain RGB before its channels become the mask
    // colour. Pixels of exactly that colour become transparent.
    if (icon.TransparentColor != clNone) {
        TColor k = ColorToRGB(icon.TransparentColor);
        img.SetMaskColour(static_cast<unsigned char>(GetRValue(k)),
                          static_cast<unsigned char>(GetGValue(k)),
                          static_cast<unsigned char>(GetBValue(k)));
    }
    wxIcon out;
    out.CopyFromBitmap(wxBitmap(img));
    return out;
}

namespace {

// Renders glyphs with wx into a grey mask and blends the font colour through it.
class WxTextEngine : public TTextEngine {
  public:
    // A memory DC can measure text only with a bitmap selected. The 1×1 bitmap serves only that
    // purpose and is released before returning.
    TSize Extent(const TFont& font, std::string_view text) override {
        wxMemoryDC dc;
        wxBitmap one(1, 1);
        dc.SelectObject(one);
        dc.SetFont(Font(font));
        wxCoord w = 0, h = 0;
        dc.GetTextExtent(ToWx(std::string(text)), &w, &h);
        // Empty text measures 0 wide but as tall as a "W", so an empty line still takes a line's
        // height.
        if (text.empty()) dc.GetTextExtent("W", nullptr, &h);
        dc.SelectObject(wxNullBitmap);
        return TSize{int(text.empty() ? 0 : w), int(h)};
    }
    // The text is drawn white on black into a 24-bit bitmap, so each pixel's brightness is the
    // glyph's coverage, antialiasing included. That coverage then blends the font colour into the
    // target pixel by pixel.
    void Render(TBitmap& target, int x, int y, const TRect& clip, const TFont& font,
                std::string_view text) override {
        if (text.empty()) return;
        TSize sz = Extent(font, text);
        if (sz.cx <= 0 || sz.cy <= 0) return;
        // Extent uses the same cached font as the drawing below, so the bitmap fits the rendered
        // text.
        wxBitmap bmp(sz.cx, sz.cy, 24);
        {
            // Leaving this block destroys the memory DC, which lets go of the bitmap before
            // ConvertToImage reads it.
            wxMemoryDC dc(bmp);
            dc.SetBackground(*wxBLACK_BRUSH);
            dc.Clear();
            dc.SetFont(Font(font));
            dc.SetTextForeground(*wxWHITE);
            dc.DrawText(ToWx(std::string(text)), 0, 0);
        }
        wxImage img = bmp.ConvertToImage();
        TColor col = ColorToRGB(font.Color);
        int cr = GetRValue(col), cg = GetGValue(col), cb = GetBValue(col);
        for (int j = 0; j < sz.cy; ++j)
            for (int i = 0; i < sz.cx; ++i) {
                int tx = x + i, ty = y + j;
                // Pixels outside the clip or the target are skipped one by one. Text that starts
                // left of or above the target still draws its visible part.
                if (!clip.Contains(tx, ty) || tx >= target.Width() || ty >= target.Height() ||
                    tx < 0 || ty < 0)
                    continue;
                // White text makes every channel carry the same coverage, and green is read. A
                // coverage of 0 leaves the target untouched.
                int a = img.GetGreen(i, j);
                if (a == 0) continue;
                TColor d = target.Pixel(tx, ty);
                // This is a rounded linear blend. With a = 128, a white destination and a black
                // source: (255·127 + 0 + 127) / 255 = 127.
                auto mix = [a](int dst, int src) {
                    return (dst * (255 - a) + src * a + 127) / 255;
                };
                target.SetPixel(
                    tx, ty,
                    RGB(mix(GetRValue(d), cr), mix(GetGValue(d), cg), mix(GetBValue(d), cb)));
            }
    }

  private:
    // Fonts are cached per name, pixel height and style for the engine's lifetime, and the cache
    // is never pruned. Colour is not in the key, because Render applies it itself.
    const wxFont& Font(const TFont& f) {
        std::string key =
            f.Name + "/" + std::to_string(f.PixelHeight()) + "/" + std::to_string(f.Style);
        auto it = fonts_.find(key);
        if (it == fonts_.end()) it = fonts_.emplace(key, ToWxFont(f)).first;
        return it->second;
    }
    std::map<std::string, wxFont> fonts_;
};

// The notification-area icon and balloons. Mouse activity over the icon goes to the record's
// window as the record's callback message, with the mouse message in LParam.
class WxTray : public TTrayService {
  public:
    ~WxTray() override { Drop(); }
    // NIM_DELETE removes the icon. Every other message adds or modifies alike: the icon is created
    // on first use, and later calls update the same one.
    bool NotifyIcon(uint32_t message, const TNotifyIconData& data, const TIcon* icon) override {
        if (message == NIM_DELETE) {
            Drop();
            return true;
        }
        // The handlers are bound only once, when the icon is created, so repeated calls do not
        // duplicate messages.
        if (!icon_) {
            icon_ = new wxTaskBarIcon();
            // GTK tells of a whole click only (a left click as LEFT_DOWN, a right one as
            // RIGHT_DOWN) and never of a release: each becomes the press and the release the
            // icon's window expects, so that the release's actions (the window shown or hidden,
            // the menu) happen. None of them is turned into a Click as well.
            Bind(wxEVT_TASKBAR_MOVE, {WM_MOUSEMOVE});
            Bind(wxEVT_TASKBAR_LEFT_DOWN, {WM_LBUTTONDOWN, WM_LBUTTONUP});
            Bind(wxEVT_TASKBAR_RIGHT_DOWN, {WM_RBUTTONDOWN, WM_RBUTTONUP});
            Bind(wxEVT_TASKBAR_LEFT_DCLICK, {WM_LBUTTONDBLCLK});
            Bind(wxEVT_TASKBAR_RIGHT_DCLICK, {WM_RBUTTONDBLCLK});
        }
        // The target window and callback message are taken from each call, so a later call can
        // redirect the icon's mouse messages.
        window_ = data.Wnd;
        callback_ = data.uCallbackMessage;
        bool ok = true;
        // Without an icon, or with an empty one, the icon and tip stay as they were and the call
        // reports success.
        if (icon && !icon->Empty()) {
            wxString tip = (data.uFlags & NIF_TIP) ? wxString::FromUTF8(data.szTip) : wxString();
            // The tip is remembered, so a later update without NIF_TIP keeps the previous tip
            // instead of clearing it.
            if (data.uFlags & NIF_TIP) tip_ = tip;
            ok = icon_->SetIcon(wxBitmapBundle(ToWxIcon(*icon)), tip_);
        }
        // A balloon is shown only when NIF_INFO is set and its text is non-empty. Its title may be
        // empty.
        if ((data.uFlags & NIF_INFO) && data.szInfo[0]) {
            wxNotificationMessage note(wxString::FromUTF8(data.szInfoTitle),
                                       wxString::FromUTF8(data.szInfo));
            note.SetFlags(data.dwInfoFlags == NIIF_ERROR     ? wxICON_ERROR
                          : data.dwInfoFlags == NIIF_WARNING ? wxICON_WARNING
                                                             : wxICON_INFORMATION);
            // The timeout is converted from milliseconds to whole seconds: 10000 gives 10.
            // Anything under 1000 gives 0, which wx treats as never hiding on its own.
            note.Show(int(data.uTimeout / 1000));
        }
        return ok;
    }

  private:
    // Each native event sends its list of mouse messages in order, with WParam 0 and the message
    // in LParam.
    void Bind(const wxEventTypeTag<wxTaskBarIconEvent>& type, std::vector<uint32_t> mouse) {
        icon_->Bind(type, [this, mouse](wxTaskBarIconEvent&) {
            // A handler may remove the icon (the exit command): the rest is then dropped.
            for (uint32_t m : mouse)
                if (window_) window_->Send(callback_, 0, intptr_t(m));
        });
    }
    // Repeated calls do nothing. Clearing window_ ensures an event still in flight sends nothing.
    void Drop() {
        if (!icon_) return;
        icon_->RemoveIcon();
        icon_->Destroy();
        icon_ = nullptr;
        window_ = nullptr;
    }
    wxTaskBarIcon* icon_ = nullptr;
    TMessageWindow* window_ = nullptr;
    uint32_t callback_ = 0;
    wxString tip_;
};

// Without an owner, dialogs hang off the main form. With no main-form peer the result is null, and
// the dialog opens without a parent.
wxWindow* OwnerWindow(TCustomForm* owner) {
    TCustomForm* o = owner ? owner : Application()->MainForm;
    return (o && o->Peer()) ? static_cast<wxWindow*>(o->Peer()->Native()) : nullptr;
}

class WxFolderPicker : public TFolderPicker {
  public:
    // Succeeds only when the user confirmed and a non-empty path came back.
    bool Browse(TCustomForm* owner, const std::string& title, const std::string& initial,
                std::string& chosen) override {
        wxDirDialog dialog(OwnerWindow(owner), ToWx(title), ToWx(initial),
                           wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
        if (dialog.ShowModal() != wxID_OK) return false;
        chosen = FromWx(dialog.GetPath());
        return !chosen.empty();
    }
};

class WxDialogs : public TDialogService {
  public:
    bool FileDialog(TCustomForm* owner, const TOpenDialog& d, bool save,
                    std::string& path) override {
        std::vector<std::string> paths;
        if (!Show(owner, d, save, false, paths)) return false;
        // A true result from Show means paths holds exactly one entry in single mode, so front()
        // has a path.
        path = paths.front();
        return true;
    }
    // Multiple selection applies only to open dialogs whose options ask for it. Save dialogs
    // always return one path.
    bool FileDialogFiles(TCustomForm* owner, const TOpenDialog& d, bool save,
                         std::vector<std::string>& paths) override {
        return Show(owner, d, save, !save && (d.Options & ofAllowMultiSelect), paths);
    }
    bool ColorDialog(TCustomForm* owner, bool fullOpen, TColor& color) override {
        wxColourData data;
        data.SetChooseFull(fullOpen);
        data.SetColour(wxColour(GetRValue(color), GetGValue(color), GetBValue(color)));
        wxColourDialog dialog(OwnerWindow(owner), &data);
        if (dialog.ShowModal() != wxID_OK) return false;
        wxColour c = dialog.GetColourData().GetColour();
        color = RGB(c.Red(), c.Green(), c.Blue());
        return true;
    }
    // The low four flag bits choose the buttons and the next four the icon. For example,
    // Yes/No/Cancel with the question icon becomes wxYES_NO | wxCANCEL | wxICON_QUESTION.
    int MessageBox(TCustomForm* owner, const std::string& text, const std::string& caption,
                   uint32_t flags) override {
        long style = 0;
        // Any button code other than Yes/No, Yes/No/Cancel or OK/Cancel falls back to a plain OK
        // dialog.
        uint32_t buttons = flags & 0x0F;
        if (buttons == MB_YESNO)
            style |= wxYES_NO;
        else if (buttons == MB_YESNOCANCEL)
            style |= wxYES_NO | wxCANCEL;
        else if (buttons == MB_OKCANCEL)
            style |= wxOK | wxCANCEL;
        else
            style |= wxOK;
        // The second-button default is Cancel for OK/Cancel and No for the Yes/No kinds.
        if (flags & MB_DEFBUTTON2)
            style |= (buttons == MB_OKCANCEL) ? wxCANCEL_DEFAULT : wxNO_DEFAULT;
        switch (flags & 0xF0) {
            case MB_ICONERROR:
                style |= wxICON_ERROR;
                break;
            case MB_ICONQUESTION:
                style |= wxICON_QUESTION;
                break;
            case MB_ICONWARNING:
                style |= wxICON_WARNING;
                break;
            case MB_ICONINFORMATION:
                style |= wxICON_INFORMATION;
                break;
            default:
                break;
        }
        wxMessageDialog dialog(OwnerWindow(owner), ToWx(text), ToWx(caption), style);
        // Every answer other than Yes, No or Cancel, including OK, is reported as IDOK.
        switch (dialog.ShowModal()) {
            case wxID_YES:
                return IDYES;
            case wxID_NO:
                return IDNO;
            case wxID_CANCEL:
                return IDCANCEL;
            default:
                return IDOK;
        }
    }

  private:
    // The dialog's style comes from the model's options: overwrite prompts for saving, must-exist
    // for opening, and multiple selection only when asked.
    static bool Show(TCustomForm* owner, const TOpenDialog& d, bool save, bool multiple,
                     std::vector<std::string>& paths) {
        long style = save ? wxFD_SAVE : wxFD_OPEN;
        if (save && (d.Options & ofOverwritePrompt)) style |= wxFD_OVERWRITE_PROMPT;
        if (!save && (d.Options & ofFileMustExist)) style |= wxFD_FILE_MUST_EXIST;
        if (multiple) style |= wxFD_MULTIPLE;
        // A directory in FileName is split off. "/data/a.txt" with no InitialDir opens in "/data"
        // with "a.txt" filled in. An InitialDir, when given, wins over the name's directory.
        std::string dir = d.InitialDir, name = d.FileName;
        if (size_t slash = name.find_last_of('/'); slash != std::string::npos) {
            if (dir.empty()) dir = name.substr(0, slash);
            name = name.substr(slash + 1);
        }
        wxFileDialog dialog(
            OwnerWindow(owner), ToWx(d.Title.empty() ? (save ? "Save As" : "Open") : d.Title),
            ToWx(dir), ToWx(name), ToWx(d.Filter.empty() ? "All Files|*" : d.Filter), style);
        // The model's filter index counts from 1 and wx's from 0, so 2 selects wx's second filter.
        // An index of 0 or below selects the first.
        dialog.SetFilterIndex(std::max(0, d.FilterIndex - 1));
        if (dialog.ShowModal() != wxID_OK) return false;
        // Paths are cleared only after the user confirms, so a cancel leaves the caller's vector
        // as it was.
        paths.clear();
        if (multiple) {
            wxArrayString chosen;
            dialog.GetPaths(chosen);
            for (const wxString& p : chosen) paths.push_back(FromWx(p));
        } else {
            paths.push_back(FromWx(dialog.GetPath()));
        }
        return !paths.empty();
    }
};

class WxClipboard : public TClipboardService {
  public:
    // Fails when the clipboard cannot be opened or holds no Unicode text. The lock is held only
    // for the duration of the call.
    bool GetText(std::string& text) override {
        wxClipboardLocker lock;
        if (!lock || !wxTheClipboard->IsSupported(wxDF_UNICODETEXT)) return false;
        wxTextDataObject data;
        if (!wxTheClipboard->GetData(data)) return false;
        text = FromWx(data.GetText());
        return true;
    }
    bool SetText(const std::string& text) override {
        wxClipboardLocker lock;
        if (!lock) return false;
        // The clipboard takes ownership of the new data object.
        return wxTheClipboard->SetData(new wxTextDataObject(ToWx(text)));
    }
};

// The desktop's work area and what GTK tells of the window decorations (often nothing: -1).
class WxScreen : public TScreenService {
  public:
    // The work area of the first display is the desktop minus its panels, converted from position
    // and size into a rectangle.
    TRect WorkArea() override {
        wxRect r = wxDisplay(0u).GetClientArea();
        return Bounds(r.x, r.y, r.width, r.height);
    }
    // Only the caption height and the small-button width are answered. Any other index returns -1,
    // as do metrics GTK does not know.
    int Metric(int index) override {
        switch (index) {
            case SM_CYCAPTION:
                return wxSystemSettings::GetMetric(wxSYS_CAPTION_Y);
            case SM_CXSMSIZE:
                // The small caption buttons are as wide as a small icon.
                return wxSystemSettings::GetMetric(wxSYS_SMALLICON_X);
            default:
                return -1;
        }
    }
};

// The mark of the row that has the keyboard in a list or tree drawn by wx itself: GTK's focus
// line is a faint dotted one that vanishes on the alternating row colours. The mark is a solid
// line in the selection colour around the focused row (in the selection's text colour where
// the row is selected), and only in the window that has the focus.
class WxFocusMark : public wxDelegateRendererNative {
  public:
    // Every drawing call except DrawFocusRect goes to the renderer that was the default when this
    // was made.
    WxFocusMark() : wxDelegateRendererNative(wxRendererNative::GetDefault()) {}
    // No mark is drawn for an unfocused window or an empty rectangle. The changers restore the
    // DC's pen and brush on return, and the transparent brush leaves only the outline.
    void DrawFocusRect(wxWindow* win, wxDC& dc, const wxRect& rect, int flags) override {
        if (!win || !win->HasFocus() || rect.IsEmpty()) return;
        wxColour colour = wxSystemSettings::GetColour(
            (flags & wxCONTROL_SELECTED) ? wxSYS_COLOUR_HIGHLIGHTTEXT : wxSYS_COLOUR_HIGHLIGHT);
        wxDCPenChanger pen(dc, wxPen(colour, 1));
        wxDCBrushChanger brush(dc, *wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(rect);
    }
};

// Whether WxFocusMark is installed. It keeps a second install from stacking another renderer and a
// remove from deleting one it did not set.
bool gFocusMark = false;
wxRendererNative* gRendererBefore = nullptr;  // null: the desktop's own

WxScreen* gScreen = nullptr;
WxTextEngine* gText = nullptr;
WxDialogs* gDialogs = nullptr;
WxClipboard* gClipboard = nullptr;
TClipboardWatch* gClipboardWatch = nullptr;
WxTray* gTray = nullptr;
WxFolderPicker* gPicker = nullptr;

}  // namespace

// Installs the services after the wx application exists and before windows are made;
// RemoveWxServices undoes it. Each service object lives in a global pointer until then.
void InstallWxServices() {
    gText = new WxTextEngine;
    gTray = new WxTray;
    gPicker = new WxFolderPicker;
    gScreen = new WxScreen;
    SetScreenService(gScreen);
    SetTextEngine(gText);
    InstallWxIconTheme();
    if (!gFocusMark) {
        // The first Get looks for the application's renderer and would replace one set before.
        wxRendererNative::Get();
        // Set returns the renderer it replaces, which is kept so it can be put back on removal.
        gRendererBefore = wxRendererNative::Set(new WxFocusMark);
    }
    gFocusMark = true;
    SetTrayService(gTray);
    SetFolderPicker(gPicker);
    gDialogs = new WxDialogs;
    gClipboard = new WxClipboard;
    SetDialogService(gDialogs);
    SetClipboardService(gClipboard);
    gClipboardWatch = NewWxClipboardWatch();
    SetClipboardWatch(gClipboardWatch);
}

// Each service is unset before its object is deleted, so nothing reaches a deleted service.
// Deleting the tray removes its icon through its destructor.
void RemoveWxServices() {
    SetScreenService(nullptr);
    delete gScreen;
    gScreen = nullptr;
    SetTextEngine(nullptr);
    RemoveWxIconTheme();
    // Set returns the WxFocusMark being replaced, which is deleted here.
    if (gFocusMark) delete wxRendererNative::Set(gRendererBefore);
    gFocusMark = false;
    gRendererBefore = nullptr;
    SetTrayService(nullptr);
    SetFolderPicker(nullptr);
    SetDialogService(nullptr);
    SetClipboardService(nullptr);
    SetClipboardWatch(nullptr);
    delete gClipboardWatch;
    gClipboardWatch = nullptr;
    delete gDialogs;
    delete gClipboard;
    gDialogs = nullptr;
    gClipboard = nullptr;
    delete gText;
    delete gTray;
    delete gPicker;
    gText = nullptr;
    gTray = nullptr;
    gPicker = nullptr;
}

// NativeClient is the window whose coordinates the model's client points use, which for a form is
// not its frame.
static wxWindow* ClientWindowOf(TWinControl* control) {
    if (!control || !control->Peer()) return nullptr;
    return static_cast<wxWindow*>(control->Peer()->NativeClient());
}

bool ScreenPoint(TWinControl* control, int x, int y, TPoint& screen) {
    wxWindow* client = ClientWindowOf(control);
    if (!client) return false;
    wxPoint p = client->ClientToScreen(wxPoint(x, y));
    screen = TPoint{p.x, p.y};
    return true;
}

// Update paints whatever is pending right now. The result says only that a peer exists, not that
// anything was painted.
bool PaintPending(TWinControl* control) {
    if (!control || !control->Peer()) return false;
    static_cast<wxWindow*>(control->Peer()->Native())->Update();
    return true;
}

// A child's rectangle is relative to its parent window. A form reports origin 0,0 and its client
// size.
bool NativeBounds(TWinControl* control, TRect& bounds) {
    if (!control || !control->Peer()) return false;
    auto* w = static_cast<wxWindow*>(control->Peer()->Native());
    // A form's window is its frame: its client size counts.
    wxRect r = dynamic_cast<wxTopLevelWindow*>(w) ? wxRect(wxPoint(0, 0), w->GetClientSize())
                                                  : w->GetRect();
    bounds = Bounds(r.x, r.y, r.width, r.height);
    return true;
}

// Walks from the control up to its form. A hidden window, or a notebook page that is not the
// current one, anywhere on the way means the control is not shown.
bool ShownOnScreen(TWinControl* control) {
    if (!control || !control->Peer()) return false;
    for (auto* w = static_cast<wxWindow*>(control->Peer()->Native()); w; w = w->GetParent()) {
        if (!w->IsShown()) return false;
        // The form itself is checked for visibility before the walk stops at it.
        if (auto* book = dynamic_cast<wxBookCtrlBase*>(w->GetParent());
            book && book->GetCurrentPage() != w)
            return false;
        if (w->IsTopLevel()) break;
    }
    return true;
}

// Needs a peer, not the backend check used by the text and key calls. Coordinates are relative to
// the client area.
bool SimulateMouse(TWinControl* control, int x, int y, bool click, TMouseButton button) {
    wxWindow* client = ClientWindowOf(control);
    if (!client) return false;
    wxUIActionSimulator sim;
    if (!sim.MouseMove(client->ClientToScreen(wxPoint(x, y)))) return false;
    // Yielding lets the window see the move before the click, so hover state is current. With
    // click false, only the move happens.
    wxTheApp->Yield(true);
    int b = button == mbRight    ? wxMOUSE_BTN_RIGHT
            : button == mbMiddle ? wxMOUSE_BTN_MIDDLE
                                 : wxMOUSE_BTN_LEFT;
    return !click || sim.MouseClick(b);
}

// Returns whether the simulator accepted the text, after yielding so the events arrive before
// returning.
bool SimulateText(const std::string& text) {
    if (!WxBackendRunning()) return false;
    wxUIActionSimulator sim;
    bool ok = sim.Text(text.c_str());
    wxTheApp->Yield(true);
    return ok;
}

bool SimulateKey(char key, TShiftState shift) {
    if (!WxBackendRunning()) return false;
    int mods = wxMOD_NONE;
    if (shift & ssShift) mods |= wxMOD_SHIFT;
    if (shift & ssCtrl) mods |= wxMOD_CONTROL;
    if (shift & ssAlt) mods |= wxMOD_ALT;
    wxUIActionSimulator sim;
    bool ok = sim.Char(key, mods);
    wxTheApp->Yield(true);
    return ok;
}

// Copies what the client area shows into `out`, which is resized to the client size. The pixels
// are read through the screen DC, not from the model.
bool ReadClientArea(TWinControl* control, TBitmap& out) {
    wxWindow* client = ClientWindowOf(control);
    if (!client) return false;
    wxSize size = client->GetClientSize();
    // A window with no size yet, or a hidden window, gives nothing to copy, and `out` stays as it
    // was.
    if (size.x <= 0 || size.y <= 0) return false;
    wxClientDC dc(client);
    wxBitmap bmp(size.x, size.y, 24);
    wxMemoryDC mem(bmp);
    // If the copy fails, `out` is left unchanged.
    if (!mem.Blit(0, 0, size.x, size.y, &dc, 0, 0)) return false;
    mem.SelectObject(wxNullBitmap);
    wxImage img = bmp.ConvertToImage();
    out.SetSize(size.x, size.y);
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x)
            out.SetPixel(x, y, RGB(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y)));
    return true;
}

// The icon can be used only with the backend running and a desktop that offers a notification
// area.
bool TrayAvailable() {
    return WxBackendRunning() && wxTaskBarIcon::IsAvailable();
}
