#include "player/shell/video/video_overlays.h"

#include "platform/gdi/gdi.h"
#include "platform/mfc/ui/cdc.h"
#include "platform/mfc/ui/gdi_object.h"

namespace {

SIZE SizeOf(CBitmap* bitmap) {
  BITMAP info{};
  if (bitmap == nullptr || bitmap->GetBitmap(&info) == 0) return {0, 0};
  return {info.bmWidth, info.bmHeight};
}

// Copies `bitmap` over `target` of `dc`, leaving out the pixels of `transparent`.
void CopyLeavingOut(HDC dc, CBitmap* bitmap, SIZE size, const RECT& target, COLORREF transparent) {
  if (bitmap == nullptr || size.cx <= 0 || size.cy <= 0) return;
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, static_cast<HBITMAP>(*bitmap));
  TransparentBlt(dc, target.left, target.top, target.right - target.left, target.bottom - target.top, mem, 0, 0,
                 size.cx, size.cy, transparent);
  SelectObject(mem, old);
  DeleteDC(mem);
}

}  // namespace

CMarkOsd::CMarkOsd(CWnd* owner, CBitmap* bitmap) : COsdInfo(owner), bitmap_(bitmap), size_(SizeOf(bitmap)) {}

CBitmap* CMarkOsd::SetBitmap(CBitmap* bitmap) {
  CBitmap* previous = bitmap_;
  bitmap_ = bitmap;
  size_ = SizeOf(bitmap);
  return previous;
}

void CMarkOsd::Draw(CDC* dc, const RECT& deviceRect) const {
  if (dc != nullptr) CopyLeavingOut(dc->GetSafeHdc(), bitmap_, size_, deviceRect, kTransparent);
}

CLogoOsd::CLogoOsd(CWnd* owner, CBitmap* bitmap, int showMode)
    : COsdInfo(owner), bitmap_(bitmap), showMode_(showMode), size_(SizeOf(bitmap)) {}

CLogoOsd::~CLogoOsd() {
  delete bitmap_;
  bitmap_ = nullptr;
}

void CLogoOsd::Draw(CDC* dc, const RECT& deviceRect) const {
  if (dc == nullptr || showMode_ != 0) return;
  CopyLeavingOut(dc->GetSafeHdc(), bitmap_, size_, deviceRect, 0);
}

HBITMAP CLogoOsd::MakeRendererBitmap() const {
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP picture = CreateDIBSection(mem, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (picture != nullptr) {
    HGDIOBJ old = SelectObject(mem, picture);
    HBRUSH key = CreateSolidBrush(RGB(16, 16, 16));
    RECT all{0, 0, width, height};
    FillRect(mem, &all, key);
    DeleteObject(key);
    CopyLeavingOut(mem, bitmap_, size_, all, 0);
    SelectObject(mem, old);
  }
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return picture;
}
