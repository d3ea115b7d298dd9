// The "Loading" picture in the middle of the main window while the user-interface thread is
// blocked in a long device operation. Its window belongs to a thread of its own, which pumps it;
// shows are counted, so nested users share one window, up from the first show to the last hide.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/user/user_types.h"

class CWnd;
class CLoadingWnd;

class BusyIndicator {
 public:
  // Loads an image (2358 to 2361, with alpha) as a new bitmap; null when it does not load.
  using ImageLoader = std::function<HBITMAP(int imageId)>;
  static constexpr UINT kControlId = 3030;

  BusyIndicator(CWnd* mainWnd, ImageLoader loader);
  // Takes the window down whatever the count says.
  ~BusyIndicator();
  BusyIndicator(const BusyIndicator&) = delete;
  BusyIndicator& operator=(const BusyIndicator&) = delete;

  void Show(bool show);
  int ShowCount() const { return count_; }
  // The indicator's window rectangle in the main window's client area; false while none is up.
  bool GetWindowRect(RECT* rect);
  // Loading threads alive now, and the most that were ever alive at once.
  int ThreadsAlive() const { return alive_; }
  int MostThreadsAlive() const { return mostAlive_; }
  int ThreadsStarted() const { return started_; }

 private:
  void Run();
  // Waits for the ready flag, dispatching the main window's own system messages meanwhile; keys
  // stay queued for the window's loop, to be translated as ever once the operation is over.
  void WaitReady();
  void SetReady();

  CWnd* main_;
  ImageLoader loader_;
  std::atomic<int> count_{0};
  std::mutex windowLock_;
  CLoadingWnd* window_ = nullptr;
  std::mutex readyLock_;
  std::condition_variable readyChanged_;
  bool ready_ = false;
  std::thread thread_;
  std::atomic<int> alive_{0};
  std::atomic<int> mostAlive_{0};
  std::atomic<int> started_{0};
};

// Shows the indicator for the life of a block.
class LoadingScope {
 public:
  explicit LoadingScope(BusyIndicator* indicator) : indicator_(indicator) {
    if (indicator_ != nullptr) indicator_->Show(true);
  }
  ~LoadingScope() {
    if (indicator_ != nullptr) indicator_->Show(false);
  }
  LoadingScope(const LoadingScope&) = delete;
  LoadingScope& operator=(const LoadingScope&) = delete;

 private:
  BusyIndicator* indicator_;
};
