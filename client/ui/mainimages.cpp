#include "client/ui/mainimages.h"

#include <functional>
#include <vector>

namespace {

// The colour that stays transparent when an image is drawn.
constexpr TColor kMask = clFuchsia;

TBitmap Blank(int w, int h) {
    TBitmap b(w, h);
    b.Canvas().Brush.Color = kMask;
    b.Canvas().FillRect(Rect(0, 0, w, h));
    return b;
}

void Fill(TCanvas& c, TColor color, int l, int t, int r, int b) {
    c.Brush.Color = color;
    c.FillRect(Rect(l, t, r, b));
}

void Poly(TCanvas& c, TColor fill, TColor edge, std::initializer_list<TPoint> pts) {
    c.Brush.Color = fill;
    c.Pen.Color = edge;
    c.Polygon(pts.begin(), int(pts.size()));
}

void Folder(TCanvas& c, TColor body) {
    Poly(c, body, clOlive, {{1, 3}, {6, 3}, {7, 5}, {14, 5}, {14, 13}, {1, 13}});
    Fill(c, clWhite, 2, 6, 13, 7);
}

void Document(TCanvas& c) {
    Poly(c, clWhite, clGray, {{3, 1}, {10, 1}, {13, 4}, {13, 14}, {3, 14}});
    for (int y = 5; y < 13; y += 2) Fill(c, clSilver, 5, y, 11, y + 1);
}

void ArrowDown(TCanvas& c, TColor color, int dx = 0) {
    Fill(c, color, 6 + dx, 2, 10 + dx, 9);
    Poly(c, color, color, {{3 + dx, 8}, {12 + dx, 8}, {8 + dx, 13}, {7 + dx, 13}});
}

void ArrowUp(TCanvas& c, TColor color) {
    Fill(c, color, 6, 7, 10, 14);
    Poly(c, color, color, {{3, 8}, {7, 2}, {8, 2}, {12, 8}});
}

void Check(TCanvas& c, TColor color) {
    c.Pen.Color = color;
    for (int w = 0; w < 3; ++w) {
        c.MoveTo(2, 7 + w);
        c.LineTo(6, 11 + w);
        c.LineTo(14, 3 + w);
    }
}

void CircleArrows(TCanvas& c, TColor a, TColor b) {
    c.Pen.Color = a;
    c.Brush.Color = kMask;
    c.Pie(1, 1, 15, 15, 15, 8, 1, 8);
    c.Pen.Color = b;
    c.Pie(1, 1, 15, 15, 1, 8, 15, 8);
    Fill(c, kMask, 4, 4, 12, 12);
    Poly(c, a, a, {{0, 7}, {5, 7}, {2, 11}});
    Poly(c, b, b, {{11, 8}, {15, 8}, {13, 4}});
}

void Pause(TCanvas& c) {
    Fill(c, clNavy, 3, 2, 7, 14);
    Fill(c, clNavy, 9, 2, 13, 14);
}

void Clock(TCanvas& c) {
    c.Brush.Color = clWhite;
    c.Pen.Color = clNavy;
    c.Ellipse(7, 7, 16, 16);
    c.MoveTo(11, 9);
    c.LineTo(11, 12);
    c.LineTo(14, 12);
}

void Trash(TCanvas& c, bool full) {
    Poly(c, clSilver, clGray, {{3, 4}, {13, 4}, {12, 15}, {4, 15}});
    Fill(c, clGray, 2, 2, 14, 4);
    for (int x = 5; x < 12; x += 3) Fill(c, clGray, x, 6, x + 1, 13);
    if (full) Poly(c, clYellow, clOlive, {{4, 0}, {9, 1}, {12, 3}, {5, 3}});
}

// A globe filling a square image of `size` but for a one-pixel margin.
void Globe(TCanvas& c, int size = 16) {
    const int mid = size / 2;
    c.Brush.Color = clAqua;
    c.Pen.Color = clNavy;
    c.Ellipse(1, 1, size - 1, size - 1);
    c.MoveTo(1, mid);
    c.LineTo(size - 1, mid);
    c.MoveTo(mid, 1);
    c.LineTo(mid, size - 1);
}

using Painter = std::function<void(TCanvas&)>;

void AddAll(TImageList& list, int w, int h, const std::vector<Painter>& painters) {
    list.Clear();
    list.Width = w;
    list.Height = h;
    list.BkColor = kMask;
    for (const Painter& p : painters) {
        TBitmap b = Blank(w, h);
        p(b.Canvas());
        list.Add(b);
    }
}

}  // namespace

void DrawFolderImages(TImageList& list) {
    auto folder = [](TColor c) { return [c](TCanvas& k) { Folder(k, c); }; };
    AddAll(list, 16, 16,
           {
               [](TCanvas& c) { Globe(c); },  // 0 the root
               [](TCanvas& c) {               // 1 "Downloads": a document, a green arrow
                   Document(c);
                   ArrowDown(c, clGreen, 2);
               },
               folder(clYellow),                                       // 2 a category
               folder(0x80FFFF),                                       // 3 an open category
               [](TCanvas& c) { Trash(c, false); },                    // 4 the empty trash
               [](TCanvas& c) { Trash(c, true); },                     // 5 the trash holding jobs
               folder(0x40C0FF),                                       // 6
               folder(0xFFC080),                                       // 7
               folder(0xC0FFC0),                                       // 8
               folder(0xC0C0FF),                                       // 9
               [](TCanvas& c) { ArrowUp(c, clGreen); },                // 10 complete and seeding
               [](TCanvas& c) { ArrowDown(c, clBlue); },               // 11 downloading
               [](TCanvas& c) { Check(c, clGreen); },                  // 12 finished and stopped
               folder(0xE0E0E0),                                       // 13
               [](TCanvas& c) { CircleArrows(c, clGreen, clBlue); },   // 14 checking or queued
               [](TCanvas& c) { CircleArrows(c, clGray, clSilver); },  // 15 stopped, unfinished
               [](TCanvas& c) {  // 16 scheduled: a folder with a clock
                   Folder(c, clYellow);
                   Clock(c);
               },
               [](TCanvas& c) { ArrowDown(c, clRed); },  // 17
               [](TCanvas& c) { ArrowUp(c, clRed); },    // 18
               [](TCanvas& c) { Pause(c); },             // 19 paused
               folder(0x80C0FF),                         // 20
               folder(0xFF80C0),                         // 21
               folder(0x80FF80),                         // 22
               folder(0xFFFF80),                         // 23
               folder(0xC080FF),                         // 24
               folder(0x808080),                         // 25
           });
    // The theme's icons where they say what the image means: the "Downloads" view (also the
    // "Job List" tab), the trash, and the "Favorite Sites" tab.
    list.SetIconName(1, "folder-download");
    list.SetIconName(4, "user-trash");
    list.SetIconName(5, "user-trash-full");
    list.SetIconName(18, "user-bookmarks");
}

void DrawGlyphImages(TImageList& list) {
    std::vector<Painter> painters;
    // The glyphs of the tool bars, pages and log kinds; the ones with a fixed meaning first.
    for (int i = 0; i < 43; ++i) {
        switch (i) {
            case 0:
                painters.push_back([](TCanvas& c) { Document(c); });
                break;
            case 1:
                painters.push_back([](TCanvas& c) { Pause(c); });
                break;
            case 2:
                painters.push_back([](TCanvas& c) { ArrowUp(c, clGreen); });
                break;
            case 3:
                painters.push_back([](TCanvas& c) { ArrowDown(c, clBlue); });
                break;
            case 4:
                painters.push_back([](TCanvas& c) { Fill(c, clRed, 3, 3, 13, 13); });
                break;
            case 9:
                painters.push_back([](TCanvas& c) { Trash(c, false); });
                break;
            case 14:
                painters.push_back([](TCanvas& c) { Folder(c, clYellow); });
                break;
            case 33:
                painters.push_back([](TCanvas& c) { CircleArrows(c, clGreen, clBlue); });
                break;
            default: {
                // Plain marks, each its own colour, for the glyphs no code reads.
                TColor color = TColor(((i * 0x3B) & 0xFF) | ((i * 0x61) & 0xFF) << 8 |
                                      ((i * 0x97) & 0xFF) << 16);
                painters.push_back([color](TCanvas& c) {
                    c.Brush.Color = color;
                    c.Pen.Color = clBlack;
                    c.Ellipse(3, 3, 13, 13);
                });
            }
        }
    }
    AddAll(list, 16, 16, painters);
    // The desktop's own icons for the glyphs whose meaning its icon theme names; the drawn
    // glyph stays where the theme has no icon.
    const struct {
        int index;
        const char* name;
    } kThemeNames[] = {
        {0, "document-open"},             // add a job from a torrent
        {1, "media-playback-pause"},      // pause or resume
        {2, "go-up"},                     // upload
        {3, "media-playback-start"},      // start, download all files
        {4, "media-playback-stop"},       // stop, pause all files, close peers
        {5, "network-receive-symbolic"},  // a leecher in a peer row, a downloading job's tip
        {6, "text-x-generic"},            // a file: the Files list's header, an idle file's row
        {7, "dialog-information"},        // the Files page's last button, which does nothing
        {9, "edit-delete"},               // delete
        {12, "document-properties"},      // edit the job or site
        {14, "folder-open"},              // show the folder
        {16, "accessories-text-editor"},  // comment
        {17, "web-browser"},              // the web site, save sites
        {18, "help-browser"},             // help
        {19, "preferences-system"},       // preferences
        {21, "edit-select-all"},          // select all
        {22, "object-flip-vertical"},     // invert the selection: every row turned over
        {23, "folder"},                   // the Files page's tab
        {25, "system-shutdown"},          // shut down when done
        {26, "application-exit"},         // exit
        {27, "media-playback-start"},     // resume files
        {28, "media-playback-pause"},     // pause files
        {29, "view-grid-symbolic"},       // the Pieces page's tab: the map of pieces
        {30, "document-properties"},      // the Job Information page's tab
        {32, "network-workgroup"},        // the Peers page's tab
        {33, "view-refresh"},             // update the peers
        {41, "system-run"},               // launch the file or site
        {42, "view-refresh"},             // reset the connections
    };
    for (const auto& n : kThemeNames) list.SetIconName(n.index, n.name);
}

void DrawPieceImages(TImageList& list) {
    auto cell = [](TColor color) {
        return [color](TCanvas& c) {
            c.Brush.Color = color;
            c.Pen.Color = clGray;
            c.Rectangle(0, 0, 10, 11);
        };
    };
    // Missing, complete, active (the piece map); 3: a peer has it and the job does not (the
    // peer map).
    AddAll(list, 10, 11, {cell(clWhite), cell(clBlue), cell(clLime), cell(clYellow)});
}

void DrawProgramIcon(TIcon& icon) {
    TBitmap b = Blank(32, 32);
    TCanvas& c = b.Canvas();
    Globe(c, 32);
    Fill(c, clGreen, 12, 4, 20, 18);
    Poly(c, clGreen, clGreen, {{6, 16}, {26, 16}, {16, 28}});
    icon.Image = b;
    icon.TransparentColor = kMask;
    icon.Changed();
}
