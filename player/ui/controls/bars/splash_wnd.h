// The start-up animation: a numbered series of PNG frames from the skin's start-up folder,
// shown centred on the screen in a popup that zooms open, runs through the frames once, fades
// out and ends. A click or a key release ends it at once.
#pragma once

#include <memory>
#include <vector>

#include "platform/mfc/cstring.h"
#include "platform/mfc/ui/cwnd.h"
#include "platform/mfc/ui/gdi_object.h"

class CSplashWnd : public CWnd {
 public:
  static constexpr UINT_PTR kFrameTimerId = 1;
  static constexpr UINT kFramePeriodMs = 10;
  static constexpr DWORD kZoomMs = 200;
  static constexpr DWORD kFadeMs = 500;
  // Frames are named 0001.png ... 9999.png; a frame larger than this either way ends the series.
  static constexpr int kMaxFrames = 9999;
  static constexpr int kMaxSide = 8192;

  CSplashWnd() = default;
  ~CSplashWnd() override;

  // Loads the frames, opens the window and runs a modal loop until the animation ends; returns
  // at once, opening nothing, when there is no first frame.
  void Show(const CString& folder, UINT id, CWnd* parent);
  // The frames of `folder` in order, up to the first missing, undecodable or oversized one.
  static std::vector<std::unique_ptr<CBitmap>> LoadFrames(const CString& folder);

  size_t FrameCount() const { return frames_.size(); }
  size_t Current() const { return current_; }
  SIZE FrameSize() const { return SIZE{frameInfo_.bmWidth, frameInfo_.bmHeight}; }
  bool Running() const { return timer_ != 0; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  int OnCreate(LPCREATESTRUCTW cs);
  void OnTimer(UINT_PTR id);
  void OnPaint();
  BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  void OnDestroy();
  void OnLButtonUp(UINT flags, CPoint point);

 private:
  void DrawFrame(HDC dc);
  void Stop();

  BITMAP frameInfo_{};
  UINT_PTR timer_ = 0;
  size_t current_ = 0;
  std::vector<std::unique_ptr<CBitmap>> frames_;

  DECLARE_MESSAGE_MAP()
};
