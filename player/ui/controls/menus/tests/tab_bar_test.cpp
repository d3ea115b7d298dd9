// The tab bar: tabs a quarter of the design width at any window size, the strip painted scaled,
// clicks hit-tested in design units (nothing between or above tabs), the background kept unless
// forced, and the selected tab opening onto the page behind it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/mfc/ui/cwnd.h"
#include "player/ui/controls/menus/tab_bar.h"
#include "player/ui/controls/tests/input_pump.h"

namespace tab_bar_test {

namespace {

constexpr UINT kBarId = 10000;

class Parent : public CWnd {
 public:
  std::vector<NMHDR> notes;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_NOTIFY) notes.push_back(*reinterpret_cast<const NMHDR*>(lParam));
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

void RegisterParentClass() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"TabBarParent";
  RegisterClassExW(&wc);
}

// The bar's picture through WM_PRINT, as a sheet takes it.
class Picture {
 public:
  Picture(CWnd& bar, int w, int h) {
    dc_.CreateCompatibleDC(nullptr);
    bitmap_.CreateBitmap(w, h, 1, 32, nullptr);
    old_ = dc_.SelectObject(&bitmap_);
    dc_.FillSolidRect(0, 0, w, h, RGB(1, 2, 3));
    bar.SendMessage(WM_PRINT, reinterpret_cast<WPARAM>(dc_.GetSafeHdc()), 0);
  }
  ~Picture() { dc_.SelectObject(old_); }
  COLORREF At(int x, int y) const { return dc_.GetPixel(x, y); }

 private:
  CDC dc_;
  CBitmap bitmap_;
  CBitmap* old_ = nullptr;
};

bool Near(COLORREF a, COLORREF b, int tolerance = 2) {
  return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
         std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

// A bar that notes the bitmap its tabs are drawn into.
class BufferNotingBar : public CTabBar {
 public:
  using CTabBar::CTabBar;
  void DrawItem(LPDRAWITEMSTRUCT item) override {
    lastBuffer = GetCurrentObject(item->hDC, OBJ_BITMAP);
    CTabBar::DrawItem(item);
  }
  HGDIOBJ lastBuffer = nullptr;
};

class TabBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterParentClass();
    ASSERT_TRUE(parent_.CreateEx(0, u"TabBarParent", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1400, 400), nullptr, 0));
  }
  void TearDown() override {
    bar_.DestroyWindow();
    parent_.DestroyWindow();
    Pump();
  }
  // A bar of design 800 x 40 shown at `scale`, at (20, 100) in the parent.
  void Make(double scale, int tabs) {
    bar_.SetDesignRect(RECT{0, 0, 800, 40});
    width_ = static_cast<int>(800 * scale);
    height_ = static_cast<int>(40 * scale);
    ASSERT_TRUE(bar_.Create(WS_CHILD | WS_VISIBLE | TCS_FIXEDWIDTH, CRect(20, 100, 20 + width_, 100 + height_), &parent_,
                            kBarId));
    const char16_t* names[] = {u"A", u"B", u"C", u"D"};
    for (int i = 0; i < tabs; ++i) bar_.InsertItem(i, names[i]);
    Pump();
  }
  POINT Screen(int designX, int designY) const {
    return POINT{20 + static_cast<int>(designX * bar_.GetScaleX()), 100 + static_cast<int>(designY * bar_.GetScaleY())};
  }

  Parent parent_;
  BufferNotingBar bar_{nullptr};
  int width_ = 0, height_ = 0;
};

// The strip is drawn in a back buffer of the bar's size, which must go with the drawing: left
// selected in a memory DC it could not be deleted, and every paint kept one.
TEST_F(TabBarTest, PaintingLeavesNoBackBufferBehind) {
  Make(1.0, 2);
  bar_.lastBuffer = nullptr;
  { Picture picture(bar_, width_, height_); }
  ASSERT_NE(bar_.lastBuffer, nullptr);
  EXPECT_EQ(GetObjectType(bar_.lastBuffer), 0u) << "the back buffer is still there";
}

TEST_F(TabBarTest, FourTabsAreAQuarterOfTheDesignWidthAtEveryWindowSize) {
  constexpr double kScales[] = {0.5, 1.0, 1.5};
  for (double scale : kScales) {
    SCOPED_TRACE(scale);
    Make(scale, 4);
    EXPECT_EQ(bar_.GetTabSize().cx, 200);
    EXPECT_EQ(bar_.GetTabSize().cy, 40);
    for (int i = 0; i < 4; ++i) {
      RECT r{};
      ASSERT_TRUE(bar_.GetItemRect(i, &r));
      EXPECT_EQ(r.left, 200 * i);
      EXPECT_EQ(r.right - r.left, 200);
    }
    // Smaller than the design, the tabs overflow the control; its arrows stay hidden.
    HWND arrows = ::FindWindowExW(bar_.m_hWnd, nullptr, UPDOWN_CLASS, nullptr);
    if (arrows != nullptr) {
      EXPECT_FALSE(::IsWindowVisible(arrows));
    }
    Picture picture(bar_, width_, height_);
    auto px = [&](int x, int y) { return picture.At(static_cast<int>(x * scale), static_cast<int>(y * scale)); };
    EXPECT_TRUE(Near(px(20, 30), RGB(255, 255, 255))) << std::hex << px(20, 30);  // selected, no background
    const COLORREF grey = RGB(193, 193, 193);  // grey 150 at alpha 150 over white
    EXPECT_TRUE(Near(px(220, 30), grey, 3)) << std::hex << px(220, 30);
    EXPECT_TRUE(Near(px(780, 30), grey, 3)) << std::hex << px(780, 30);
    EXPECT_TRUE(Near(px(0, 20), RGB(255, 255, 100))) << std::hex << px(0, 20);  // the selected tab's left bar
    EXPECT_TRUE(Near(px(399, 20), RGB(125, 125, 50))) << std::hex << px(399, 20);
    bar_.DestroyWindow();
  }
}

TEST_F(TabBarTest, ClicksSelectOnlyOnATabAndTellTheMainWindow) {
  Make(1.5, 3);
  struct Case {
    POINT design;
    int selection;  // after the click
    bool told;
  };
  constexpr Case kCases[] = {
      {{100, 20}, 0, true},   // the selected first tab: told again
      {{500, 20}, 2, true},   // third tab
      {{700, 20}, 2, false},  // right of the last tab: nothing
      {{300, 1}, 2, false},   // above the row
      {{120, 20}, 0, true},   // first tab
      {{399, 39}, 1, true},   // last unit of the second tab
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.design.x << "," << c.design.y);
    parent_.notes.clear();
    const POINT at = Screen(c.design.x, c.design.y);
    MoveTo(at.x, at.y);
    Mouse(MOUSEEVENTF_LEFTDOWN);
    Mouse(MOUSEEVENTF_LEFTUP);
    EXPECT_EQ(bar_.GetCurSel(), c.selection);
    ASSERT_EQ(parent_.notes.size(), c.told ? 1u : 0u);
    if (c.told) {
      EXPECT_EQ(parent_.notes[0].code, TCN_SELCHANGE);
      EXPECT_EQ(parent_.notes[0].idFrom, kBarId);
      EXPECT_EQ(parent_.notes[0].hwndFrom, bar_.m_hWnd);
    }
  }
}

TEST_F(TabBarTest, TheFirstBackgroundStaysUnlessForcedAndTheSelectedTabShowsItsOwnPart) {
  Make(1.0, 4);
  // A page whose colour changes along x, so a piece taken from the wrong place shows.
  CDC page;
  page.CreateCompatibleDC(nullptr);
  CBitmap pageBitmap;
  pageBitmap.CreateBitmap(800, 40, 1, 32, nullptr);
  CBitmap* old = page.SelectObject(&pageBitmap);
  for (int x = 0; x < 800; ++x) page.FillSolidRect(x, 0, 1, 40, RGB(x / 4, 40, 255 - x / 4));
  const RECT whole{0, 0, 800, 40};
  bar_.SetBackground(nullptr, &whole, nullptr);
  EXPECT_EQ(bar_.GetBackground(), nullptr);
  bar_.SetBackground(&page, &whole, nullptr);
  CBitmap* first = bar_.GetBackground();
  ASSERT_NE(first, nullptr);
  const int zero = 0, one = 1;
  bar_.SetBackground(&page, &whole, &zero);
  EXPECT_EQ(bar_.GetBackground(), first);
  bar_.SetBackground(&page, &whole, &one);
  EXPECT_NE(bar_.GetBackground(), first);
  page.SelectObject(old);

  bar_.SetCurSel(2);
  Picture picture(bar_, width_, height_);
  EXPECT_EQ(picture.At(420, 30), RGB(420 / 4, 40, 255 - 420 / 4));
  EXPECT_EQ(picture.At(580, 36), RGB(580 / 4, 40, 255 - 580 / 4));
}

TEST_F(TabBarTest, AWideTabTextIsCutAtItsTabAndALineBreakStartsASecondLine) {
  Make(1.0, 0);
  bar_.InsertItem(0, u"A");
  bar_.InsertItem(1, u"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
  bar_.InsertItem(2, u"C\nD");
  bar_.InsertItem(3, u"E");
  Picture picture(bar_, width_, height_);
  // Left part of the third tab, clear of its own centred text: only the grey layer.
  int dark = 0;
  for (int y = 3; y < 38; ++y) {
    for (int x = 402; x < 460; ++x) dark += GetRValue(picture.At(x, y)) < 150;
  }
  EXPECT_EQ(dark, 0);
  // The third tab's second line: text below the first line's height.
  int lower = 0, upper = 0;
  for (int x = 460; x < 540; ++x) {
    for (int y = 3; y < 20; ++y) upper += GetRValue(picture.At(x, y)) < 100;
    for (int y = 24; y < 40; ++y) lower += GetRValue(picture.At(x, y)) < 100;
  }
  EXPECT_GT(upper, 0);
  EXPECT_GT(lower, 0);
}

}  // namespace

}  // namespace tab_bar_test
