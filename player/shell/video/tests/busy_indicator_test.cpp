// The busy indicator with its real thread: counted shows share one window, a hide waits for the
// window to go, so show-hide-show never has two threads, and the window sits in the middle.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/user/message.h"
#include "player/shell/video/busy_indicator.h"
#include "player/shell/video/tests/video_test_support.h"

namespace busy_indicator_test {

namespace {

class BusyIndicatorTest : public ::testing::Test {
 protected:
  BusyIndicatorTest() {
    video_test::RegisterMainClass();
    main_.CreateEx(0, u"VideoTestMain", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1280, 1024), nullptr, 0);
  }
  // 128 x 128 images; ids asked are recorded.
  BusyIndicator::ImageLoader Loader() {
    return [this](int id) {
      asked_.push_back(id);
      return video_test::Solid(128, 128, RGB(0, 0, 255));
    };
  }
  CWnd main_;
  std::vector<int> asked_;
};

TEST_F(BusyIndicatorTest, NestedScopesShareOneWindowInTheMiddle) {
  BusyIndicator busy(&main_, Loader());
  RECT rect{};
  EXPECT_FALSE(busy.GetWindowRect(&rect));
  {
    LoadingScope outer(&busy);
    ASSERT_TRUE(busy.GetWindowRect(&rect));
    EXPECT_EQ(video_test::Rect(rect), "576 448 704 576");
    {
      LoadingScope inner(&busy);
      EXPECT_EQ(busy.ShowCount(), 2);
      RECT again{};
      ASSERT_TRUE(busy.GetWindowRect(&again));
    }
    EXPECT_TRUE(busy.GetWindowRect(&rect)) << "up until the outer scope ends";
  }
  EXPECT_FALSE(busy.GetWindowRect(&rect));
  EXPECT_EQ(busy.ThreadsStarted(), 1);
  EXPECT_EQ(busy.ThreadsAlive(), 0);
  EXPECT_EQ(asked_, (std::vector<int>{2358, 2359, 2360, 2361}));
  // The window was a disabled child of the main window with id 3030, and is gone now.
  EXPECT_EQ(GetDlgItem(main_.GetSafeHwnd(), BusyIndicator::kControlId), nullptr);
}

TEST_F(BusyIndicatorTest, ShowHideShowKeepsOneThread) {
  BusyIndicator busy(&main_, Loader());
  for (int round = 0; round < 5; ++round) {
    busy.Show(true);
    HWND window = GetDlgItem(main_.GetSafeHwnd(), BusyIndicator::kControlId);
    ASSERT_NE(window, nullptr) << round;
    EXPECT_FALSE(IsWindowEnabled(window)) << "takes no input";
    busy.Show(false);
  }
  busy.Show(true);
  EXPECT_EQ(busy.MostThreadsAlive(), 1);
  EXPECT_EQ(busy.ThreadsStarted(), 6);
  busy.Show(false);
  EXPECT_EQ(busy.ThreadsAlive(), 0);
}

TEST_F(BusyIndicatorTest, PrivateMessagesWaitUntilTheOperationEnds) {
  BusyIndicator busy(&main_, Loader());
  PostMessageW(main_.GetSafeHwnd(), WM_USER + 7, 1, 2);
  busy.Show(true);
  busy.Show(false);
  MSG msg{};
  EXPECT_TRUE(PeekMessageW(&msg, main_.GetSafeHwnd(), WM_USER + 7, WM_USER + 7, PM_REMOVE));
}

// A main window noting the keys and commands dispatched to it, and what another thread sent it.
class NotingMain : public CWnd {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COMMAND || (message >= WM_KEYFIRST && message <= WM_KEYLAST)) {
      std::lock_guard<std::mutex> hold(lock);
      seen.emplace_back(message, wParam);
    }
    if (InSendMessage()) {
      std::lock_guard<std::mutex> hold(lock);
      sentAcross.push_back(message);
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
  size_t Seen() {
    std::lock_guard<std::mutex> hold(lock);
    return seen.size();
  }
  std::mutex lock;
  std::vector<std::pair<UINT, WPARAM>> seen;
  std::vector<UINT> sentAcross;
};

// The indicator's thread sends nothing to the window whose thread waits for it: that thread
// answers a send only at its next look at the queue, and each show and hide waited that long (a
// tenth of a second on every channel change and every step of a multi-view card's start).
TEST_F(BusyIndicatorTest, ItsWindowComesAndGoesWithoutAskingTheWaitingWindow) {
  video_test::RegisterMainClass();
  NotingMain main;
  main.CreateEx(0, u"VideoTestMain", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0);
  BusyIndicator busy(&main, Loader());
  for (int round = 0; round < 2; ++round) {
    busy.Show(true);
    ASSERT_NE(GetDlgItem(main.GetSafeHwnd(), BusyIndicator::kControlId), nullptr);
    busy.Show(false);
  }
  EXPECT_EQ(GetDlgItem(main.GetSafeHwnd(), BusyIndicator::kControlId), nullptr);
  std::lock_guard<std::mutex> hold(main.lock);
  EXPECT_EQ(main.sentAcross, std::vector<UINT>{});
}

// Keys waiting for the main window are left, in their order, for its own loop to translate
// (dispatched by the wait they skipped the accelerators and were lost); the system messages among
// them are taken in their turn, and the quit stays too.
TEST_F(BusyIndicatorTest, KeysAndTheQuitWaitForTheLoopWhileTheMessagesAmongThemAreTaken) {
  video_test::RegisterMainClass();
  NotingMain main;
  main.CreateEx(0, u"VideoTestMain", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0);
  const HWND window = main.GetSafeHwnd();
  PostMessageW(window, WM_KEYDOWN, VK_F10, 1);
  PostMessageW(window, WM_COMMAND, 1, 0);
  PostMessageW(window, WM_CHAR, 'a', 1);
  PostMessageW(window, WM_KEYUP, VK_F10, 1);
  PostMessageW(window, WM_COMMAND, 2, 0);
  PostQuitMessage(3);
  // The indicator is ready once the wait has dispatched two messages (bounded: a fault cannot hang).
  BusyIndicator busy(&main, [&main](int id) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (id == 2358 && main.Seen() < 2 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return video_test::Solid(8, 8, RGB(0, 0, 255));
  });
  busy.Show(true);
  busy.Show(false);
  {
    std::lock_guard<std::mutex> hold(main.lock);
    EXPECT_EQ(main.seen, (std::vector<std::pair<UINT, WPARAM>>{{WM_COMMAND, 1}, {WM_COMMAND, 2}}));
  }
  std::vector<std::pair<UINT, WPARAM>> left;
  MSG msg{};
  // The window's own (earlier tests leave input for theirs), then the quit.
  while (PeekMessageW(&msg, window, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_PAINT) {
      ValidateRect(msg.hwnd, nullptr);
      continue;
    }
    left.emplace_back(msg.message, msg.wParam);
    if (msg.message == WM_QUIT) break;
  }
  EXPECT_EQ(left, (std::vector<std::pair<UINT, WPARAM>>{
                      {WM_KEYDOWN, VK_F10}, {WM_CHAR, 'a'}, {WM_KEYUP, VK_F10}, {WM_QUIT, 3}}));
}

TEST_F(BusyIndicatorTest, AHideWithoutAShowOnlyLowersTheCount) {
  BusyIndicator busy(&main_, Loader());
  busy.Show(false);
  busy.Show(true);  // back to 0: nothing shows
  RECT rect{};
  EXPECT_FALSE(busy.GetWindowRect(&rect));
  EXPECT_EQ(busy.ThreadsStarted(), 0);
  busy.Show(true);
  EXPECT_TRUE(busy.GetWindowRect(&rect));
  busy.Show(false);
}

}  // namespace

}  // namespace busy_indicator_test
