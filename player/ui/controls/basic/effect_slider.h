// A horizontal slider: a two-part channel (filled left of the thumb, empty right of it) and a
// thumb; dragging or a press on the channel reports to a notify window with WM_HSCROLL.
#pragma once

#include "player/ui/controls/common_control.h"

class CEffectSlider : public CCommonControl {
  DECLARE_DYNAMIC(CEffectSlider)

 public:
  explicit CEffectSlider(CWnd* notifyWnd);

  void SetPos(int pos);
  int GetPos() const { return pos_; }
  void SetRange(int min, int max, BOOL redraw);
  int GetRangeMax() const { return maxPos_; }
  RECT GetThumbRect() const { return thumbRect_; }
  RECT GetChannelRect() const { return channelRect_; }
  bool Dragging() const { return m_hWnd != nullptr && ::GetCapture() == m_hWnd; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  virtual void DrawBehind(CDC*, const RECT*, CDC*) {}
  void OnDesignSizeChanged() override;
  void OnStateBitmapChanged(int index, CBitmap* bitmap) override;
  void Draw(CDC* dc, const RECT* rect, CDC* bitmapDc) override;

  virtual void PlaceThumb();
  void PlaceThumbCentre(int centre);
  void Track(POINT design);
  void Notify(WORD code, WORD pos);

  POINT lastMouse_{0, 0};
  int pos_ = 0;
  int minPos_ = 0;
  int maxPos_ = 100;
  RECT channelRect_{};
  RECT thumbRect_{};
  CWnd* notifyWnd_;
};
