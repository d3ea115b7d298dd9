// The sliding check box: the whole face clickable, three pieces per look across its width.
#include <gtest/gtest.h>

#include <vector>

#include "platform/mfc/ui/cwnd.h"
#include "player/ui/controls/basic/slide_check_box.h"
#include "player/ui/controls/tests/input_pump.h"

namespace slide_check_box_test {

namespace {

void RegisterParentClass() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"SlideCheckParent";
  RegisterClassExW(&wc);
}

CBitmap* Piece(int width, DWORD pixel) {
  auto* bitmap = new CBitmap;
  std::vector<DWORD> pixels(static_cast<size_t>(width * 10), pixel);
  bitmap->CreateBitmap(width, 10, 1, 32, pixels.data());
  return bitmap;
}

class SlideCheckBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterParentClass();
    ASSERT_TRUE(parent_.CreateEx(0, u"SlideCheckParent", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0));
    box_.SetDesignSize(300, 40);
    // Each look: left 20, middle 4, right 20; blue shade by look so looks differ.
    for (int look = 0; look < 8; ++look) {
      const DWORD shade = static_cast<DWORD>(look + 1);
      box_.SetStateBitmap(12 + 3 * look, Piece(20, 0xFFFF0000u | shade));
      box_.SetStateBitmap(13 + 3 * look, Piece(4, 0xFF00FF00u | shade));
      box_.SetStateBitmap(14 + 3 * look, Piece(20, 0xFF000000u | (shade << 16) | 0xFF));
    }
    ASSERT_TRUE(box_.Create(u"Subtitles", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 40), &parent_, 8));
    Pump();
  }
  void TearDown() override {
    box_.DestroyWindow();
    parent_.DestroyWindow();
    Pump();
  }
  std::vector<COLORREF> Row(int y) {
    CDC mem;
    EXPECT_TRUE(mem.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    EXPECT_TRUE(bitmap.CreateBitmap(300, 40, 1, 32, nullptr));
    CBitmap* old = mem.SelectObject(&bitmap);
    box_.SendMessage(WM_PRINT, reinterpret_cast<WPARAM>(mem.GetSafeHdc()), 0);
    std::vector<COLORREF> row;
    for (int x = 0; x < 300; ++x) row.push_back(mem.GetPixel(x, y));
    mem.SelectObject(old);
    return row;
  }

  CWnd parent_;
  CSlideCheckBox box_{FALSE, TRUE};
};

TEST_F(SlideCheckBoxTest, WholeFaceClickableAndPiecesFollowTheCheckState) {
  EXPECT_TRUE(box_.IsThreePiece());
  EXPECT_EQ(box_.GetStateBitmap(5), box_.GetStateBitmap(CSlideCheckBox::kUncheckedNormal));
  SendMouseClick(250, 20);  // on the caption side of the face
  Pump();
  EXPECT_EQ(box_.SendMessage(BM_GETCHECK), 1);
  parent_.SetFocus();
  Pump();
  EXPECT_EQ(box_.GetShownState(), CEffectButton::kNormal);  // the normal look of the checked state
  const std::vector<COLORREF> row = Row(2);
  // Checked normal is look 0 (shade 1): left piece red+1 in blue byte, middle green, right.
  int middle = 0;
  for (int x = 0; x < 300; ++x) middle += (row[static_cast<size_t>(x)] & 0x00FF00) == 0x00FF00 && x >= 20 && x < 280;
  EXPECT_EQ(middle, 260);
  EXPECT_EQ(row[0], static_cast<COLORREF>(0x0000FF | (1 << 16)));
}

// A skin may give only some looks: the aliases of the given ones must not be freed twice.
TEST(SlideCheckBoxPieces, PartialLooksAreFreedOnce) {
  static constexpr int kGiven[] = {15, 21, 24, 27, 30};
  for (int index : kGiven) {
    CSlideCheckBox box(FALSE, TRUE);
    box.SetStateBitmap(index, Piece(8, 0xFF102030));
    EXPECT_NE(box.GetStateBitmap(index), nullptr) << index;
  }
}

}  // namespace

}  // namespace slide_check_box_test
