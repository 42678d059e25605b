// The layer's image lists for the wx peers that show images (tree, list, combo, tool bar,
// menu), with the icon theme's icons where a list names them.
#pragma once
#include <wx/artprov.h>
#include <wx/bmpbndl.h>
#include <wx/imaglist.h>
#include <wx/window.h>

#include "platform/ui/uigraphics.h"

// The icon theme's icon named for image `index` of `images`, at the list's size, as `client`
// (tool bar or menu) wants it; an empty bundle where the list names none or the theme has none.
wxBitmapBundle ThemeBundle(const TImageList& images, int index,
                           const wxArtClient& client = wxART_TOOLBAR);
// Every image of `images` as a bundle, index for index, for the controls that draw a list's
// images at their window's scale (tree, list and combo): the icon theme's icon named for it
// where the theme has one at the list's size, so a doubled desktop shows the theme's larger
// icon; else the list's own image (BkColor pixels transparent), its pixels doubled there.
wxVector<wxBitmapBundle> ToWxBundles(const TImageList& images);
// One image of the list as a wx bitmap (BkColor transparent); an invalid bitmap for an index
// outside the list.
wxBitmap ToWxBitmap(const TImageList& images, int index);
// The image at `index` as `window` shows it: the icon theme's icon named for it, made for
// the window's scale (so a doubled desktop draws the theme's larger icon, not a stretched
// one), else the list's own image; an invalid bitmap for an index outside the list.
wxBitmap ThemeOrListBitmap(const TImageList& images, int index, wxWindow* window);
// The icon theme the layer's image lists draw from on a canvas (TImageList::Draw), installed
// with the other services and removed with them.
void InstallWxIconTheme();
void RemoveWxIconTheme();
// A window paints its model on `surface` between these two, and copies it to `dc` at `at`.
// Where its pixels are finer than the canvas's (`scale` above 1), each theme icon that reached
// `surface` meanwhile, and that nothing was drawn over since, is then drawn again on `dc` from
// the theme's own icon at the scale, at the same logical place and size; at scale 1 both do
// nothing.
void BeginSharpIcons(const TBitmap* surface, double scale);
void EndSharpIcons(wxDC& dc, const TBitmap& surface, const wxPoint& at = wxPoint(0, 0));
