// Windows, classes and the message order of creation, sizing and destruction.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "platform/user/input.h"
#include "platform/user/message.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"
#include "platform/win32/clock.h"
#include "platform/win32/sync.h"
#include <thread>

namespace {

// Checks window classes, creation and destruction, the window tree and its z-order, coordinates,
// painting and mouse tracking against exact expected results. Windows of the fixture's class log
// the messages they receive in g_log, and tests compare that log per window or as a whole. The
// class is registered before a fixture test and unregistered after it, which succeeds only when
// none of its windows remain. Mouse tracking uses its own class, its own log and a virtual clock.
std::vector<std::pair<HWND, UINT>> g_log;

// Logs before forwarding, so messages that DefWindowProcW sends in turn appear after the one that
// caused them.
LRESULT CALLBACK_Log(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  g_log.emplace_back(hwnd, message);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = CALLBACK_Log;
    // Room for two 8-byte values, at offsets 0 and 8.
    wc.cbWndExtra = 16;
    wc.lpszClassName = u"LogWindow";
    wc.style = CS_DBLCLKS;
    atom_ = RegisterClassExW(&wc);
    ASSERT_NE(atom_, 0);
  }
  void TearDown() override {
    // Destroying a parent takes its children along, and tests destroy windows themselves, so a
    // recorded handle may already be dead.
    for (HWND h : made_) {
      if (IsWindow(h)) DestroyWindow(h);
    }
    // Fails if a test leaves a window of the class alive, including one that was not recorded in
    // made_.
    EXPECT_TRUE(UnregisterClassW(u"LogWindow", nullptr));
  }
  // For a child window the menu argument carries the control id, which is why id is cast to HMENU.
  // The default rectangle is 100 by 50 at (10, 20).
  HWND Make(DWORD style, HWND parent = nullptr, int id = 0, RECT r = {10, 20, 110, 70}) {
    HWND h = CreateWindowExW(0, u"LogWindow", u"title", style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                             parent, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    made_.push_back(h);
    return h;
  }
  std::vector<UINT> MessagesOf(HWND h) {
    std::vector<UINT> out;
    for (auto& [w, m] : g_log) {
      if (w == h) out.push_back(m);
    }
    return out;
  }
  ATOM atom_ = 0;
  std::vector<HWND> made_;
};

TEST_F(WindowTest, DuplicateClassNameIsRefused) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"logwindow";  // names compare without case
  SetLastError(0);
  EXPECT_EQ(RegisterClassExW(&wc), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
  WNDCLASSEXW info{};
  EXPECT_EQ(GetClassInfoExW(nullptr, u"LOGWINDOW", &info), atom_);
  // The refused registration had style 0, so reading CS_DBLCLKS shows that the first class was
  // left untouched.
  EXPECT_EQ(info.style, CS_DBLCLKS);
}

TEST_F(WindowTest, ClassWithWindowsCannotBeUnregistered) {
  HWND h = Make(0);
  // Cleared so that the code read below can only come from the failed call.
  SetLastError(0);
  EXPECT_FALSE(UnregisterClassW(u"LogWindow", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
  DestroyWindow(h);
}

TEST_F(WindowTest, CreationAndDestructionFollowThePlatformOrder) {
  HWND top = Make(WS_OVERLAPPEDWINDOW);
  ASSERT_TRUE(top);
  // The window is created hidden, so no WM_SHOWWINDOW appears here, unlike for the visible child
  // below.
  EXPECT_EQ(MessagesOf(top), (std::vector<UINT>{WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE,
                                                WM_MOVE}));
  g_log.clear();
  HWND child = Make(WS_CHILD | WS_VISIBLE, top, 7);
  EXPECT_EQ(MessagesOf(child), (std::vector<UINT>{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE,
                                                  WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}));
  EXPECT_EQ(MessagesOf(top), (std::vector<UINT>{WM_PARENTNOTIFY}));
  g_log.clear();
  DestroyWindow(top);
  // WM_DESTROY parent first, WM_NCDESTROY children first.
  std::vector<std::pair<HWND, UINT>> tail;
  // Destruction logs other messages too; only the relative order of these two kinds matters.
  for (auto& e : g_log) {
    if (e.second == WM_DESTROY || e.second == WM_NCDESTROY) tail.push_back(e);
  }
  EXPECT_EQ(tail, (std::vector<std::pair<HWND, UINT>>{
                      {top, WM_DESTROY}, {child, WM_DESTROY}, {child, WM_NCDESTROY}, {top, WM_NCDESTROY}}));
}

TEST_F(WindowTest, StaleHandleFailsEverywhere) {
  HWND first = Make(0);
  DestroyWindow(first);
  HWND second = Make(0);  // may reuse the slot, never the handle
  EXPECT_NE(first, second);
  EXPECT_FALSE(IsWindow(first));
  EXPECT_TRUE(IsWindow(second));
  EXPECT_EQ(SendMessageW(first, WM_GETTEXTLENGTH, 0, 0), 0);
  EXPECT_FALSE(PostMessageW(first, WM_USER, 0, 0));
  // The live window answers 5, the length of "title", so the 0 from the dead handle is a failure
  // and not an empty text.
  EXPECT_EQ(SendMessageW(second, WM_GETTEXTLENGTH, 0, 0), 5);
}

TEST_F(WindowTest, CreateFailsWhenProcedureRefuses) {
  struct Case {
    UINT message;
    LRESULT refusal;
  };
  // The two messages refuse differently: WM_NCCREATE by returning 0, WM_CREATE by returning -1.
  for (Case c : {Case{WM_NCCREATE, 0}, Case{WM_CREATE, -1}}) {
    // A lambda used as a window procedure cannot capture, but it can use a static. The assignment
    // is separate because a static's initializer would run only in the first round.
    static Case current;
    current = c;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      if (m == current.message) return current.refusal;
      return DefWindowProcW(h, m, w, l);
    };
    wc.lpszClassName = u"Refuses";
    ASSERT_NE(RegisterClassExW(&wc), 0);
    EXPECT_EQ(CreateWindowExW(0, u"Refuses", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr)
        << c.message;
    // Unregistering also frees the name for the next round of the loop.
    EXPECT_TRUE(UnregisterClassW(u"Refuses", nullptr)) << "a refused window must not stay counted";
  }
}

TEST_F(WindowTest, TreeZOrderAndLookup) {
  HWND top = Make(WS_OVERLAPPED);
  HWND a = Make(WS_CHILD, top, 1), b = Make(WS_CHILD, top, 2), c = Make(WS_CHILD, top, 3);
  // Children are kept in creation order from the top.
  EXPECT_EQ(GetWindow(top, GW_CHILD), a);
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
  EXPECT_EQ(GetWindow(c, GW_HWNDPREV), b);
  EXPECT_EQ(GetDlgItem(top, 3), c);
  EXPECT_EQ(GetDlgCtrlID(b), 2);
  // The order becomes c, a, b; placing c after a below gives a, c, b.
  SetWindowPos(c, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(top, GW_CHILD), c);
  SetWindowPos(c, a, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), c);
  EXPECT_EQ(GetParent(a), top);
  EXPECT_TRUE(IsChild(top, a));
  // The children share this class and title, yet the top-level window is found. The lookup comes
  // before other is made, which would match as well.
  EXPECT_EQ(FindWindowW(u"LogWindow", u"title"), top);
  HWND other = Make(WS_OVERLAPPED);
  // SetParent answers the former parent.
  EXPECT_EQ(SetParent(b, other), top);
  EXPECT_EQ(GetParent(b), other);
  EXPECT_EQ(SetParent(top, a), nullptr) << "a window cannot go under its own child";
}

// An owned popup stays above its owner when the owner comes to the top again.
TEST_F(WindowTest, OwnedPopupStaysAboveItsOwner) {
  HWND owner = Make(WS_POPUP | WS_VISIBLE);
  HWND popup = Make(WS_POPUP | WS_VISIBLE, owner);
  HWND other = Make(WS_POPUP | WS_VISIBLE);
  // A new top-level window goes on top, so the order starts as other, popup, owner.
  ASSERT_EQ(GetWindow(other, GW_HWNDNEXT), popup);
  // Raising the owner lifts its popup too, giving popup, owner, other.
  SetWindowPos(owner, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(popup, GW_HWNDNEXT), owner);
  EXPECT_EQ(GetWindow(owner, GW_HWNDNEXT), other);
  // Activation raises a window as well, so the same rule is checked by that route.
  SetActiveWindow(other);
  SetActiveWindow(owner);
  EXPECT_EQ(GetWindow(popup, GW_HWNDNEXT), owner);
}

TEST_F(WindowTest, LongPtrsExtraBytesAndSubclassing) {
  HWND h = Make(0);
  // The setter answers the previous value, which is 0 in a new window.
  EXPECT_EQ(SetWindowLongPtrW(h, GWLP_USERDATA, 42), 0);
  EXPECT_EQ(GetWindowLongPtrW(h, GWLP_USERDATA), 42);
  EXPECT_EQ(SetWindowLongPtrW(h, 8, 99), 0);
  EXPECT_EQ(GetWindowLongPtrW(h, 8), 99);
  SetLastError(0);
  EXPECT_EQ(GetWindowLongPtrW(h, 16), 0);  // past the 16 extra bytes
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  // Static because the replacement procedure below cannot capture, and it needs the old procedure
  // to pass on what it does not handle.
  static WNDPROC previous;
  previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
      h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_USER) return 7;
        return CallWindowProcW(previous, w, m, wp, lp);
      })));
  EXPECT_EQ(previous, CALLBACK_Log);
  EXPECT_EQ(SendMessageW(h, WM_USER, 0, 0), 7);
  EXPECT_EQ(WindowText(h), u"title");
  SetWindowTextW(h, u"renamed");
  EXPECT_EQ(WindowText(h), u"renamed");
}

TEST_F(WindowTest, PointMappingIncludingMirroredParent) {
  HWND top = Make(WS_OVERLAPPED, nullptr, 0, {100, 50, 500, 350});
  HWND child = Make(WS_CHILD, top, 1, {10, 20, 60, 40});
  POINT p{5, 5};
  ClientToScreen(child, &p);
  // The offsets add up from the screen to the point: 100 + 10 + 5 across and 50 + 20 + 5 down.
  EXPECT_EQ(p.x, 115);
  EXPECT_EQ(p.y, 75);
  ScreenToClient(child, &p);
  EXPECT_EQ(p.x, 5);
  HWND mirrored = CreateWindowExW(WS_EX_LAYOUTRTL, u"LogWindow", u"", 0, 100, 50, 400, 300, nullptr, nullptr,
                                  nullptr, nullptr);
  made_.push_back(mirrored);
  HWND inside = Make(WS_CHILD, mirrored, 1, {10, 20, 60, 40});
  // Make passes no extended style, so the flag can only have come from the parent.
  EXPECT_TRUE(GetWindowLongPtrW(inside, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) << "children inherit the layout";
  RECT r;
  GetWindowRect(inside, &r);
  // The child's 10 to 60 is measured leftwards from the parent's right edge at 500, giving 440 to
  // 490 with the width still 50.
  EXPECT_EQ(r.left, 100 + 400 - 60);  // placed from the right edge
  EXPECT_EQ(r.right, 100 + 400 - 10);
}

TEST_F(WindowTest, ShowMaximizeAndPlacement) {
  HWND h = Make(WS_OVERLAPPED);
  // ShowWindow answers whether the window was visible before, and this one was created hidden.
  EXPECT_FALSE(ShowWindow(h, SW_SHOWMAXIMIZED));
  RECT r;
  GetWindowRect(h, &r);
  EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXSCREEN));
  WINDOWPLACEMENT wp{};
  GetWindowPlacement(h, &wp);
  EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
  // The normal rectangle survives maximizing, so there is a place to restore to.
  EXPECT_EQ(wp.rcNormalPosition.left, 10);
  wp.showCmd = SW_SHOWNORMAL;
  wp.rcNormalPosition = {5, 6, 205, 106};
  SetWindowPlacement(h, &wp);
  GetWindowRect(h, &r);
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(r.right, 205);
  EXPECT_FALSE(IsZoomed(h));
}

TEST_F(WindowTest, HiddenChildGetsNoPaintUntilShown) {
  HWND top = Make(WS_POPUP | WS_VISIBLE, nullptr, 0, RECT{0, 0, 200, 200});
  HWND child = Make(WS_CHILD | WS_VISIBLE, top, 5, RECT{10, 10, 60, 60});
  ShowWindow(child, SW_HIDE);
  InvalidateRect(child, nullptr, TRUE);
  // Cleared after hiding and invalidating, so only messages from the pump below are examined.
  g_log.clear();
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  for (UINT m : MessagesOf(child)) EXPECT_NE(m, static_cast<UINT>(WM_PAINT));
  // Showing the child must produce the paint that was held back while it was hidden.
  ShowWindow(child, SW_SHOW);
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  const std::vector<UINT> shown = MessagesOf(child);
  EXPECT_NE(std::find(shown.begin(), shown.end(), static_cast<UINT>(WM_PAINT)), shown.end());
}

TEST_F(WindowTest, OnlyTheOwningThreadDestroys) {
  HWND h = Make(0);
  // Starts as TRUE so that the FALSE checked below must come from the call.
  BOOL destroyed = TRUE;
  DWORD error = 0;
  std::thread other([&] {
    destroyed = DestroyWindow(h);
    // The last error is kept per thread, so it has to be read on the thread that made the failing
    // call.
    error = GetLastError();
  });
  other.join();
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(error, 5u);
  EXPECT_TRUE(IsWindow(h));
}

}  // namespace

namespace {

std::vector<UINT> g_mouse;

// Records only the three messages under test, so moves and paints do not disturb the exact
// comparisons.
LRESULT MouseProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_MOUSELEAVE || message == WM_MOUSEHOVER || message == WM_CAPTURECHANGED) g_mouse.push_back(message);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST(MouseTracking, LeaveAndHoverOnTheClock) {
  // Declared first so that the window and its tracking run on virtual time.
  VirtualClock clock;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = MouseProc;
  wc.lpszClassName = u"Tracked";
  RegisterClassExW(&wc);
  HWND h = CreateWindowExW(0, u"Tracked", u"", WS_POPUP | WS_VISIBLE, 1500, 100, 50, 50, nullptr, nullptr, nullptr,
                           nullptr);
  auto pump = [] {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  };
  g_mouse.clear();
  // The window spans 1500 to 1549 across and 100 to 149 down, so this point is inside and (10, 10)
  // is far outside.
  SetCursorPos(1510, 110);
  pump();
  TRACKMOUSEEVENT track{sizeof track, TME_HOVER | TME_LEAVE, h, 400};
  ASSERT_TRUE(TrackMouseEvent(&track));
  // With a hover time of 400 ms, 399 must bring nothing and the next millisecond the hover.
  clock.Advance(399);
  pump();
  EXPECT_TRUE(g_mouse.empty()) << "no hover before its time";
  clock.Advance(1);
  pump();
  EXPECT_EQ(g_mouse, (std::vector<UINT>{WM_MOUSEHOVER}));
  SetCursorPos(10, 10);  // leaves the window
  pump();
  // The hover appears once and is followed by the leave, both from the single tracking request.
  EXPECT_EQ(g_mouse, (std::vector<UINT>{WM_MOUSEHOVER, WM_MOUSELEAVE}));
  // Capture: the window keeps the mouse while it holds it, and hears when it loses it.
  SetCapture(h);
  EXPECT_EQ(GetCapture(), h);
  ReleaseCapture();
  pump();
  EXPECT_EQ(g_mouse.back(), static_cast<UINT>(WM_CAPTURECHANGED));
  DestroyWindow(h);
  UnregisterClassW(u"Tracked", nullptr);
}

// An owned popup stays above its owner whatever raises the owner, as bars over a main window do.
TEST_F(WindowTest, OwnedWindowsStayAboveTheirOwner) {
  // These windows bypass Make and are not in made_, so the test must destroy them itself or the
  // fixture could not unregister the class.
  HWND owner = CreateWindowExW(0, u"LogWindow", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, nullptr,
                               nullptr);
  HWND bar = CreateWindowExW(0, u"LogWindow", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 40, owner, nullptr, nullptr,
                             nullptr);
  HWND other = CreateWindowExW(0, u"LogWindow", u"", WS_POPUP | WS_VISIBLE, 300, 0, 100, 100, nullptr, nullptr,
                               nullptr, nullptr);
  ASSERT_TRUE(owner && bar && other);
  // Both owner and bar cover this point, so the answer shows which one is in front.
  EXPECT_EQ(WindowFromPoint(POINT{10, 10}), bar);
  SetWindowPos(owner, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(WindowFromPoint(POINT{10, 10}), bar) << "raised owner";
  // Owner, bar and other overlap here. The last window made was other, so finding bar shows that
  // raising the owner carried bar above it.
  EXPECT_EQ(WindowFromPoint(POINT{350, 20}), bar) << "the owner's window over another brings its own along";
  ShowWindow(owner, SW_MAXIMIZE);
  EXPECT_EQ(WindowFromPoint(POINT{10, 10}), bar) << "maximised owner";
  SetWindowPos(other, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(WindowFromPoint(POINT{350, 20}), other) << "an unrelated window may go over both";
  DestroyWindow(other);
  // Destroying the owner also destroys the bar it owns.
  DestroyWindow(owner);
}

}  // namespace
