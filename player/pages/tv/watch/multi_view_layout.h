// The geometry of the live page's multi-view: where every video window goes in the 1280 x 1024
// design space (one full-page window under floating thumbnails, or an equal grid), how
// overlapping thumbnails are moved apart, and how arrow keys move, resize and step between
// windows. Pure functions over the rectangle list (index = video window index), so the page and
// the tests share them.
#pragma once

#include <vector>

#include "platform/win32/types.h"

namespace tvwatch {

inline constexpr RECT kFullPage{0, 0, 1280, 1024};

bool SameRect(const RECT& a, const RECT& b);
bool IsFullPage(const RECT& r);
// Right not beyond left or bottom not below top.
bool IsEmptyOrInverted(const RECT& r);

struct GridSize {
  int columns = 2;
  int rows = 1;
};
// 2x1, 2x2, 3x2, 3x3, 4x3 ... until the cells hold `cells`.
GridSize GridFor(int cells);

// Every rectangle a grid cell, row by row.
void LayoutGrid(std::vector<RECT>& rects);
// The preview's main window in the first cell, the last `subCount` rectangles in the next ones.
void Layout1TMPGrid(std::vector<RECT>& rects, int mainIndex, int subCount);
// The current window on the full page; full-page or empty rectangles get thumbnail slots from the
// bottom-right corner upwards, then column by column to the left; then ResolveOverlaps. Every
// thumbnail ends on the page: one that lies partly or wholly off it (a stored position, or a
// candidate the separation left of the page) moves onto it with its size.
void LayoutPip(std::vector<RECT>& rects, int current);
void Layout1TMPPip(std::vector<RECT>& rects, int mainIndex, int subCount);
// Moves a thumbnail that covers another one to the first candidate slot inside no other
// thumbnail. Every thumbnail is examined until it covers none or the candidates are used up.
void ResolveOverlaps(std::vector<RECT>& rects);

// Key mode 1: 10 design units in the key's direction, size kept, clamped to the page.
RECT MoveRectByKey(const RECT& r, UINT key);
// Key mode 2: the width grows (Right, Down) or shrinks (Left, Up) by 10, at least 10 and not past
// the right edge; the height keeps the aspect; left and top stay. An empty rectangle is left as
// it is (the aspect cannot be kept without a width).
RECT ResizeRectByKey(const RECT& r, UINT key);

// One video window as the key navigation sees it.
struct NavWindow {
  RECT rect{};
  int state = 1;  // 1 blank: never a target
  bool exists = true;
};
// Steps through the windows' left edges (Left, Right) or tops (Up, Down); in the grid the target
// must share the current window's row or column. -1 when no window is reached.
int NavigateByPosition(const std::vector<NavWindow>& windows, int current, UINT key, bool grid);
// The page's nearest-window rule, used when stepping reached nothing; -1 for none.
int NearestWindow(const std::vector<NavWindow>& windows, int current, UINT key);

// The row of numbered window buttons on the TV menu: the first button's rectangle for `count`
// buttons of width `w` and height `h`, right-aligned at x 1165, its bottom at
// videoTop + videoBottom - buttonRow; the others follow 10 units apart.
RECT FirstWindowButtonRect(int count, int w, int h, int videoTop, int videoBottom, int buttonRow);
// Same for the multi-channel preview, whose row leaves room for one more button.
RECT FirstPreviewButtonRect(int subCount, int w, int h, int videoTop, int videoBottom, int buttonRow);
RECT NextButtonRect(const RECT& r, int w);

}  // namespace tvwatch
