// The styled windows: the shipped bars built as the main window builds them, anchored and cut
// at several widths, the function bar scaled below its minimum width, keys, commands and pointer
// moves reaching the owner, and the title bar's drag, maximise and restore.
#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/mfc/ui/cwnd.h"
#include "platform/user/screen.h"
#include "platform/user/tooltip.h"
#include "platform/win32/clock.h"
#include "platform/win32/utf.h"
#include "player/ui/controls/bars/bar_style_setup.h"
#include "player/ui/controls/bars/style_info.h"
#include "player/ui/controls/bars/style_wnd.h"
#include "player/ui/controls/bars/title_wnd.h"
#include "player/ui/controls/basic/button_ex.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/controls/tests/input_pump.h"

namespace style_wnd_test {

namespace {

void RegisterOwnerClass() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"BarOwner";
  RegisterClassExW(&wc);
}

class Owner : public CWnd {
 public:
  std::vector<std::pair<UINT, WPARAM>> keys;
  std::vector<WPARAM> commands;
  std::vector<POINT> moves;
  std::vector<std::pair<WPARAM, LPARAM>> captionPresses;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_KEYDOWN || message == WM_KEYUP) keys.emplace_back(message, wParam);
    if (message == WM_COMMAND) commands.push_back(wParam);
    if (message == WM_MOUSEMOVE) moves.push_back(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    if (message == WM_PAINT) {  // a colour of its own, to tell the bars from what lies under them
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(m_hWnd, &ps);
      RECT all{0, 0, 4000, 4000};
      HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
      FillRect(dc, &all, brush);
      DeleteObject(brush);
      EndPaint(m_hWnd, &ps);
      return 0;
    }
    if (message == WM_NCLBUTTONDOWN) {
      captionPresses.emplace_back(wParam, lParam);
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

std::u16string SkinFolder() { return Utf8ToUtf16(std::string(SKIN_APP_FOLDER) + "/Res/tenfoot"); }

// The style made ready as the main window makes its bars, each button with a tooltip of its own.
struct BarSpec {
  const char16_t* file;
  std::span<const BarButtonId> ids;
  bool shrink;
};

const BarSpec kTitle{u"Title.xml", kTitleBarIds, false};
const BarSpec kTool{u"Tool.xml", kFunctionBarIds, true};

CStyleInfo* MakeBarStyle(CResHolder& holder, const BarSpec& kind) {
  CStyleInfo* style = LoadBarStyle(holder, kind.file, kind.ids, kind.shrink);
  if (style == nullptr) return nullptr;
  for (auto& b : style->buttons)
    if (b->controlId != -1) b->toolTip = CString(u"tip ") + b->name;
  return style;
}

class StyleWndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterOwnerClass();
    ASSERT_TRUE(owner_.CreateEx(0, u"BarOwner", u"Corvexa", WS_POPUP | WS_VISIBLE | WS_THICKFRAME,
                                CRect(0, 0, 1920, 1080), nullptr, 0));
    ASSERT_TRUE(holder_.Init());
  }
  void TearDown() override {
    bar_.reset();
    owner_.DestroyWindow();
    Pump();
  }
  // A bar of `kind` at (0, y), `width` wide and its minimum height high.
  CStyleWnd* Make(const BarSpec& kind, int width, int y = 0) {
    CStyleInfo* style = MakeBarStyle(holder_, kind);
    EXPECT_TRUE(style);
    if (kind.shrink) {
      bar_ = std::make_unique<CStyleWnd>(&owner_, TRUE, 1);
    } else {
      bar_ = std::make_unique<CTitleWnd>(&owner_, TRUE, 0);
    }
    EXPECT_TRUE(bar_->SetStyleInfo(style, nullptr));
    EXPECT_TRUE(bar_->CreateEx(0, nullptr, kind.shrink ? u"Function Bar" : u"Title Bar", WS_POPUP | WS_VISIBLE,
                               CRect(0, y, width, y + bar_->GetMinHeight()), &owner_, kind.shrink ? 3023 : 3022));
    Pump();
    return bar_.get();
  }
  RECT ButtonRect(int id) {
    RECT r{};
    if (HWND h = ::GetDlgItem(bar_->m_hWnd, id)) {
      ::GetWindowRect(h, &r);
      bar_->ScreenToClient(&r);
    }
    return r;
  }

  CResHolder holder_{CString(SkinFolder().c_str()), CString(u"Resource.xml"), 1033, 0};
  Owner owner_;
  std::unique_ptr<CStyleWnd> bar_;
};

// The title bar's buttons keep their corners at every width: the left ones at their place, the
// right ones that far from the right edge; the help button was dropped by the owner.
TEST_F(StyleWndTest, TitleBarButtonsAnchoredAtEveryWidth) {
  struct Case {
    int id, xFromLeft, xFromRight;  // one of the two set
  };
  static constexpr Case kButtons[] = {{3005, 12, 0}, {3006, 76, 0}, {3003, 0, 268}, {3004, 0, 204}, {3000, 0, 140},
                                      {3001, 0, 76}};
  for (int width : {1920, 1280, 800, 640}) {
    Make(kTitle, width);
    for (const Case& c : kButtons) {
      const RECT r = ButtonRect(c.id);
      EXPECT_EQ(r.left, c.xFromLeft ? c.xFromLeft : width - c.xFromRight) << c.id << " at " << width;
      EXPECT_EQ(r.top, 8);
      EXPECT_EQ(r.right - r.left, 56);
    }
    EXPECT_EQ(::GetDlgItem(bar_->m_hWnd, 3002), nullptr) << "no help button";
    bar_.reset();
  }
}

// The outline follows the region's corners: with a point at "upper-right", XPos -20 it lies at
// cx - 20, while an image at "upper-right", XPos -20 starts at cx - 21; a point of no corner
// counts as one of the upper left (the outline is a polygon of all its points).
TEST_F(StyleWndTest, OutlineAndImageCorners) {
  auto* style = new CStyleInfo;
  style->minWidth = 200;
  style->minHeight = 40;
  struct Point {
    SHORT x, y;
    BYTE corner;
  };
  static constexpr Point kPoints[] = {{0, 0, kUpperLeft}, {-20, 0, kUpperRight}, {-20, 40, kUpperRight}, {100, 40, 0}};
  for (const Point& p : kPoints) {
    auto point = std::make_unique<CPointInfo>();
    point->xPos = p.x, point->yPos = p.y, point->corner = p.corner;
    style->regionPoints.push_back(std::move(point));
  }
  auto image = std::make_unique<CImageInfo>();
  image->relateCorner = kUpperRight;
  image->xPos = -20;
  image->width = 10;
  image->height = 10;
  image->sizeCorner = kUpperRight;
  image->bitmap.Attach(CreateBitmap(4, 4, 1, 32, nullptr));
  style->images.push_back(std::move(image));
  bar_ = std::make_unique<CStyleWnd>(&owner_, TRUE, 0);
  ASSERT_TRUE(bar_->SetStyleInfo(style, nullptr));
  constexpr int kX = 300, kY = 500, kWidth = 400;
  ASSERT_TRUE(bar_->CreateEx(0, nullptr, u"Bar", WS_POPUP | WS_VISIBLE, CRect(kX, kY, kX + kWidth, kY + 40), &owner_, 9));
  PaintPending();
  EXPECT_EQ(bar_->GetStyleInfo()->images[0]->rect.left, kWidth - 21);
  EXPECT_EQ(bar_->GetStyleInfo()->images[0]->rect.right, kWidth - 1 + 10);
  auto inBar = [&](int x, int y) { return ScreenPixel(kX + x, kY + y) == RGB(255, 255, 255); };  // the bar paints white
  EXPECT_TRUE(inBar(kWidth - 22, 5));
  EXPECT_FALSE(inBar(kWidth - 18, 5)) << "cut at cx - 20";
  EXPECT_TRUE(inBar(80, 20)) << "right of the edge to (100, 40) at the upper left";
  EXPECT_FALSE(inBar(20, 30)) << "left of that edge";
}

// A control of no corner keeps its creation rectangle, but its painting exclusion counts from
// the upper left; a control at "down-right" with a "down-right" size stretches with the window.
TEST_F(StyleWndTest, ExclusionAndPlacementByCorner) {
  auto* style = new CStyleInfo;
  style->minWidth = 100;
  style->minHeight = 50;
  struct Case {
    int relate, size;
    SHORT x, y, w, h;
  };
  static constexpr Case kButtons[] = {{0, 0, 30, 5, 20, 10}, {kDownRight, kDownRight, -50, -30, -10, -5}};
  int id = 100;
  for (const Case& s : kButtons) {
    auto info = std::make_unique<CButtonInfo>();
    info->relateCorner = s.relate, info->sizeCorner = s.size;
    info->xPos = s.x, info->yPos = s.y, info->width = s.w, info->height = s.h;
    info->controlId = id++;
    info->button = new CButtonEx;
    style->buttons.push_back(std::move(info));
  }
  bar_ = std::make_unique<CStyleWnd>(&owner_, TRUE, 0);
  ASSERT_TRUE(bar_->SetStyleInfo(style, nullptr));
  ASSERT_TRUE(bar_->CreateEx(0, nullptr, u"Bar", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 80), &owner_, 9));
  Pump();
  const RECT kept = ButtonRect(100);
  EXPECT_EQ(kept.left, 0);
  EXPECT_EQ(kept.right, 10);
  const RECT client{0, 0, 300, 80};
  const RECT excluded = bar_->ExclusionRect(*bar_->GetStyleInfo()->buttons[0], client, false);
  EXPECT_EQ(excluded.left, 30);
  EXPECT_EQ(excluded.top, 5);
  EXPECT_EQ(excluded.right, 50);
  EXPECT_EQ(excluded.bottom, 15);
  const RECT stretched = ButtonRect(101);
  EXPECT_EQ(stretched.left, 250);
  EXPECT_EQ(stretched.top, 50);
  EXPECT_EQ(stretched.right, 290);
  EXPECT_EQ(stretched.bottom, 75);
  bar_->MoveWindow(0, 0, 500, 100);
  Pump();
  EXPECT_EQ(ButtonRect(101).left, 450);
  EXPECT_EQ(ButtonRect(101).right, 490);
  // Maximised or minimised sizes change nothing.
  bar_->SendMessage(WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(900, 100));
  bar_->SendMessage(WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0));
  EXPECT_EQ(ButtonRect(101).left, 450);
}

// Scaled: with minWidth 800 a client of 400 halves a button at (100, 10) of 40 x 20 to (50, 5)
// of 20 x 10; from 800 up nothing is scaled. The shipped function bar shrinks the same way.
TEST_F(StyleWndTest, ScaledLayoutBelowTheMinimumWidth) {
  auto* style = new CStyleInfo;
  style->minWidth = 800;
  style->minHeight = 40;
  auto info = std::make_unique<CButtonInfo>();
  info->xPos = 100, info->yPos = 10, info->width = 40, info->height = 20, info->controlId = 7;
  info->button = new CButtonEx;
  style->buttons.push_back(std::move(info));
  bar_ = std::make_unique<CStyleWnd>(&owner_, TRUE, 1);
  ASSERT_TRUE(bar_->SetStyleInfo(style, nullptr));
  ASSERT_TRUE(bar_->CreateEx(0, nullptr, u"Bar", WS_POPUP | WS_VISIBLE, CRect(0, 0, 900, 40), &owner_, 9));
  struct Case {
    int width;
    RECT expected;
  };
  static constexpr Case kCases[] = {{400, {50, 5, 70, 15}}, {800, {100, 10, 140, 30}}, {1000, {100, 10, 140, 30}},
                                    {600, {75, 8, 105, 23}}};
  for (const Case& c : kCases) {
    bar_->MoveWindow(0, 0, c.width, 40);
    Pump();
    const RECT r = ButtonRect(7);
    EXPECT_EQ(r.left, c.expected.left) << c.width;
    EXPECT_EQ(r.top, c.expected.top) << c.width;
    EXPECT_EQ(r.right, c.expected.right) << c.width;
    EXPECT_EQ(r.bottom, c.expected.bottom) << c.width;
  }
  bar_.reset();
  Make(kTool, 800);
  const int minWidth = bar_->GetMinWidth();
  EXPECT_EQ(minWidth, 1190);
  const RECT aspect = ButtonRect(3029);  // the last button: 1308 x 0.85 = 1112 (rounded), then scaled to 800
  const float f = 800.0f / static_cast<float>(minWidth);
  EXPECT_EQ(aspect.left, static_cast<int>(f * 1112 + 0.5f));
  EXPECT_LE(aspect.right, 800);
}

TEST_F(StyleWndTest, StyleIsKeptOnceTheWindowExists) {
  Make(kTitle, 1280);
  auto* other = new CStyleInfo;
  CStyleInfo* previous = nullptr;
  EXPECT_FALSE(bar_->SetStyleInfo(other, &previous));
  EXPECT_EQ(previous, nullptr);
  EXPECT_EQ(bar_->GetMinWidth(), 640);
  delete other;
  CStyleWnd unmade(&owner_, TRUE, 0);
  auto* first = new CStyleInfo;
  EXPECT_TRUE(unmade.SetStyleInfo(first, nullptr));
  EXPECT_TRUE(unmade.SetStyleInfo(new CStyleInfo, &previous));
  EXPECT_EQ(previous, first);
  delete previous;
}

// Keys, button clicks and pointer moves reach the owner: keys posted unchanged, the click as
// WM_COMMAND with the button's id, the move in the owner's client coordinates.
TEST_F(StyleWndTest, InputReachesTheOwner) {
  Make(kTitle, 1280, 100);
  bar_->SetFocus();
  SendKeyStroke(VK_F1);
  Pump();
  ASSERT_GE(owner_.keys.size(), 2u);
  EXPECT_EQ(owner_.keys[0], (std::pair<UINT, WPARAM>{WM_KEYDOWN, VK_F1}));
  EXPECT_EQ(owner_.keys[1], (std::pair<UINT, WPARAM>{WM_KEYUP, VK_F1}));
  const RECT home = ButtonRect(3005);
  SendMouseClick(home.left + 20, 100 + home.top + 20);
  Pump();
  ASSERT_FALSE(owner_.commands.empty());
  EXPECT_EQ(LOWORD(owner_.commands.back()), 3005);
  EXPECT_EQ(HIWORD(owner_.commands.back()), BN_CLICKED);
  owner_.moves.clear();
  MoveTo(600, 130);
  ASSERT_FALSE(owner_.moves.empty());
  EXPECT_EQ(owner_.moves.back().x, 600);
  EXPECT_EQ(owner_.moves.back().y, 130);
}

// The title bar drags a restored owner by its caption, not a maximised one; a double click
// maximises a restored owner without its thick frame and restores a maximised one with it.
TEST_F(StyleWndTest, TitleBarDragsMaximisesAndRestores) {
  VirtualClock clock;
  Make(kTitle, 1280, 200);
  const int x = 400, y = 200 + 30;  // between the buttons
  SendMouseClick(x, y);
  Pump();
  ASSERT_EQ(owner_.captionPresses.size(), 1u);
  EXPECT_EQ(owner_.captionPresses[0].first, static_cast<WPARAM>(HTCAPTION));
  EXPECT_EQ(GET_X_LPARAM(owner_.captionPresses[0].second), x);
  clock.Advance(100);
  SendMouseClick(x, y);  // the second press within the double-click time
  Pump();
  EXPECT_TRUE(::IsZoomed(owner_.m_hWnd));
  EXPECT_FALSE(owner_.GetStyle() & WS_THICKFRAME);
  clock.Advance(2000);
  owner_.captionPresses.clear();
  SendMouseClick(x, y);
  Pump();
  EXPECT_TRUE(owner_.captionPresses.empty()) << "no drag while maximised";
  clock.Advance(100);
  SendMouseClick(x, y);
  Pump();
  EXPECT_FALSE(::IsZoomed(owner_.m_hWnd));
  EXPECT_TRUE(owner_.GetStyle() & WS_THICKFRAME);
}

// Mend: whether the title bar is wide comes from its width against the style's minimum width
// at every size (no button with id 3002 is ever made); the full artwork shows only when wide.
TEST_F(StyleWndTest, TitleBarWideFromItsWidth) {
  auto* title = static_cast<CTitleWnd*>(Make(kTitle, 1280, 300));
  EXPECT_TRUE(title->IsWide());
  struct Case {
    int width;
    bool wide;
  };
  static constexpr Case kCases[] = {{639, false}, {640, true}, {500, false}, {1920, true}};
  for (const Case& c : kCases) {
    title->MoveWindow(0, 300, c.width, 72);
    Pump();
    EXPECT_EQ(title->IsWide(), c.wide) << c.width;
  }
  PaintPending();
  EXPECT_NE(ScreenPixel(900, 300 + 2), RGB(255, 255, 255)) << "the artwork at 1920";
  title->MoveWindow(0, 300, 500, 72);
  PaintPending();
  EXPECT_NE(ScreenPixel(300, 300 + 2), RGB(255, 255, 255)) << "the narrow artwork at 500";
}

// Each button the bar makes is a tool of the bar's tooltip control with its text; the pointer
// resting on a button shows the tip, the mouse messages relayed as the application's loop
// relays them (PreTranslateMessage).
TEST_F(StyleWndTest, ButtonsCarryTheirTooltips) {
  VirtualClock clock;
  Make(kTitle, 1280, 400);
  const HWND tip = bar_->GetToolTipWindow();
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(::SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 6);
  WCHAR text[80] = {};
  TOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = bar_->m_hWnd;
  tool.uId = reinterpret_cast<UINT_PTR>(::GetDlgItem(bar_->m_hWnd, 3001));
  tool.lpszText = text;
  ::SendMessageW(tip, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&tool));
  EXPECT_EQ(std::u16string(text), u"tip Close");
  auto pumpLikeTheApplication = [&] {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (!CWnd::WalkPreTranslateTree(bar_->m_hWnd, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
  };
  EXPECT_FALSE(::IsWindowVisible(tip));
  const RECT close = ButtonRect(3001);
  SetCursorPos(close.left + 20, 400 + close.top + 20);
  pumpLikeTheApplication();
  for (int i = 0; i < 20 && !::IsWindowVisible(tip); ++i) {
    clock.Advance(100);
    pumpLikeTheApplication();
  }
  EXPECT_TRUE(::IsWindowVisible(tip)) << "the tip shows over a resting pointer";
}

}  // namespace

}  // namespace style_wnd_test
