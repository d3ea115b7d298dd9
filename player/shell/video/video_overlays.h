// The video window's image overlays: the mark (a small picture in the top-left corner that can
// blink; magenta is transparent, the bitmap stays the caller's) and the logo (near the top-left,
// black transparent, the bitmap owned). Each shows in an OSD window, or the logo on the renderer.
#pragma once

#include "interfaces/osd_item_record.h"
#include "player/ui/pages/osd/osd_items.h"

class CBitmap;

class CMarkOsd : public COsdInfo {
 public:
  static constexpr COLORREF kTransparent = 0xFF00FF;  // magenta
  CMarkOsd(CWnd* owner, CBitmap* bitmap);
  const char* ClassName() const override { return "CMarkOsd"; }
  // Takes the new bitmap and answers the one before (the caller's to delete).
  CBitmap* SetBitmap(CBitmap* bitmap);
  CBitmap* GetBitmap() const { return bitmap_; }
  SIZE BitmapSize() const { return size_; }
  void DrawGdi(HDC dc, bool renderer) override;
  // Layered, the mark shows at 80 % opacity.
  BYTE LayeredAlpha(COLORREF colour, BYTE alpha) const override;
  int RendererRing() const override { return 0; }  // a picture of its own

 private:
  CBitmap* bitmap_;
  SIZE size_{};
};

class CLogoOsd : public COsdInfo {
 public:
  // `showMode`: the road, 0 window, 1 renderer, 2 layered.
  CLogoOsd(CWnd* owner, CBitmap* bitmap, int showMode);
  ~CLogoOsd() override;
  const char* ClassName() const override { return "CLogoOsd"; }
  int GetShowMode() const { return showMode_; }
  SIZE BitmapSize() const { return size_; }
  // Draws nothing in a window unless the window road holds it; the renderer's picture always.
  void DrawGdi(HDC dc, bool renderer) override;
  // Layered, the logo shows at 80 % opacity and its dark parts (up to RGB(90, 90, 90)) not at all.
  BYTE LayeredAlpha(COLORREF colour, BYTE alpha) const override;
  int RendererRing() const override { return 0; }  // a picture of its own
  static constexpr BYTE kDarkest = 90;

 private:
  CBitmap* bitmap_;
  int showMode_;
  SIZE size_{};
};
