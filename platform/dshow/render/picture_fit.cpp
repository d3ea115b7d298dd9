#include "platform/dshow/render/picture_fit.h"

RECT FitPictureRect(const RECT& area, LONG aspectX, LONG aspectY) {
  const long long width = area.right - area.left, height = area.bottom - area.top;
  if (aspectX <= 0 || aspectY <= 0 || width <= 0 || height <= 0) return area;
  long long fitW = width, fitH = width * aspectY / aspectX;
  if (fitH > height) {
    fitH = height;
    fitW = height * aspectX / aspectY;
  }
  RECT out;
  out.left = area.left + static_cast<LONG>((width - fitW) / 2);
  out.top = area.top + static_cast<LONG>((height - fitH) / 2);
  out.right = out.left + static_cast<LONG>(fitW);
  out.bottom = out.top + static_cast<LONG>(fitH);
  return out;
}
