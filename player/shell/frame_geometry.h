// The main window's geometry as plain arithmetic: the first rectangle from the screen and the
// saved placement, the page design size by aspect, the minimum width and the sizing drag.
#pragma once

#include "platform/win32/types.h"

struct DesignSize {
  int width;
  int height;
  int aspectIndex;  // 0 5:4, 1 4:3, 2 16:9, 3 16:10
};

// cx / cy as a float; 1.77 or more counts as 16:9 exactly.
float ScreenAspect(int cx, int cy);
DesignSize DesignSizeByAspect(float aspect);
// `rect` moved and, when larger, shrunk with its shape kept so that it lies whole on a cx x cy
// screen (as it is when the screen size is unknown).
RECT FitOnScreen(const RECT& rect, int cx, int cy);
// Where the window goes when the screen changes from oldCx x oldCy to cx x cy: the whole new
// screen when it covered the old one (or is as wide as the new one); else its width kept, its
// height from the new screen's shape, moved and shrunk so that it lies whole on the new screen.
// An old size of 0 counts as unknown. With a work area (`workArea`, as for InitialFrameRect) the
// old size is the old work area's, and the window takes or is kept in the new work area instead.
RECT DisplayChangeRect(const RECT& window, int oldCx, int oldCy, int cx, int cy, const RECT* workArea = nullptr);
// The rectangle the main window is created on a cx x cy screen with: the whole work area
// (`workArea`, the part of the screen a window is seen whole in; null or empty for the whole
// screen) on a first start, when the saved normal rectangle is as wide as the work area, or when
// it was as wide as the area it was saved on (`savedScreen`, null or 0 x 0 when not known), a
// smaller one included; else that rectangle, at least 400 wide, its height from the screen's
// aspect, fitted in the work area.
RECT InitialFrameRect(int cx, int cy, const RECT* saved, const SIZE* savedScreen = nullptr,
                      const RECT* workArea = nullptr);
// (int)(cx * 0.35).
int MinimumFrameWidth(int cx);
// The rectangle of a sizing drag by the edge `side` (WMSZ_*): the width kept at the minimum or
// more, the height following the screen's shape; a top or bottom drag keeps the height.
RECT SizingRect(UINT side, const RECT& proposed, int cx, int cy, int minimumWidth, int currentHeight);
// Where the window goes when it is narrower than the function bar's style width `styleWidth`
// asks (styleWidth + styleWidth / 15, centred, its height from the screen's shape). The width
// never exceeds the screen's, so a style wider than the screen keeps the window (and its title
// bar) on it, the height too. False when the window is wide enough already or the screen size is unknown.
// With a work area (`workArea`, as for InitialFrameRect) it is centred and kept in that instead.
bool ToolBarMinimumRect(int styleWidth, int windowWidth, int cx, int cy, RECT* rect, const RECT* workArea = nullptr);
