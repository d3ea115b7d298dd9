// The option panel: steps by pointer and keys, the 1567 words posted for them, the selection
// wrapping over the rows, the arrows' looks at the ends, and the sheen on the virtual clock.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/mfc/ui/cwnd.h"
#include "platform/win32/clock.h"
#include "player/ui/controls/bars/panel_ctrl.h"
#include "player/ui/controls/tests/input_pump.h"

namespace panel_ctrl_test {

namespace {

constexpr int kW = 600, kH = 400;
constexpr int kOriginX = 40, kOriginY = 30;
// State bitmap i is this solid colour (BGRA): unavailable arrows 3 and 7 stand out.
constexpr DWORD kArrowColour[9] = {0xFF200000u, 0xFF002000u, 0xFF000020u, 0xFF404000u, 0xFF600000u,
                                   0xFF006000u, 0xFF000060u, 0xFF008080u, 0xFF000000u};

void RegisterParentClass() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"PanelParent";
  RegisterClassExW(&wc);
}

class Parent : public CWnd {
 public:
  std::vector<WPARAM> choices;
  std::vector<WPARAM> keys;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == CPanelCtrl::kChoiceMessage) choices.push_back(wParam);
    if (message == WM_KEYDOWN) keys.push_back(wParam);
    if (message == WM_CTLCOLORDLG) SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

CBitmap* Solid(int side, DWORD colour) {
  auto* bitmap = new CBitmap;
  std::vector<DWORD> pixels(static_cast<size_t>(side * side), colour);
  bitmap->CreateBitmap(side, side, 1, 32, pixels.data());
  return bitmap;
}

COLORREF Ref(DWORD bgra) { return RGB((bgra >> 16) & 0xFF, (bgra >> 8) & 0xFF, bgra & 0xFF); }

class PanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterParentClass();
    ASSERT_TRUE(parent_.CreateEx(0, u"PanelParent", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 800, 600), nullptr, 0));
    panel_.SetDesignSize(kW, kH);
    for (int i = 0; i < 9; ++i) panel_.SetStateBitmap(i, Solid(16, kArrowColour[i]));
    panel_.backgroundColor = RGB(20, 20, 20);
    ASSERT_TRUE(panel_.CreateEx(0, nullptr, u"DVD Panel", WS_CHILD | WS_VISIBLE,
                                CRect(kOriginX, kOriginY, kOriginX + kW, kOriginY + kH), &parent_, 7));
    panel_.SetTitle(u"DVD Panel");
    EXPECT_EQ(panel_.AddItem(u"Title"), 0);
    EXPECT_EQ(panel_.AddItem(u"Audio"), 1);
    EXPECT_EQ(panel_.AddItem(u"Angle"), 2);
    for (const char16_t* v : {u"1", u"2", u"3"}) panel_.AddItemValue(0, v);
    EXPECT_EQ(panel_.AddItemValue(1, u"English"), 0);
    EXPECT_EQ(panel_.AddItemValue(1, u"Deutsch"), 1);
    panel_.Invalidate();
    Pump();  // the first drawing places the arrows
  }
  void TearDown() override {
    panel_.DestroyWindow();
    parent_.DestroyWindow();
    Pump();
  }
  // The panel as printed now.
  COLORREF PrintedPixel(int x, int y) {
    CDC mem;
    EXPECT_TRUE(mem.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    EXPECT_TRUE(bitmap.CreateBitmap(kW, kH, 1, 32, nullptr));
    CBitmap* old = mem.SelectObject(&bitmap);
    panel_.SendMessage(WM_PRINT, reinterpret_cast<WPARAM>(mem.GetSafeHdc()), 0);
    const COLORREF c = mem.GetPixel(x, y);
    mem.SelectObject(old);
    return c;
  }
  static POINT Middle(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
  void Click(const RECT& designRect) {
    const POINT p = Middle(designRect);
    MoveTo(kOriginX + p.x, kOriginY + p.y);
    SendMouseClick(kOriginX + p.x, kOriginY + p.y);
    Pump();
  }

  VirtualClock clock_;  // before the panel, so its sheen timer runs on it
  Parent parent_;
  CPanelCtrl panel_;
};

TEST_F(PanelTest, RowsAndChoicesRefuseWhatIsOutOfRange) {
  CPanelCtrl panel;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(panel.AddItem(u"Row"), i);
  EXPECT_EQ(panel.AddItem(u"Eleventh"), -1);
  EXPECT_EQ(panel.ItemCount(), 10);
  EXPECT_EQ(panel.SetItemName(10, u"x"), -1);
  EXPECT_EQ(panel.SetItemName(9, u"x"), 1);
  EXPECT_EQ(panel.AddItemValue(-1, u"x"), -1);
  EXPECT_EQ(panel.AddItemValue(3, u"a"), 0);
  EXPECT_EQ(panel.SetItemValue(3, 1, u"b"), 0);
  EXPECT_EQ(panel.SetItemValue(3, 0, u"b"), 1);
  EXPECT_EQ(panel.SetCurrentValue(3, 1), 0);
  EXPECT_EQ(panel.SetCurrentValue(3, 0), 1);
  EXPECT_EQ(panel.GetCurrentValue(3), 0);
  EXPECT_EQ(panel.GetCurrentValue(10), -1);
}

// Three choices at 0: the left arrow is unavailable; two steps right post (1 << 16) | row and
// (2 << 16) | row, and then the right arrow is unavailable and a third step posts nothing.
TEST_F(PanelTest, PointerStepsThroughARow) {
  const POINT left = Middle(panel_.LeftArrowRect(0)), right = Middle(panel_.RightArrowRect(0));
  EXPECT_EQ(PrintedPixel(left.x, left.y), Ref(kArrowColour[3]));
  EXPECT_EQ(PrintedPixel(right.x, right.y), Ref(kArrowColour[4]));
  Click(panel_.RightArrowRect(0));
  Click(panel_.RightArrowRect(0));
  Click(panel_.RightArrowRect(0));
  EXPECT_EQ(parent_.choices, (std::vector<WPARAM>{1u << 16, 2u << 16}));
  EXPECT_EQ(panel_.GetCurrentValue(0), 2);
  EXPECT_EQ(PrintedPixel(right.x, right.y), Ref(kArrowColour[7]));
  EXPECT_EQ(PrintedPixel(left.x, left.y), Ref(kArrowColour[0]));
  Click(panel_.LeftArrowRect(0));
  EXPECT_EQ(parent_.choices.back(), 1u << 16);
}

// A row without choices shows both arrows unavailable and no box; its arrows post nothing.
TEST_F(PanelTest, RowWithoutChoices) {
  const POINT left = Middle(panel_.LeftArrowRect(2)), right = Middle(panel_.RightArrowRect(2));
  MoveTo(0, 0);  // nothing hovered
  EXPECT_EQ(PrintedPixel(left.x, left.y), Ref(kArrowColour[3]));
  EXPECT_EQ(PrintedPixel(right.x, right.y), Ref(kArrowColour[7]));
  Click(panel_.RightArrowRect(2));
  Click(panel_.LeftArrowRect(2));
  EXPECT_TRUE(parent_.choices.empty());
  EXPECT_EQ(panel_.GetCurrentValue(2), 0);
}

// The arrow under the pointer when the button went down counts, wherever it is released.
TEST_F(PanelTest, ReleaseElsewhereStillSteps) {
  panel_.SetCurrentValue(1, 1);
  const POINT p = Middle(panel_.LeftArrowRect(1));
  MoveTo(kOriginX + p.x, kOriginY + p.y);
  Mouse(MOUSEEVENTF_LEFTDOWN);
  MoveTo(kOriginX + 5, kOriginY + kH - 5);
  Mouse(MOUSEEVENTF_LEFTUP);
  EXPECT_EQ(parent_.choices, (std::vector<WPARAM>{1u}));
  EXPECT_EQ(panel_.GetCurrentValue(1), 0);
}

// Up with no row selected selects the last; Down on the last wraps to row 0; Left and Right
// step the selected row and post; keys the panel does not use reach the parent.
TEST_F(PanelTest, KeysSelectAndStep) {
  panel_.SetFocus();
  MoveTo(0, 0);
  ASSERT_EQ(panel_.SelectedRow(), -1);
  struct Case {
    WORD key;
    int selected;
    int choiceOfRow0;
  };
  static constexpr Case kCases[] = {{VK_UP, 2, 0},   {VK_DOWN, 0, 0}, {VK_RIGHT, 0, 1}, {VK_RIGHT, 0, 2},
                                    {VK_RIGHT, 0, 2}, {VK_LEFT, 0, 1}, {VK_UP, 2, 1},    {VK_DOWN, 0, 1}};
  for (const Case& c : kCases) {
    SendKeyStroke(c.key);
    Pump();
    EXPECT_EQ(panel_.SelectedRow(), c.selected) << c.key;
    EXPECT_EQ(panel_.GetCurrentValue(0), c.choiceOfRow0) << c.key;
  }
  EXPECT_EQ(parent_.choices, (std::vector<WPARAM>{1u << 16, 2u << 16, 1u << 16}));
  EXPECT_EQ(panel_.HoverArrow(), -1) << "a released arrow key leaves no arrow lit";
  SendKeyStroke(VK_RETURN);
  Pump();
  EXPECT_EQ(parent_.keys, (std::vector<WPARAM>{VK_RETURN}));
}

// Every 100 ms the sheen moves 10 units and wraps at the width; the band behind its edge is white.
TEST_F(PanelTest, SheenSweepsAndWraps) {
  const int start = panel_.SheenOffset();
  for (int tick = 1; tick <= 62; ++tick) {
    clock_.Advance(CPanelCtrl::kSheenPeriodMs);
    Pump();
    int expected = start + 10 * tick;
    while (expected > kW) expected -= kW;
    ASSERT_EQ(panel_.SheenOffset(), expected) << tick;
  }
  const int s = panel_.SheenOffset();
  const int y = kH - 3;  // below the rows, clear of the dots
  const int band = kW / 8;
  EXPECT_EQ(PrintedPixel((s - band / 2 + kW) % kW, y), RGB(255, 255, 255)) << "inside the sheen at " << s;
  const int ramp = kW - band - kW / 2;
  const COLORREF low = PrintedPixel((s + ramp) % kW, y);
  EXPECT_NEAR(GetRValue(low), 211, 2) << "the ramp's dark end";
}

}  // namespace

}  // namespace panel_ctrl_test
