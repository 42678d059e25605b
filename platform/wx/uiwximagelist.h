// The layer's image lists as wx image lists, for the peers that show images (tree, combo).
#pragma once
#include <wx/imaglist.h>

#include "platform/ui/uigraphics.h"

// A new wx image list with every image of `images`, BkColor pixels transparent.
wxImageList* ToWxImageList(const TImageList& images);
// One image of the list as a wx bitmap (BkColor transparent); an invalid bitmap for an index
// outside the list.
wxBitmap ToWxBitmap(const TImageList& images, int index);
