// The plain list whose rows slide and cross-fade into their new order after a sort; the CAM box
// and several list pages show it.
#pragma once

#include "player/ui/controls/lists/effect_list.h"

class CFadeList : public CEffectList {
  DECLARE_DYNAMIC(CFadeList)

 public:
  static constexpr UINT_PTR kAnimationTimer = 1;
  static constexpr UINT kAnimationPeriodMs = 30;

  CFadeList();
  ~CFadeList() override;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  bool Animating() const { return timer_ != 0; }
  int Offset() const { return offset_; }
  int Velocity() const { return velocity_; }

 protected:
  void OnAfterSort(int hint) override;
  void Draw(CDC* dc, const RECT* rect, CDC* bitmapDc) override;
  bool DrawsEveryPixel() const override;
  bool DrawPixels(uint32_t* client, int stride, const RECT& area) override;

 private:
  void Tick();
  void DropImages();
  // The new picture's alpha and the design row its top lands on, the old one's being offset_.
  struct FadeStep {
    int alpha;
    int newTop;
  };
  FadeStep Step() const;
  int DeviceRow(int design) const;  // a design row on the window

  int velocity_ = 0;
  int offset_ = 0;
  CBitmap* oldImage_ = nullptr;
  CBitmap* newImage_ = nullptr;
  // The two images stretched to the window's size once per sort (null when that failed).
  bool MakeShownImages(CDC* dc);
  CBitmap* oldShown_ = nullptr;
  CBitmap* newShown_ = nullptr;
  UINT_PTR timer_ = 0;
};
