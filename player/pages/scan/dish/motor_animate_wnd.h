// The turning dish: a small child of the main window that cycles the frames of its image folder
// every 50 ms while a positioner moves (mirrored for the other direction) and shows a still
// picture while it stands. Its owner says when to turn and which way.
#pragma once

#include <memory>
#include <vector>

#include "platform/mfc/ui/cwnd.h"

class CBitmap;

class CMotorAnimateWnd : public CWnd {
 public:
  static constexpr UINT_PTR kTimerId = 2;
  static constexpr UINT kPeriodMs = 50;

  explicit CMotorAnimateWnd(const CString& folder);
  ~CMotorAnimateWnd() override;

  // Frames "0.png", "1.png" ... up to the first missing one, then "ReceiverStop.png"; false only
  // when memory ran out (the frames are then dropped).
  bool LoadFrames();
  // The still picture's size; the frames are painted from that much of themselves.
  SIZE GetImageSize() const;
  // 0 5:4, 1 4:3, 2 16:9, 3 16:10; read when the window is created.
  void SetAspectIndex(int aspect) { aspect_ = aspect; }
  void SetMirrored(bool mirrored) { mirrored_ = mirrored; }
  void SetFrameRange(int first, int last);
  UINT_PTR StartAnimation();
  void StopAnimation();

  bool IsAnimating() const { return timer_ != 0; }
  int CurrentFrame() const { return current_; }
  int FirstFrame() const { return first_; }
  int LastFrame() const { return last_; }
  size_t FrameCount() const { return frames_.size(); }
  bool HasStopImage() const { return stop_ != nullptr; }
  float Scale() const { return scale_; }
  bool Mirrored() const { return mirrored_; }

 protected:
  int OnCreate(LPCREATESTRUCTW cs);
  void OnTimer(UINT_PTR id);
  void OnPaint();
  BOOL OnEraseBkgnd(CDC* dc);
  void OnDestroy();

 private:
  float scale_ = 1.0f;
  int aspect_ = 0;
  int first_ = 0;
  int last_ = 0;
  int current_ = 0;
  UINT_PTR timer_ = 0;
  bool mirrored_ = true;
  CString folder_;
  BITMAP stopInfo_{};
  std::vector<std::unique_ptr<CBitmap>> frames_;
  std::unique_ptr<CBitmap> stop_;

  DECLARE_MESSAGE_MAP()
};
