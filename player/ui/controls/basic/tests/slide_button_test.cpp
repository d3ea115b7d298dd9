// The three-piece push button: pieces placed across any width, states mapped to their pieces.
#include <gtest/gtest.h>

#include <vector>

#include "platform/mfc/ui/cwnd.h"
#include "platform/user/message.h"
#include "player/ui/controls/basic/slide_button.h"

namespace slide_button_test {

namespace {

void RegisterParentClass() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"SlideParent";
  RegisterClassExW(&wc);
}

// A bitmap of one colour (0xAARRGGBB as stored).
CBitmap* Piece(int width, int height, DWORD pixel) {
  auto* bitmap = new CBitmap;
  std::vector<DWORD> pixels(static_cast<size_t>(width * height), pixel);
  bitmap->CreateBitmap(width, height, 1, 32, pixels.data());
  return bitmap;
}

constexpr COLORREF kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kBackdrop = 0x202020;

class SlideButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterParentClass();
    ASSERT_TRUE(parent_.CreateEx(0, u"SlideParent", u"", WS_POPUP, CRect(0, 0, 640, 480), nullptr, 0));
  }
  void TearDown() override {
    if (button_.m_hWnd != nullptr) button_.DestroyWindow();
    parent_.DestroyWindow();
  }
  // Each look gets red, green and blue pieces of its own shade.
  void GivePieces() {
    for (int look = 0; look < 4; ++look) {
      const DWORD shade = static_cast<DWORD>(look) * 0x10;
      button_.SetStateBitmap(4 + 3 * look, Piece(20, 10, 0xFFFF0000u | shade));
      button_.SetStateBitmap(5 + 3 * look, Piece(4, 10, 0xFF00FF00u | shade));
      button_.SetStateBitmap(6 + 3 * look, Piece(20, 10, 0xFF0000FFu | (shade << 8)));
    }
  }
  std::vector<COLORREF> Row(int y) {
    CDC mem;
    EXPECT_TRUE(mem.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    EXPECT_TRUE(bitmap.CreateBitmap(300, 40, 1, 32, nullptr));
    CBitmap* old = mem.SelectObject(&bitmap);
    mem.FillSolidRect(0, 0, 300, 40, kBackdrop);
    button_.SendMessage(WM_PRINT, reinterpret_cast<WPARAM>(mem.GetSafeHdc()), 0);
    std::vector<COLORREF> row;
    for (int x = 0; x < 300; ++x) row.push_back(mem.GetPixel(x, y));
    mem.SelectObject(old);
    return row;
  }

  CWnd parent_;
  CSlideButton button_;
};

// A focused button at rest wakes nobody: the thread holds no timer for it (a question box waits
// with its Yes button focused for as long as the user takes).
TEST_F(SlideButtonTest, FocusStartsNoTimer) {
  GivePieces();
  ASSERT_TRUE(button_.Create(u"Yes", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 40), &parent_, 3));
  parent_.ShowWindow(SW_SHOW);
  const UINT before = GetThreadTimers(nullptr, 0);
  button_.SetFocus();
  ASSERT_EQ(::GetFocus(), button_.m_hWnd);
  EXPECT_EQ(GetThreadTimers(nullptr, 0), before);
}

TEST_F(SlideButtonTest, EndsKeepTheirWidthTheMiddleStretches) {
  button_.SetDesignSize(300, 40);
  GivePieces();
  EXPECT_TRUE(button_.IsThreePiece());
  ASSERT_TRUE(button_.Create(u"", WS_CHILD, CRect(0, 0, 300, 40), &parent_, 3));
  const std::vector<COLORREF> row = Row(20);
  int red = 0, green = 0, blue = 0;
  for (int x = 0; x < 300; ++x) {
    const COLORREF c = row[static_cast<size_t>(x)];
    if (c == kRed) {
      ++red;
      EXPECT_LT(x, 20);
    } else if (c == kGreen) {
      ++green;
      EXPECT_TRUE(x >= 20 && x < 280) << x;
    } else if (c == kBlue) {
      ++blue;
      EXPECT_GE(x, 280);
    }
  }
  EXPECT_EQ(red, 20);
  EXPECT_EQ(green, 260);
  EXPECT_EQ(blue, 20);
}

TEST_F(SlideButtonTest, StatesMapToTheirPieces) {
  button_.SetDesignSize(300, 40);
  GivePieces();
  ASSERT_TRUE(button_.Create(u"", WS_CHILD, CRect(0, 0, 300, 40), &parent_, 3));
  struct Case {
    int index;
    BOOL changes;
    int shown;
  };
  static constexpr Case kCases[] = {{1, TRUE, 1}, {7, FALSE, 1}, {3, TRUE, 3}, {13, FALSE, 3}, {10, TRUE, 2}, {5, FALSE, 2}, {0, TRUE, 0}};
  for (const Case& c : kCases) {
    EXPECT_EQ(button_.SetState(c.index), c.changes) << c.index;
    EXPECT_EQ(button_.GetShownState(), c.shown) << c.index;
  }
  button_.SetState(3);
  const std::vector<COLORREF> row = Row(20);
  EXPECT_EQ(row[5], static_cast<COLORREF>(0x0000FF | (0x30 << 16)));  // the disabled left piece
}

// In blend mode the normal look of a 32-bit image goes over what lies behind by its own alpha.
TEST_F(SlideButtonTest, BlendModeLetsTheBackgroundThroughTransparentPixels) {
  button_.SetDesignSize(300, 40);
  button_.blendMode = TRUE;
  button_.SetStateBitmap(0, Piece(30, 4, 0x00000000u));  // fully transparent
  button_.SetStateBitmap(1, Piece(30, 4, 0xFF0000FFu));
  ASSERT_TRUE(button_.Create(u"", WS_CHILD, CRect(0, 0, 300, 40), &parent_, 3));
  EXPECT_FALSE(button_.IsThreePiece());
  CDC page;
  ASSERT_TRUE(page.CreateCompatibleDC(nullptr));
  CBitmap pageBitmap;
  ASSERT_TRUE(pageBitmap.CreateBitmap(640, 480, 1, 32, nullptr));
  CBitmap* old = page.SelectObject(&pageBitmap);
  page.FillSolidRect(0, 0, 640, 480, 0x00336699);
  const POINT at{0, 0};
  button_.CaptureBackground(&page, &at);
  page.SelectObject(old);
  EXPECT_EQ(Row(20)[150], 0x00336699u);  // the page behind, not the printing target
  button_.SetState(1);
  EXPECT_EQ(Row(20)[150], kBlue);
}

// A skin may give only some looks: the aliases of the given ones must not be freed twice.
TEST(SlideButtonPieces, PartialLooksAreFreedOnce) {
  static constexpr int kGiven[] = {7, 10, 13};
  for (int index : kGiven) {
    CSlideButton button;
    button.SetStateBitmap(index, Piece(8, 8, 0xFF102030));
    EXPECT_NE(button.GetStateBitmap(index), nullptr) << index;
  }
}

}  // namespace

}  // namespace slide_button_test
