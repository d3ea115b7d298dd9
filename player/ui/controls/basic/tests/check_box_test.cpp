// Check boxes and radio buttons clicked through SendInput.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "platform/mfc/ui/cpaintdc.h"
#include "platform/mfc/ui/cwnd.h"
#include "platform/mfc/ui/gdi_object.h"
#include "platform/user/screen.h"
#include "player/ui/controls/basic/check_box.h"
#include "player/ui/controls/tests/input_pump.h"

namespace check_box_test {

namespace {

void RegisterParentClass() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"CheckParent";
  RegisterClassExW(&wc);
}

class Parent : public CWnd {
 public:
  std::array<int, 8> clicks{};
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) < clicks.size()) ++clicks[LOWORD(wParam)];
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

CBitmap* Box(int side, DWORD colour) {
  auto* bitmap = new CBitmap;
  std::vector<DWORD> pixels(static_cast<size_t>(side * side), colour);
  bitmap->CreateBitmap(side, side, 1, 32, pixels.data());
  return bitmap;
}

class CheckBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterParentClass();
    ASSERT_TRUE(parent_.CreateEx(0, u"CheckParent", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0));
  }
  void TearDown() override {
    for (auto& box : boxes_) {
      if (box->m_hWnd != nullptr) box->DestroyWindow();
    }
    boxes_.clear();
    parent_.DestroyWindow();
    Pump();
  }
  // A box at row `row` (40 pixels a row, x 0..200, the box image 30 x 30 at its left).
  CCheckBox* Add(int id, bool radio, bool notify, int row) {
    auto box = std::make_unique<CCheckBox>(radio, notify);
    box->SetDesignSize(200, 30);
    for (int i = 4; i < 12; ++i) box->SetStateBitmap(i, Box(30, 0x00100000u * static_cast<DWORD>(i)));
    EXPECT_TRUE(box->Create(u"Option", WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(0, row * 40, 200, row * 40 + 30), &parent_,
                            static_cast<UINT>(id)));
    boxes_.push_back(std::move(box));
    return boxes_.back().get();
  }
  static void ClickAt(int x, int y) {
    SendMouseClick(x, y);
    Pump();
  }

  Parent parent_;
  std::vector<std::unique_ptr<CCheckBox>> boxes_;
};

TEST_F(CheckBoxTest, ToggleOnEachPressNotifyOnlyWhenAsked) {
  CCheckBox* quiet = Add(1, false, false, 0);
  CCheckBox* loud = Add(2, false, true, 1);
  for (int press = 1; press <= 3; ++press) {
    ClickAt(15, 15);
    ClickAt(15, 55);
    EXPECT_EQ(quiet->SendMessage(BM_GETCHECK), press % 2);
    EXPECT_EQ(loud->SendMessage(BM_GETCHECK), press % 2);
  }
  EXPECT_EQ(parent_.clicks[1], 0);
  EXPECT_EQ(parent_.clicks[2], 3);
  // The caption is not clickable on a plain check box: only the box image.
  ClickAt(100, 55);
  EXPECT_EQ(loud->SendMessage(BM_GETCHECK), 1);
  EXPECT_EQ(parent_.clicks[2], 3);
}

TEST_F(CheckBoxTest, SetCheckChangesTheLookWithoutNotifying) {
  CCheckBox* box = Add(1, false, true, 0);
  EXPECT_EQ(box->GetShownState(), CEffectButton::kNormal);
  EXPECT_EQ(box->GetStateBitmap(0), box->GetStateBitmap(CCheckBox::kUncheckedLook[0]));
  box->SendMessage(BM_SETCHECK, 1);
  EXPECT_EQ(box->SendMessage(BM_GETCHECK), 1);
  EXPECT_EQ(box->GetStateBitmap(0), box->GetStateBitmap(CCheckBox::kCheckedLook[0]));
  box->SendMessage(BM_SETCHECK, 2);  // indeterminate is ignored
  EXPECT_EQ(box->SendMessage(BM_GETCHECK), 1);
  Pump();
  EXPECT_EQ(parent_.clicks[1], 0);
}

TEST_F(CheckBoxTest, RadioPressUnchecksTheOtherOfItsGroup) {
  CCheckBox* a = Add(1, true, true, 0);
  CCheckBox* b = Add(2, true, true, 1);
  CCheckBox* c = Add(3, true, true, 2);
  a->SendMessage(BM_SETCHECK, 1);
  ClickAt(15, 95);  // c
  EXPECT_EQ(a->SendMessage(BM_GETCHECK), 0);
  EXPECT_EQ(b->SendMessage(BM_GETCHECK), 0);
  EXPECT_EQ(c->SendMessage(BM_GETCHECK), 1);
  EXPECT_EQ(parent_.clicks[3], 1);
  ClickAt(25, 105);  // c again (away from the first press, so not a double click): still notified
  EXPECT_EQ(c->SendMessage(BM_GETCHECK), 1);
  EXPECT_EQ(parent_.clicks[3], 2);
  ClickAt(15, 55);  // b
  EXPECT_EQ(b->SendMessage(BM_GETCHECK), 1);
  EXPECT_EQ(c->SendMessage(BM_GETCHECK), 0);
  EXPECT_EQ(a->SendMessage(BM_GETCHECK), 0);
}

TEST_F(CheckBoxTest, FocusLossShowsTheNormalLookOfItsCheckState) {
  CCheckBox* box = Add(1, false, false, 0);
  ClickAt(15, 15);
  EXPECT_EQ(box->GetShownState(), CEffectButton::kFocused);
  EXPECT_EQ(box->GetStateBitmap(2), box->GetStateBitmap(CCheckBox::kCheckedLook[2]));
  parent_.SetFocus();
  Pump();
  EXPECT_EQ(box->GetShownState(), CEffectButton::kNormal);
  EXPECT_EQ(box->GetStateBitmap(0), box->GetStateBitmap(CCheckBox::kCheckedLook[0]));
}

// A box look loaded with premultiplied alpha (the skin's enabled and focused looks) on a row
// lower than the look: its clear corners show what lies under the box, not black, and the look
// is drawn whole at the row's height, its lower edge not cut off.
TEST_F(CheckBoxTest, APremultipliedLookIsBlendedWholeIntoALowerRow) {
  constexpr int kSide = 40;
  constexpr COLORREF kUnder = RGB(0, 192, 0);
  auto look = [] {
    // White, its top-left corner clear (black at alpha 0, as premultiplied), the last 8 rows red.
    std::vector<DWORD> pixels(static_cast<size_t>(kSide * kSide), 0xFFFFFFFFu);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        DWORD& p = pixels[static_cast<size_t>(y * kSide + x)];
        if (x + y < 6) p = 0;
        if (y >= kSide - 8) p = 0xFFFF0000u;
      }
    auto* bitmap = new CBitmap;
    bitmap->CreateBitmap(kSide, kSide, 1, 32, pixels.data());
    return bitmap;
  };
  auto box = std::make_unique<CCheckBox>(FALSE, TRUE);
  box->SetDesignSize(200, 30);
  for (int i = 4; i < 12; ++i) box->SetStateBitmap(i, look());
  ASSERT_TRUE(box->Create(u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 30), &parent_, 1));
  CClientDC client(&parent_);
  CDC under;
  CBitmap surface;
  ASSERT_TRUE(under.CreateCompatibleDC(&client) && surface.CreateCompatibleBitmap(&client, 200, 30));
  CBitmap* old = under.SelectObject(&surface);
  under.FillSolidRect(0, 0, 200, 30, kUnder);
  const POINT at{0, 0};
  box->CaptureBackground(&under, &at);
  under.SelectObject(old);
  box->Invalidate(TRUE);
  boxes_.push_back(std::move(box));
  Pump();
  PaintPending();
  EXPECT_EQ(ScreenPixel(0, 0), kUnder) << "the clear corner";
  EXPECT_EQ(ScreenPixel(10, 10), RGB(255, 255, 255)) << "the face";
  EXPECT_EQ(ScreenPixel(10, 28), RGB(255, 0, 0)) << "the look's lower edge inside the row";
  EXPECT_EQ(ScreenPixel(35, 15), kUnder) << "the look is as wide as it is high";
}

}  // namespace

}  // namespace check_box_test
