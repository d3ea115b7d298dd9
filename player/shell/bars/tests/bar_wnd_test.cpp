// The bars over a window of their own on the staged skin: shown by a pointer move, faded on the
// virtual clock, gone at a key, fitted to a narrow client, button states kept while hidden, the
// title bar's window commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/user/cursor.h"
#include "platform/user/input.h"
#include "platform/user/message.h"
#include "platform/user/screen.h"
#include "platform/user/window.h"
#include "platform/win32/clock.h"
#include "platform/win32/utf.h"
#include "player/shell/bars/bar_wnd.h"
#include "player/shell/shell_messages.h"
#include "player/ui/controls/bars/style_wnd.h"
#include "player/ui/controls/bars/title_wnd.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/controls/tests/input_pump.h"

namespace bar_wnd_test {

namespace {

CString SkinFolder() {
  return CString(Utf8ToUtf16(std::string(SKIN_APP_FOLDER) + "/Res/tenfoot").c_str());
}

std::u16string to_u16(int v) { return Utf8ToUtf16(std::to_string(v)); }

class TestBars : public CBarWnd {
 public:
  explicit TestBars(CResHolder& holder) : holder_(holder) {}
  std::vector<UINT> barMessages;
  std::vector<WPARAM> commands;

  HBITMAP LoadBarImage(const CString& imageId) override {
    return holder_.LoadBmpById(std::stoi(Utf16ToUtf8(std::u16string_view(imageId.GetString()))));
  }
  void GetBarButtonText(int controlId, CString& text) override { text = CString(u"tip ") + CString(to_u16(controlId).c_str()); }

 protected:
  LRESULT FrameWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_BARS_SHOWN || message == WM_BARS_CLOSED) barMessages.push_back(message);
    if (message == WM_COMMAND) commands.push_back(wParam);
    return CBarWnd::FrameWindowProc(message, wParam, lParam);
  }

 private:
  CResHolder& holder_;
};

void RegisterFrameClass() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"BarFrame";
  RegisterClassExW(&wc);
}

BYTE Alpha(CWnd* bar) {
  BYTE alpha = 0;
  DWORD key = 0, flags = 0;
  EXPECT_TRUE(::GetLayeredWindowAttributes(bar->m_hWnd, &key, &alpha, &flags));
  return alpha;
}

class BarWndTest : public ::testing::Test {
 protected:
  static constexpr RECT kFrame{100, 50, 1380, 1010};

  void SetUp() override {
    RegisterFrameClass();
    ASSERT_TRUE(holder_.Init());
    bars_.SetBarStyleFolder(SkinFolder());
    ASSERT_TRUE(bars_.CreateEx(0, u"BarFrame", u"Corvexa", WS_POPUP | WS_VISIBLE | WS_THICKFRAME, kFrame, nullptr, 0));
    ::SetFocus(bars_.m_hWnd);
    while (ShowCursor(TRUE) < 0) {
    }
    Pump();
  }
  void TearDown() override {
    bars_.DestroyWindow();
    Pump();
  }
  // A pointer move at a client point, as the window gets it.
  void MoveOver(int x, int y) {
    bars_.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    Pump();
  }
  void Tick(uint64_t ms) {
    clock_.Advance(ms);
    Pump();
  }
  RECT ScreenRect(CWnd* w) {
    RECT r{};
    ::GetWindowRect(w->m_hWnd, &r);
    return r;
  }
  RECT ClientOnScreen() {
    RECT c{};
    bars_.GetClientRect(&c);
    POINT o{0, 0};
    bars_.ClientToScreen(&o);
    ::OffsetRect(&c, o.x, o.y);
    return c;
  }

  VirtualClock clock_;
  CResHolder holder_{SkinFolder(), CString(u"Resource.xml"), 1033, 0};
  TestBars bars_{holder_};
};

TEST_F(BarWndTest, PointerMoveShowsBothBarsOverTheClient) {
  MoveOver(300, 300);
  ASSERT_NE(bars_.GetTitleBar(), nullptr);
  ASSERT_NE(bars_.GetFunctionBar(), nullptr);
  EXPECT_EQ(bars_.barMessages, std::vector<UINT>{WM_BARS_SHOWN});
  EXPECT_TRUE(bars_.IsAutoHideRunning());
  EXPECT_TRUE(IsCursorShown());
  const RECT client = ClientOnScreen();
  const RECT title = ScreenRect(bars_.GetTitleBar());
  EXPECT_EQ(title.left, client.left);
  EXPECT_EQ(title.top, client.top);
  EXPECT_EQ(title.right, client.right);
  const RECT tool = ScreenRect(bars_.GetFunctionBar());
  EXPECT_EQ(tool.left, client.left);
  EXPECT_EQ(tool.bottom, client.bottom);
  EXPECT_EQ(tool.right - tool.left, bars_.GetFunctionBar()->GetMinWidth());
  // The focus stays where it was.
  EXPECT_EQ(::GetFocus(), bars_.m_hWnd);
  // For a person to look at: the screen with both bars over the window.
  PaintPending();
  EXPECT_TRUE(SaveScreenPng((std::filesystem::path(::testing::TempDir()) / "bars_shown.png").string()));
}

TEST_F(BarWndTest, SamePositionAgainDoesNothing) {
  MoveOver(300, 300);
  bars_.DestroyBars();
  MoveOver(300, 300);
  EXPECT_EQ(bars_.GetTitleBar(), nullptr);
  EXPECT_EQ(bars_.GetFunctionBar(), nullptr);
  EXPECT_FALSE(bars_.IsAutoHideRunning());
  // Not even the timer: the bars shown by a real move still go five seconds after it.
  MoveOver(301, 300);
  Tick(4000);
  MoveOver(301, 300);
  Tick(1000);
  EXPECT_TRUE(bars_.IsFading());
}

// Five seconds after the last activity the bars fade in five steps of 50 ms and are gone 300 ms
// later; the cursor then hides only when it is over the window.
TEST_F(BarWndTest, FadeStepsThenGoneAndCursorHiddenOnlyOverTheWindow) {
  struct Case {
    POINT cursor;
    bool hidden;
  };
  static constexpr Case kCases[] = {{{700, 500}, true}, {{kFrame.left, kFrame.top}, true}, {{20, 20}, false}};
  static constexpr BYTE kAlphas[] = {204, 153, 102, 51, 0};
  for (const Case& c : kCases) {
    while (ShowCursor(TRUE) < 0) {
    }
    bars_.barMessages.clear();
    MoveOver(200 + static_cast<int>(c.cursor.x % 7), 300);
    ASSERT_NE(bars_.GetTitleBar(), nullptr);
    ::SetCursorPos(c.cursor.x, c.cursor.y);
    bars_.DestroyBars();
    MoveOver(400 + static_cast<int>(c.cursor.x % 7), 320);
    Tick(4999);
    EXPECT_FALSE(bars_.IsFading());
    Tick(1);
    ASSERT_TRUE(bars_.IsFading());
    EXPECT_NE(bars_.GetTitleBar()->GetExStyle() & WS_EX_LAYERED, 0);
    EXPECT_NE(bars_.GetFunctionBar()->GetExStyle() & WS_EX_LAYERED, 0);
    for (BYTE alpha : kAlphas) {
      Tick(50);
      ASSERT_NE(bars_.GetTitleBar(), nullptr);
      EXPECT_EQ(Alpha(bars_.GetTitleBar()), alpha);
      EXPECT_EQ(Alpha(bars_.GetFunctionBar()), alpha);
    }
    Tick(50);
    EXPECT_EQ(bars_.GetTitleBar(), nullptr);
    EXPECT_EQ(bars_.GetFunctionBar(), nullptr);
    EXPECT_FALSE(bars_.IsFading());
    EXPECT_EQ(bars_.barMessages.back(), WM_BARS_CLOSED);
    EXPECT_EQ(IsCursorShown(), !c.hidden) << c.cursor.x << "," << c.cursor.y;
  }
}

TEST_F(BarWndTest, ActivityDuringTheFadeBringsThemBack) {
  MoveOver(300, 300);
  Tick(5000 + 50 * 3);
  ASSERT_TRUE(bars_.IsFading());
  bars_.SendMessage(WM_COMMAND, 3012, 0);
  EXPECT_FALSE(bars_.IsFading());
  EXPECT_EQ(bars_.GetFadeLevel(), 100);
  EXPECT_EQ(bars_.GetTitleBar()->GetExStyle() & WS_EX_LAYERED, 0);
  EXPECT_EQ(bars_.commands, std::vector<WPARAM>{3012});
  // The command restarted the five seconds.
  Tick(4999);
  EXPECT_FALSE(bars_.IsFading());
  EXPECT_NE(bars_.GetTitleBar(), nullptr);
}

TEST_F(BarWndTest, KeyRemovesTheBarsAtOnceAndKeepsTheCursor) {
  MoveOver(300, 300);
  ::SetCursorPos(700, 500);
  bars_.SendMessage(WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(bars_.GetTitleBar(), nullptr);
  EXPECT_EQ(bars_.GetFunctionBar(), nullptr);
  EXPECT_FALSE(bars_.IsAutoHideRunning());
  EXPECT_TRUE(IsCursorShown());
  Tick(6000);
  EXPECT_TRUE(IsCursorShown());
}

// A page's controls under the bars (a wizard's Back and Next at the page's foot, a button at its
// head) stay in sight and take the clicks: each bar is cut away where such a control lies, and
// only there; a label is no such control, nor a disabled button. A control the page shows while
// the bars are up is cut out at the next pointer move, and the cut follows the bar's new size.
TEST_F(BarWndTest, PageControlsUnderTheBarsShowThroughAndTakeTheClicks) {
  RECT client{};
  bars_.GetClientRect(&client);
  const int h = client.bottom;
  struct Child {
    const char* what;
    RECT place;  // client coordinates
    DWORD style;
    bool through;
  };
  const Child kChildren[] = {
      {"button at the foot", {300, h - 70, 570, h - 25}, WS_TABSTOP, true},
      {"button at the head", {900, 10, 1100, 60}, WS_TABSTOP, true},
      {"label at the foot", {700, h - 70, 850, h - 25}, 0, false},
      {"disabled button at the foot", {900, h - 70, 1100, h - 25}, WS_TABSTOP | WS_DISABLED, false},
  };
  std::vector<HWND> children;
  for (const Child& c : kChildren)
    children.push_back(::CreateWindowExW(0, u"BarFrame", u"", WS_CHILD | WS_VISIBLE | c.style, c.place.left,
                                         c.place.top, c.place.right - c.place.left, c.place.bottom - c.place.top,
                                         bars_.m_hWnd, nullptr, nullptr, nullptr));
  MoveOver(300, 300);
  ASSERT_NE(bars_.GetFunctionBar(), nullptr);
  ASSERT_NE(bars_.GetTitleBar(), nullptr);
  auto centre = [&](HWND w) {
    RECT r{};
    ::GetWindowRect(w, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  };
  auto underTheBars = [&](const char* what) {
    for (size_t i = 0; i < children.size(); ++i) {
      const HWND hit = ::WindowFromPoint(centre(children[i]));
      if (kChildren[i].through)
        EXPECT_EQ(hit, children[i]) << what << ": " << kChildren[i].what << " is hidden by a bar";
      else
        EXPECT_NE(hit, children[i]) << what << ": " << kChildren[i].what << " shows through";
    }
  };
  underTheBars("shown");
  // The bar's own buttons beside the cut still take theirs.
  const RECT tool = ScreenRect(bars_.GetFunctionBar());
  RECT first{};
  ::GetWindowRect(::GetDlgItem(bars_.GetFunctionBar()->m_hWnd, 3007), &first);
  const HWND down = ::WindowFromPoint(POINT{(first.left + first.right) / 2, (first.top + first.bottom) / 2});
  EXPECT_EQ(down, ::GetDlgItem(bars_.GetFunctionBar()->m_hWnd, 3007));
  EXPECT_LT(tool.top, centre(children[0]).y);
  // A button the page shows later, under the function bar: cut out once the pointer moves on.
  const HWND later = ::CreateWindowExW(0, u"BarFrame", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 1150, h - 60, 100,
                                       40, bars_.m_hWnd, nullptr, nullptr, nullptr);
  MoveOver(1180, h - 40);
  EXPECT_EQ(::WindowFromPoint(centre(later)), later);
  // Hidden again: the bar takes the place back.
  ::ShowWindow(later, SW_HIDE);
  MoveOver(1181, h - 40);
  EXPECT_NE(::WindowFromPoint(centre(later)), later);
  // A narrower window: the bars made for its size are cut where the controls now lie.
  bars_.MoveWindow(kFrame.left, kFrame.top, 1000, 760, TRUE);
  Pump();
  bars_.GetClientRect(&client);
  for (size_t i = 0; i < children.size(); ++i) {
    const RECT& r = kChildren[i].place;
    const int top = r.top < 100 ? r.top : client.bottom - 50;
    ::MoveWindow(children[i], r.left * 3 / 4, top, (r.right - r.left) * 3 / 4, 40, TRUE);
  }
  MoveOver(310, 310);
  underTheBars("narrower");
  PaintPending();
  for (HWND child : children) ::DestroyWindow(child);
  ::DestroyWindow(later);
}

// A page that changes while the bars stay up (a click on its button opens another page, the
// pointer still): the window paints the new page, and the bars follow its controls at once.
TEST_F(BarWndTest, BarsFollowTheNextPagesControlsWithoutAPointerMove) {
  RECT client{};
  bars_.GetClientRect(&client);
  const auto button = [&](int left) {
    return ::CreateWindowExW(0, u"BarFrame", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, left, client.bottom - 60, 120,
                             40, bars_.m_hWnd, nullptr, nullptr, nullptr);
  };
  const auto centre = [](HWND w) {
    RECT r{};
    ::GetWindowRect(w, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  };
  const HWND old = button(300);
  MoveOver(300, 300);
  ASSERT_NE(bars_.GetFunctionBar(), nullptr);
  const HWND bar = bars_.GetFunctionBar()->m_hWnd;
  ASSERT_EQ(::WindowFromPoint(centre(old)), old);
  const POINT oldPlace = centre(old);
  // The next page: the old button gone, a new one elsewhere under the bar.
  ::DestroyWindow(old);
  const HWND next = button(800);
  PaintPending();
  const HWND atOld = ::WindowFromPoint(oldPlace);
  EXPECT_TRUE(atOld == bar || ::IsChild(bar, atOld)) << "a hole in the bar where the old page's button was";
  EXPECT_EQ(::WindowFromPoint(centre(next)), next);
  ::DestroyWindow(next);
}

// Both bars scale with the window as the pages do: the function bar spans the client's width
// (shrunk below its style's width, grown above it), the title bar grows from its 1280-wide
// design; a client wider than 16:9 grows them no more than a 16:9 one of its height.
TEST_F(BarWndTest, BarsScaleWithTheClientAsThePagesDo) {
  setenv("CORVEXA_SCREEN", "3840x2160", 1);
  MoveOver(300, 300);
  const int toolWidth = CBarWnd::ScaleBarValue(1400), toolHeight = CBarWnd::ScaleBarValue(96);
  ASSERT_EQ(toolWidth, 1190);
  struct Case {
    int width, height;
  };
  static constexpr Case kCases[] = {{3840, 2160}, {1920, 1080}, {1280, 720}, {2560, 1080}, {1400, 700},
                                    {1190, 900},  {1000, 700},  {640, 480},  {400, 700},   {3840, 2160}};
  for (const Case& c : kCases) {
    bars_.MoveWindow(0, 0, c.width, c.height, TRUE);
    Pump();
    ASSERT_NE(bars_.GetTitleBar(), nullptr) << c.width;
    ASSERT_NE(bars_.GetFunctionBar(), nullptr) << c.width;
    const RECT client = ClientOnScreen();
    const int cw = client.right - client.left, ch = client.bottom - client.top;
    const double grown = std::min<double>(cw, ch * 16.0 / 9.0);
    const std::string name = std::to_string(cw) + "x" + std::to_string(ch);
    const RECT bar = ScreenRect(bars_.GetFunctionBar());
    EXPECT_EQ(bar.left, client.left) << name;
    EXPECT_EQ(bar.bottom, client.bottom) << name;
    EXPECT_EQ(bar.right, client.right) << name;
    const double barScale = cw < toolWidth ? static_cast<double>(cw) / toolWidth : std::max(1.0, grown / toolWidth);
    EXPECT_NEAR(bar.bottom - bar.top, toolHeight * barScale, 1.0) << name;
    const RECT title = ScreenRect(bars_.GetTitleBar());
    EXPECT_EQ(title.left, client.left) << name;
    EXPECT_EQ(title.top, client.top) << name;
    EXPECT_EQ(title.right, client.right) << name;
    EXPECT_NEAR(title.bottom - title.top, 72 * std::max(1.0, grown / 1280.0), 1.0) << name;
    // The buttons grow with the bars: the last function-bar button ends inside the bar, near
    // its design place; the close button keeps its corner.
    RECT last{};
    ::GetWindowRect(::GetDlgItem(bars_.GetFunctionBar()->m_hWnd, 3029), &last);
    EXPECT_NEAR(last.right - bar.left, (1308 + 64) * 0.85 * barScale, 2.0) << name;
    EXPECT_NEAR(last.bottom - last.top, 64 * 0.85 * barScale, 2.0) << name;
    RECT close{};
    ::GetWindowRect(::GetDlgItem(bars_.GetTitleBar()->m_hWnd, 3001), &close);
    EXPECT_NEAR(close.bottom - close.top, 56 * std::max(1.0, grown / 1280.0), 1.0) << name;
    EXPECT_LE(close.right, title.right) << name;
    // The artwork reaches the right end of both bars: no white where it stopped.
    PaintPending();
    const COLORREF titleEnd = ScreenPixel(title.right - 3, title.top + 2);
    const COLORREF toolEnd = ScreenPixel(bar.right - 3, bar.bottom - 3);
    EXPECT_NE(titleEnd, RGB(255, 255, 255)) << name;
    EXPECT_NE(toolEnd, RGB(255, 255, 255)) << name;
  }
  PaintPending();
  EXPECT_TRUE(SaveScreenPng((std::filesystem::path(::testing::TempDir()) / "bars_4k.png").string()));
  unsetenv("CORVEXA_SCREEN");
}

TEST_F(BarWndTest, ButtonStatesSetWhileHiddenTakeEffectOnTheNextShow) {
  EXPECT_EQ(bars_.SetToolButtonState(3011, CBarWnd::kVisible), 1);
  EXPECT_EQ(bars_.SetToolButtonState(3027, 0), 1);
  EXPECT_EQ(bars_.GetToolButtonState(3011), CBarWnd::kVisible);
  EXPECT_EQ(bars_.GetToolButtonState(3009), CBarWnd::kVisible | CBarWnd::kEnabled);
  // Title-bar ids and strangers have no function-bar state; a stranger is not kept while hidden.
  EXPECT_EQ(bars_.GetToolButtonState(3001), 0);
  EXPECT_EQ(bars_.SetToolButtonState(4100, 3), 0);
  EXPECT_EQ(bars_.GetToolButtonState(4100), 0);
  MoveOver(300, 300);
  HWND record = ::GetDlgItem(bars_.GetFunctionBar()->m_hWnd, 3011);
  HWND pip = ::GetDlgItem(bars_.GetFunctionBar()->m_hWnd, 3027);
  HWND play = ::GetDlgItem(bars_.GetFunctionBar()->m_hWnd, 3009);
  ASSERT_NE(record, nullptr);
  ASSERT_NE(pip, nullptr);
  EXPECT_TRUE(::IsWindowVisible(record));
  EXPECT_FALSE(::IsWindowEnabled(record));
  EXPECT_FALSE(::IsWindowVisible(pip));
  EXPECT_TRUE(::IsWindowEnabled(play));
  // While shown, a change reaches the button at once.
  EXPECT_EQ(bars_.SetToolButtonState(3011, 3), 1);
  EXPECT_TRUE(::IsWindowEnabled(record));
  EXPECT_EQ(bars_.SetToolButtonState(3009, 1), 1);
  EXPECT_FALSE(::IsWindowEnabled(play));
}

// A scan page hides and dims function-bar buttons while the bar is up (a pointer used to reach
// the page keeps it there): the places of the hidden buttons and the gaps between the others
// show the artwork a bar made afresh with those states shows there, never white.
TEST_F(BarWndTest, ButtonsHiddenOnTheShownFunctionBarLeaveItsArtwork) {
  setenv("CORVEXA_SCREEN", "3840x2160", 1);
  struct Case {
    const char* what;
    int width, height;  // the window's; its client grows, fits or shrinks the bar
  };
  static constexpr Case kCases[] = {{"grown", 1920, 1080}, {"design width", 1300, 900}, {"shrunk", 900, 700}};
  static constexpr int kHidden[] = {3009, 3018, 3026};
  for (const Case& c : kCases) {
    bars_.DestroyBars();
    for (int id = 3007; id <= 3029; ++id) bars_.SetToolButtonState(id, CBarWnd::kVisible | CBarWnd::kEnabled);
    bars_.MoveWindow(0, 0, c.width, c.height, TRUE);
    Pump();
    MoveOver(300 + c.width / 10, 300);
    ASSERT_NE(bars_.GetFunctionBar(), nullptr) << c.what;
    PaintPending();
    // Where to look: each hidden button's middle and the gap between the first two buttons.
    std::vector<POINT> places;
    const auto middleOf = [&](int id) {
      RECT r{};
      ::GetWindowRect(::GetDlgItem(bars_.GetFunctionBar()->m_hWnd, id), &r);
      return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    };
    for (int id : kHidden) places.push_back(middleOf(id));
    RECT down{};
    ::GetWindowRect(::GetDlgItem(bars_.GetFunctionBar()->m_hWnd, 3007), &down);
    places.push_back(POINT{down.right + (middleOf(3008).x - middleOf(3007).x) / 8, middleOf(3007).y});
    for (int id : kHidden) EXPECT_EQ(bars_.SetToolButtonState(id, 0), 1);
    for (int id : {3012, 3013, 3021}) EXPECT_EQ(bars_.SetToolButtonState(id, CBarWnd::kVisible), 1);
    PaintPending();
    std::vector<COLORREF> seen;
    for (const POINT& p : places) seen.push_back(ScreenPixel(p.x, p.y));
    // The same states on a bar made afresh, painted whole.
    bars_.DestroyBars();
    MoveOver(310 + c.width / 10, 300);
    ASSERT_NE(bars_.GetFunctionBar(), nullptr) << c.what;
    PaintPending();
    for (size_t i = 0; i < places.size(); ++i) {
      const std::string where = std::string(c.what) + (i < std::size(kHidden) ? " button " + std::to_string(kHidden[i]) : " gap");
      const COLORREF fresh = ScreenPixel(places[i].x, places[i].y);
      EXPECT_NE(fresh, RGB(255, 255, 255)) << where;
      EXPECT_EQ(seen[i], fresh) << where << std::hex << ": " << seen[i] << " where a fresh bar shows " << fresh;
    }
  }
  unsetenv("CORVEXA_SCREEN");
}

BOOL CollectChild(HWND child, LPARAM list) {
  reinterpret_cast<std::vector<int>*>(list)->push_back(::GetDlgCtrlID(child));
  return TRUE;
}

TEST_F(BarWndTest, TitleBarHasNoHelpButtonAndMaxRestoreSwap) {
  MoveOver(300, 300);
  std::vector<int> ids;
  ::EnumChildWindows(bars_.GetTitleBar()->m_hWnd, CollectChild, reinterpret_cast<LPARAM>(&ids));
  for (int id : ids) {
    EXPECT_TRUE(id == 3000 || id == 3001 || (id >= 3003 && id <= 3006)) << id;
  }
  auto visible = [&](int id) { return ::IsWindowVisible(::GetDlgItem(bars_.GetTitleBar()->m_hWnd, id)) != 0; };
  EXPECT_TRUE(visible(3000));
  EXPECT_FALSE(visible(3004));
  // The hidden button's place shows the bar's artwork, not a hole.
  PaintPending();
  RECT restore{};
  ::GetWindowRect(::GetDlgItem(bars_.GetTitleBar()->m_hWnd, 3004), &restore);
  const COLORREF under = ScreenPixel((restore.left + restore.right) / 2, (restore.top + restore.bottom) / 2);
  EXPECT_GT(GetBValue(under), 100) << std::hex << under;
  bars_.SendMessage(WM_COMMAND, 3000, 0);
  Pump();
  EXPECT_TRUE(::IsZoomed(bars_.m_hWnd));
  EXPECT_EQ(bars_.GetStyle() & WS_THICKFRAME, 0);
  EXPECT_FALSE(visible(3000));
  EXPECT_TRUE(visible(3004));
  bars_.SendMessage(WM_COMMAND, 3004, 0);
  Pump();
  EXPECT_FALSE(::IsZoomed(bars_.m_hWnd));
  EXPECT_NE(bars_.GetStyle() & WS_THICKFRAME, 0);
  EXPECT_TRUE(visible(3000));
  EXPECT_FALSE(visible(3004));
  // The next bars take the remembered states.
  bars_.SendMessage(WM_COMMAND, 3000, 0);
  bars_.DestroyBars();
  MoveOver(310, 300);
  EXPECT_FALSE(visible(3000));
  EXPECT_TRUE(visible(3004));
}

TEST_F(BarWndTest, CloseButtonDropsTheBarsAndAsksTheWindowToClose) {
  MoveOver(300, 300);
  bars_.barMessages.clear();
  bars_.SendMessage(WM_COMMAND, 3001, 0);
  EXPECT_EQ(bars_.GetTitleBar(), nullptr);
  EXPECT_EQ(bars_.GetFunctionBar(), nullptr);
  MSG msg{};
  ASSERT_TRUE(::PeekMessageW(&msg, bars_.m_hWnd, WM_CLOSE, WM_CLOSE, PM_REMOVE));
  Pump();
  EXPECT_TRUE(bars_.barMessages.empty());  // no closing notice from this path
}

TEST(BarScale, GrowsToTheClientWidthUpToSixteenByNine) {
  struct Case {
    int styleWidth, cx, cy;
    double growth;
  };
  static constexpr Case kCases[] = {{1280, 1280, 720, 1.0},  {1280, 1920, 1080, 1.5}, {1280, 3840, 2160, 3.0},
                                    {1280, 1024, 576, 1.0},  {1280, 2560, 1080, 1.5}, {1190, 3840, 2160, 3840.0 / 1190},
                                    {1190, 1024, 768, 1.0},  {1280, 1280, 1024, 1.0}, {1280, 0, 0, 1.0},
                                    {0, 1920, 1080, 1.0}};
  for (const Case& c : kCases)
    EXPECT_DOUBLE_EQ(CBarWnd::BarGrowth(c.styleWidth, c.cx, c.cy), c.growth) << c.styleWidth << " " << c.cx << "x" << c.cy;
}

TEST(BarScale, ShrinksByRoundingAndStaysInSixteenBits) {
  struct Case {
    SHORT in, out;
  };
  static constexpr Case kCases[] = {{0, 0},     {1, 1},     {3, 3},      {10, 9},          {100, 85},
                                    {640, 544}, {-1, 0},    {-10, -8},   {32767, 27852},   {-32768, -27852}};
  for (const Case& c : kCases) EXPECT_EQ(CBarWnd::ScaleBarValue(c.in), c.out) << c.in;
}

}  // namespace

}  // namespace bar_wnd_test
