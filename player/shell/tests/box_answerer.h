// Answers the main window's message boxes from a window timer, as a person pressing a button
// would: the box runs its own modal loop, so the answer has to come from a message inside it.
#pragma once

#include <string>
#include <vector>

#include "player/shell/main_frame.h"
#include "player/ui/controls/boxes/message_box.h"

class BoxAnswerer {
 public:
  // The box's button notification: the window ends its modal loop with the notified code.
  static constexpr WPARAM kBoxButton = 3024;
  // A reply that closes the window from outside (the screen's close button) instead.
  static constexpr int kCloseWindow = -1;
  enum Mode { kFirstBox, kEveryBox };

  // Answers the first box that opens with `reply` and stops, or every box while it lives.
  BoxAnswerer(CMainFrame* frame, int reply, Mode mode = kFirstBox)
      : frame_(frame), window_(frame->m_hWnd), reply_(reply), mode_(mode) {
    current_ = this;
    ::SetTimer(window_, kTimer, 10, &BoxAnswerer::OnTimer);
  }
  ~BoxAnswerer() {
    Stop();
    current_ = nullptr;
  }
  BoxAnswerer(const BoxAnswerer&) = delete;
  BoxAnswerer& operator=(const BoxAnswerer&) = delete;

  void Stop() {
    if (::IsWindow(window_)) ::KillTimer(window_, kTimer);
  }
  // The boxes answered, each counted once.
  int Asked() const { return static_cast<int>(texts_.size()); }
  // Each box's text, in the order they opened.
  const std::vector<std::string>& Texts() const { return texts_; }
  // The lines the last box showed.
  const std::vector<std::u16string>& Lines() const { return lines_; }

 private:
  static constexpr UINT_PTR kTimer = 4710;

  static void OnTimer(HWND window, UINT, UINT_PTR id, DWORD) {
    BoxAnswerer* self = current_;
    if (self == nullptr) return;
    CMessageBox* box = self->frame_->GetOpenMessageBox();
    if (box == nullptr) return;
    if (box->m_hWnd != self->seen_) {
      self->seen_ = box->m_hWnd;
      self->texts_.push_back(box->GetText().ToUtf8());
      self->lines_ = box->Lines();
    }
    if (self->mode_ == kFirstBox) ::KillTimer(window, id);
    if (self->reply_ == kCloseWindow) {
      ::PostMessageW(window, WM_CLOSE, 0, 0);
    } else {
      ::PostMessageW(window, WM_CONTROL_NOTIFY, kBoxButton, self->reply_);
    }
  }

  static inline BoxAnswerer* current_ = nullptr;
  CMainFrame* frame_;
  HWND window_;  // kept: a close from outside leaves the frame without one
  int reply_;
  Mode mode_;
  HWND seen_ = nullptr;
  std::vector<std::string> texts_;
  std::vector<std::u16string> lines_;
};
