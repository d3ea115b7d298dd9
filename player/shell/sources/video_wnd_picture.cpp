// The picture's place inside the video rectangle by the aspect mode, and the DVD interfaces the
// window keeps while a disc plays.
#include "player/shell/video_wnd.h"
#include "player/ui/pages/osd/dvd_navigator.h"

RECT CVideoWnd::AspectRect(int width, int height, int mode) {
  RECT rect{0, 0, width, height};
  int num = 0, den = 0;
  if (mode == 1) {
    num = 4;
    den = 3;
  } else if (mode == 2) {
    num = 16;
    den = 9;
  } else {
    return rect;
  }
  if (height * num / den < width) {
    const int w = height * num / den;
    rect.left = (width - w) / 2;
    rect.right = rect.left + w;
  } else {
    const int h = width * den / num;
    rect.top = (height - h) / 2;
    rect.bottom = rect.top + h;
  }
  return rect;
}

void CVideoWnd::ReleaseDvd() {
  // The window holds one reference to each of the navigator's interfaces while a DVD plays.
  if (dvdControl != nullptr) dvdControl->Release();
  if (dvdInfo != nullptr) dvdInfo->Release();
  dvdControl = nullptr;
  dvdInfo = nullptr;
}
