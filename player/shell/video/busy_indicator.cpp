#include "player/shell/video/busy_indicator.h"

#include <chrono>

#include "platform/gdi/gdi.h"
#include "platform/mfc/ui/cwnd.h"
#include "platform/user/message.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"
#include "player/ui/controls/bars/loading_wnd.h"

namespace {

constexpr const char16_t* kLoadingClass = u"CorvexaLoading";
constexpr UINT kCloseRequest = 2024;  // WM_CONTROL_NOTIFY (0, 0)

void RegisterLoadingClass() {
  WNDCLASSEXW existing{};
  if (GetClassInfoExW(nullptr, kLoadingClass, &existing)) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = kLoadingClass;
  RegisterClassExW(&wc);
}

bool IsKeyMessage(UINT message) { return message >= WM_KEYFIRST && message <= WM_KEYLAST; }

// The main window's (or a child's) next system message that is not a key, taken in its turn.
// Keys stay queued, in their order, for the window's own loop, which takes them through the
// accelerators once the operation is over: dispatched here they skip that translation and are
// lost, or run a command inside the operation. The quit stays for that loop too.
bool TakeSystemMessage(HWND main, MSG* msg) {
  MSG next{};
  if (!::PeekMessageW(&next, main, 0, WM_USER - 1, PM_NOREMOVE)) return false;
  // Behind a key: the first one past the keys' range, else the first before it.
  if (IsKeyMessage(next.message) && !::PeekMessageW(&next, main, WM_KEYLAST + 1, WM_USER - 1, PM_NOREMOVE) &&
      !::PeekMessageW(&next, main, WM_NULL, WM_KEYFIRST - 1, PM_NOREMOVE))
    return false;
  if (next.message == WM_QUIT) return false;
  // That one itself: nothing before it in the queue matches its own window and number (a range
  // of 0 to 0 would match everything).
  const UINT last = next.message == WM_NULL ? WM_KEYFIRST - 1 : next.message;
  if (::PeekMessageW(msg, next.hwnd, next.message, last, PM_REMOVE)) return true;
  // A hover is not queued: the look above used it up.
  *msg = next;
  return next.message == WM_MOUSEHOVER;
}

}  // namespace

BusyIndicator::BusyIndicator(CWnd* mainWnd, ImageLoader loader) : main_(mainWnd), loader_(std::move(loader)) {}

BusyIndicator::~BusyIndicator() {
  if (count_ > 0) {
    count_ = 1;
    Show(false);
  }
  if (thread_.joinable()) thread_.join();
}

void BusyIndicator::Show(bool show) {
  if (show) {
    if (++count_ != 1) return;
    {
      std::lock_guard<std::mutex> guard(windowLock_);
      if (window_ != nullptr) return;
    }
    // The thread before has set its last ready and is ending: nothing of it is left to wait for.
    if (thread_.joinable()) thread_.join();
    {
      std::lock_guard<std::mutex> guard(readyLock_);
      ready_ = false;
    }
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      return;  // no indicator; the count stays raised
    }
    WaitReady();
    return;
  }
  if (--count_ != 0) return;
  std::unique_lock<std::mutex> window(windowLock_);
  if (window_ != nullptr) {
    {
      std::lock_guard<std::mutex> guard(readyLock_);
      ready_ = false;
    }
    ::PostMessageW(window_->GetSafeHwnd(), kCloseRequest, 0, 0);
    window.unlock();
    WaitReady();
  } else {
    window.unlock();
  }
  if (main_ != nullptr && main_->GetSafeHwnd() != nullptr) {
    ::InvalidateRect(main_->GetSafeHwnd(), nullptr, FALSE);
    ::UpdateWindow(main_->GetSafeHwnd());
  }
}

bool BusyIndicator::GetWindowRect(RECT* rect) {
  std::lock_guard<std::mutex> guard(windowLock_);
  if (window_ == nullptr || window_->GetSafeHwnd() == nullptr) return false;
  ::GetWindowRect(window_->GetSafeHwnd(), rect);
  ::MapWindowPoints(nullptr, main_->GetSafeHwnd(), reinterpret_cast<POINT*>(rect), 2);
  return true;
}

void BusyIndicator::WaitReady() {
  HWND main = main_ != nullptr ? main_->GetSafeHwnd() : nullptr;
  std::unique_lock<std::mutex> guard(readyLock_);
  while (!readyChanged_.wait_for(guard, std::chrono::milliseconds(10), [this] { return ready_; })) {
    guard.unlock();
    // Only the main window's own system messages: private ones and keys wait until the operation ends.
    MSG msg{};
    if (main != nullptr && TakeSystemMessage(main, &msg)) ::DispatchMessageW(&msg);
    guard.lock();
  }
}

void BusyIndicator::SetReady() {
  {
    std::lock_guard<std::mutex> guard(readyLock_);
    ready_ = true;
  }
  readyChanged_.notify_all();
}

void BusyIndicator::Run() {
  const int now = ++alive_;
  ++started_;
  for (int most = mostAlive_; now > most && !mostAlive_.compare_exchange_weak(most, now);) {
  }
  CLoadingWnd* window = nullptr;
  try {
    window = new CLoadingWnd;
    SIZE last{0, 0};
    for (int i = 0; i < 4; ++i) {
      HBITMAP image = loader_ ? loader_(2358 + i) : nullptr;
      if (image == nullptr) continue;
      auto* bitmap = new CBitmap;
      bitmap->Attach(image);
      BITMAP info{};
      bitmap->GetBitmap(&info);
      last = {info.bmWidth, info.bmHeight};
      delete window->SetStateBitmap(i, bitmap);
    }
    window->SetDesignSize(last);
    RECT client{};
    ::GetClientRect(main_->GetSafeHwnd(), &client);
    const int width = client.right * last.cx / 1280;
    const int height = client.bottom * last.cy / 1024;
    const int left = (client.right - width) / 2;
    const int top = (client.bottom - height) / 2;
    RegisterLoadingClass();
    // No parent notification: it is a send to the main window's thread, which waits for this
    // window and would answer it only at its next look at the queue.
    if (!window->CreateEx(WS_EX_NOPARENTNOTIFY, kLoadingClass, u"Loading", WS_CHILD | WS_VISIBLE | WS_DISABLED,
                          RECT{left, top, left + width, top + height}, main_, kControlId)) {
      delete window;
      window = nullptr;
    }
  } catch (const std::bad_alloc&) {
    delete window;
    window = nullptr;
  }
  {
    std::lock_guard<std::mutex> guard(windowLock_);
    window_ = window;
  }
  SetReady();
  if (window != nullptr) {
    // The pump: this window's messages until the close request.
    MSG msg{};
    while (::GetMessageW(&msg, window->GetSafeHwnd(), 0, 0) > 0 && msg.message != kCloseRequest) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    std::lock_guard<std::mutex> guard(windowLock_);
    window->DestroyWindow();
    delete window;
    window_ = nullptr;
  }
  --alive_;
  SetReady();
}
