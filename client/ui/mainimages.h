// The main window's image lists, drawn in code: the folder and state images of the category
// tree and the job list, the glyphs of the tool bars and menus, and the piece-map cells.
#pragma once
#include "platform/ui/uigraphics.h"

// 26 images of 16 x 16: categories, job states and the list's header images.
void DrawFolderImages(TImageList& list);
// 43 images of 16 x 16 for tool buttons, list rows and the log's kinds.
void DrawGlyphImages(TImageList& list);
// The piece map's cells: 3 images of 10 x 11 (missing, complete, in progress).
void DrawPieceImages(TImageList& list);
// The program's icon, 32 x 32: a globe with a green arrow down on it. The window list and the
// notification area show it.
void DrawProgramIcon(TIcon& icon);
