#include "player/shell/frame_geometry.h"

#include <algorithm>
#include <cstdint>

#include "platform/user/user_types.h"

float ScreenAspect(int cx, int cy) {
  float aspect = cy > 0 ? static_cast<float>(cx) / static_cast<float>(cy) : 16.0f / 9.0f;
  if (aspect >= 1.77f) aspect = 16.0f / 9.0f;
  return aspect;
}

DesignSize DesignSizeByAspect(float aspect) {
  if (aspect < 1.29f) return {1280, 1024, 0};
  if (aspect < 1.55f) return {1280, 960, 1};
  if (aspect < 1.685f) return {1280, 800, 3};
  return {1366, 768, 2};
}

RECT FitOnScreen(const RECT& rect, int cx, int cy) {
  if (cx <= 0 || cy <= 0) return rect;
  int width = std::max<int>(1, rect.right - rect.left), height = std::max<int>(1, rect.bottom - rect.top);
  // Shrunk with its shape kept: a placement saved on a larger screen opens whole on this one.
  if (width > cx) {
    height = std::max(1, static_cast<int>(static_cast<int64_t>(height) * cx / width));
    width = cx;
  }
  if (height > cy) {
    width = std::max(1, static_cast<int>(static_cast<int64_t>(width) * cy / height));
    height = cy;
  }
  const int left = std::clamp<int>(rect.left, 0, cx - width);
  const int top = std::clamp<int>(rect.top, 0, cy - height);
  return RECT{left, top, left + width, top + height};
}

namespace {
// The work area, or the whole screen when there is none.
RECT WorkAreaOr(const RECT* workArea, int cx, int cy) {
  if (workArea != nullptr && workArea->right > workArea->left && workArea->bottom > workArea->top) return *workArea;
  return RECT{0, 0, cx, cy};
}

// `rect` fitted in `area` as FitOnScreen fits it on a screen at the origin.
RECT FitInArea(const RECT& rect, const RECT& area) {
  const RECT fitted = FitOnScreen(RECT{rect.left - area.left, rect.top - area.top, rect.right - area.left, rect.bottom - area.top},
                                  area.right - area.left, area.bottom - area.top);
  return RECT{fitted.left + area.left, fitted.top + area.top, fitted.right + area.left, fitted.bottom + area.top};
}
}  // namespace

RECT DisplayChangeRect(const RECT& window, int oldCx, int oldCy, int cx, int cy, const RECT* workArea) {
  if (cx <= 0 || cy <= 0) return window;
  // A window manager's panels and title bar take the rest: a window filling the new screen would
  // lose its foot below the display's edge.
  const RECT area = WorkAreaOr(workArea, cx, cy);
  const int width = std::max<int>(1, window.right - window.left), height = window.bottom - window.top;
  const bool wholeOld = oldCx > 0 && oldCy > 0 && width >= oldCx && height >= oldCy;
  if (wholeOld || width >= area.right - area.left) return area;
  RECT rect = window;
  rect.right = rect.left + width;
  rect.bottom = rect.top + static_cast<int>(static_cast<int64_t>(width) * cy / cx);
  return FitInArea(rect, area);
}

RECT InitialFrameRect(int cx, int cy, const RECT* saved, const SIZE* savedScreen, const RECT* workArea) {
  // A window manager's title bar and panels leave a work area smaller than the screen: a window
  // sized to the screen would lose its foot below the display's edge.
  const RECT area = WorkAreaOr(workArea, cx, cy);
  const int areaWidth = area.right - area.left;
  // A first start on a known screen takes the whole work area: the player is watched from across
  // the room, and a window smaller than it only leaves black around the pages.
  // So does a saved window as wide as the area or wider (the whole area last time, or one from
  // a larger screen), whatever the screen's shape: 21:9 stays whole, not cut to 16:9; and one
  // that was the whole of a smaller area, which would otherwise open at that area's size.
  const bool wholeSavedScreen = saved != nullptr && savedScreen != nullptr && savedScreen->cx > 0 &&
                                savedScreen->cy > 0 && saved->right - saved->left >= savedScreen->cx;
  if (cx > 0 && cy > 0 && (saved == nullptr || saved->right - saved->left >= areaWidth || wholeSavedScreen))
    return area;
  const float aspect = ScreenAspect(cx, cy);
  RECT rect{0, 0, cx / 2, cy / 2};
  if (saved != nullptr) {
    rect = *saved;
  } else {
    rect.left = cx / 4;
    rect.top = cy / 4;
    rect.right = cx / 2 + cx / 4;
  }
  if (rect.right - rect.left < 400) rect.right = rect.left + 400;
  // The single-precision aspect, divided at double precision: 960 / (16/9 as a float) is
  // 539.99999..., cut to 539.
  rect.bottom = rect.top + static_cast<int>(static_cast<double>(rect.right - rect.left) / static_cast<double>(aspect)) + 1;
  return FitInArea(rect, area);
}

bool ToolBarMinimumRect(int styleWidth, int windowWidth, int cx, int cy, RECT* rect, const RECT* workArea) {
  if (cx <= 0 || cy <= 0) return false;
  const RECT area = WorkAreaOr(workArea, cx, cy);
  const int areaWidth = area.right - area.left, areaHeight = area.bottom - area.top;
  const int minimum = std::min(styleWidth + styleWidth / 15, areaWidth);
  if (windowWidth >= minimum) return false;
  const float a = static_cast<float>(cx) / static_cast<float>(cy);
  const int left = (areaWidth - minimum) / 2;
  const int top = static_cast<int>(static_cast<float>(left) / a) + (left != 0 ? 1 : 0);
  // The height's rounding (+ 1) is cut at the area's bottom edge.
  const int bottom = std::min(top + static_cast<int>(static_cast<float>(minimum) / a) + 1, areaHeight);
  *rect = {area.left + left, area.top + std::min(top, bottom - 1), area.left + left + minimum, area.top + bottom};
  return true;
}

int MinimumFrameWidth(int cx) { return static_cast<int>(cx * 0.35); }

RECT SizingRect(UINT side, const RECT& proposed, int cx, int cy, int minimumWidth, int currentHeight) {
  RECT rect = proposed;
  int w = cx;
  if (cy > 0 && static_cast<float>(cx) / static_cast<float>(cy) > 1.77f) w = cy * 16 / 9;
  if (w <= 0) return rect;
  int width = rect.right - rect.left;
  switch (side) {
    case WMSZ_LEFT:
    case WMSZ_BOTTOMLEFT:
    case WMSZ_TOPLEFT:
      if (width < minimumWidth) {
        width = minimumWidth;
        rect.left = rect.right - minimumWidth;
      }
      if (side == WMSZ_TOPLEFT) rect.top = rect.bottom - width * cy / w;
      else rect.bottom = rect.top + width * cy / w;
      break;
    case WMSZ_RIGHT:
    case WMSZ_BOTTOMRIGHT:
    case WMSZ_TOPRIGHT:
      if (width < minimumWidth) {
        width = minimumWidth;
        rect.right = rect.left + minimumWidth;
      }
      if (side == WMSZ_TOPRIGHT) rect.top = rect.bottom - width * cy / w;
      else rect.bottom = rect.top + width * cy / w;
      break;
    case WMSZ_TOP:
      rect.top = rect.bottom - currentHeight;
      break;
    case WMSZ_BOTTOM:
      rect.bottom = rect.top + currentHeight;
      break;
    default:
      break;
  }
  return rect;
}
