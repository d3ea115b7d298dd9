// The thread caret: hiding nests, it shows inverted over its window on the composed screen, cut
// by the window, and goes with its owner; owner-drawn buttons ask their parent to draw them.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/user/caret.h"
#include "platform/user/controls.h"
#include "platform/user/input.h"
#include "platform/user/message.h"
#include "platform/user/paint.h"
#include "platform/user/screen.h"
#include "platform/user/window.h"

namespace {

// Paints its client area in the colour kept in its user data.
LRESULT PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    // The colour is read afresh at each paint, so a window made before its user data is set paints
    // black (0) until the value is stored and the window is invalidated.
    HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)));
    RECT rc;
    GetClientRect(hwnd, &rc);
    FillRect(dc, &rc, brush);
    // The brush was passed to FillRect and never selected into the DC, so it can be deleted while
    // the DC is still open.
    DeleteObject(brush);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Reads the caret state back from the system. cbSize has to be set before the call, and a failed
// call is recorded by the EXPECT while the struct still comes back.
GUITHREADINFO Info() {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  EXPECT_TRUE(GetGUIThreadInfo(0, &info));
  return info;
}

// Both windows are borderless, so the child's client origin lies at screen (100 + 50, 100 + 40) =
// (150, 140). The tests add caret positions to that origin to find screen pixels. The two colours
// differ so that a pixel tells which window it came from.
class CaretTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = u"CaretPlain";
    // The class is not unregistered in TearDown, so this runs again for each test and its result
    // is ignored.
    RegisterClassExW(&wc);
    top_ = CreateWindowExW(0, u"CaretPlain", u"", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr, nullptr, nullptr,
                           nullptr);
    SetWindowLongPtrW(top_, GWLP_USERDATA, 0x204060);
    child_ = CreateWindowExW(0, u"CaretPlain", u"", WS_CHILD | WS_VISIBLE, 50, 40, 100, 50, top_, nullptr, nullptr,
                             nullptr);
    SetWindowLongPtrW(child_, GWLP_USERDATA, 0x102030);
    // Storing new user data repaints nothing by itself. The invalidation and PaintPending bring
    // the colours to the screen before a test samples it.
    InvalidateRect(top_, nullptr, TRUE);
    PaintPending();
  }
  void TearDown() override {
    // The result is ignored, since some tests end with no caret left. Destroying top_ takes child_
    // with it.
    DestroyCaret();
    DestroyWindow(top_);
  }
  HWND top_ = nullptr;
  HWND child_ = nullptr;
};

TEST_F(CaretTest, ShowsInvertedOverItsWindowOnceShown) {
  ASSERT_TRUE(CreateCaret(child_, nullptr, 10, 4));
  ASSERT_TRUE(SetCaretPos(20, 30));
  const COLORREF painted = ScreenPixel(150 + 20, 140 + 30);
  EXPECT_EQ(painted, 0x102030u);  // a new caret is hidden
  EXPECT_FALSE(Info().flags & GUI_CARETBLINKING);
  ASSERT_TRUE(ShowCaret(child_));
  // Inverting flips each colour bit: 0x102030 ^ 0xFFFFFF = 0xEFDFCF.
  EXPECT_EQ(ScreenPixel(150 + 20, 140 + 30), 0xEFDFCFu);
  // The far corner of the 10 by 4 caret: it covers x 20 to 29 and y 30 to 33 in the child.
  EXPECT_EQ(ScreenPixel(150 + 29, 140 + 33), 0xEFDFCFu);
  EXPECT_EQ(ScreenPixel(150 + 30, 140 + 30), 0x102030u);  // just right of it
  EXPECT_EQ(ScreenPixel(150 + 20, 140 + 34), 0x102030u);  // just under it
  const GUITHREADINFO info = Info();
  EXPECT_EQ(info.hwndCaret, child_);
  EXPECT_TRUE(info.flags & GUI_CARETBLINKING);
  // The rectangle is in the client coordinates of the caret's window, with right and bottom
  // exclusive: 20 + 10 = 30 and 30 + 4 = 34.
  EXPECT_EQ(info.rcCaret.left, 20);
  EXPECT_EQ(info.rcCaret.top, 30);
  EXPECT_EQ(info.rcCaret.right, 30);
  EXPECT_EQ(info.rcCaret.bottom, 34);
  POINT p{};
  EXPECT_TRUE(GetCaretPos(&p));
  EXPECT_EQ(p.x, 20);
  EXPECT_EQ(p.y, 30);
}

// Counting hides from 1 for a new caret, the calls below give 0, 1, 2, 1 (still hidden), 0
// (shown), 0 again, then 1 (hidden). The caret shows when the count is 0.
TEST_F(CaretTest, HidingNests) {
  ASSERT_TRUE(CreateCaret(child_, nullptr, 2, 2));
  ShowCaret(child_);
  HideCaret(child_);
  // A null window means whichever window has this thread's caret, so this counts as a second hide.
  HideCaret(nullptr);
  ShowCaret(child_);
  EXPECT_FALSE(Info().flags & GUI_CARETBLINKING);
  ShowCaret(child_);
  EXPECT_TRUE(Info().flags & GUI_CARETBLINKING);
  ShowCaret(child_);  // more shows than hides keep it shown, not "more shown"
  HideCaret(child_);
  EXPECT_FALSE(Info().flags & GUI_CARETBLINKING);
  EXPECT_FALSE(ShowCaret(top_));  // not the caret's window
}

TEST_F(CaretTest, CutByItsWindowAndGoneWithIt) {
  ASSERT_TRUE(CreateCaret(child_, nullptr, 30, 4));
  SetCaretPos(90, 10);  // 10 inside the child, 20 past its right edge
  ShowCaret(child_);
  // The caret spans x 90 to 119 and y 10 to 13 of a child 100 wide, so x 95 is in the part left
  // after clipping and x 105 lies over the parent.
  EXPECT_EQ(ScreenPixel(150 + 95, 150), 0xEFDFCFu);
  EXPECT_EQ(ScreenPixel(150 + 105, 150), 0x204060u);  // the parent around the child is untouched
  DestroyWindow(child_);
  // The parent has to repaint the area the child uncovered before the last pixel is read.
  PaintPending();
  EXPECT_EQ(Info().hwndCaret, nullptr);
  EXPECT_EQ(ScreenPixel(150 + 95, 150), 0x204060u);
}

TEST_F(CaretTest, OneCaretPerThreadAndOnlyForItsOwnWindows) {
  ASSERT_TRUE(CreateCaret(child_, nullptr, 5, 5));
  ASSERT_TRUE(CreateCaret(top_, nullptr, 5, 5));  // replaces the first
  EXPECT_EQ(Info().hwndCaret, top_);
  EXPECT_FALSE(ShowCaret(child_));
  bool made = true;
  // The join makes it certain that made is written before it is read. It starts as true, so a
  // false value can come from nothing but the refused call.
  std::thread([&] { made = CreateCaret(child_, nullptr, 5, 5) != FALSE; }).join();
  EXPECT_FALSE(made);
  EXPECT_TRUE(DestroyCaret());
  EXPECT_EQ(Info().hwndCaret, nullptr);
  EXPECT_FALSE(SetCaretPos(1, 1));
}

// Records the owner-draw requests a parent gets.
std::vector<DRAWITEMSTRUCT>* g_drawn = nullptr;
LRESULT DrawParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DRAWITEM && g_drawn != nullptr) {
    // The struct is copied because the pointer in lParam is good just for the length of the
    // message.
    g_drawn->push_back(*reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
    return TRUE;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST(OwnerDrawButton, ParentDrawsItWholeThenEachChangeAtOnce) {
  RegisterStandardControls();
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DrawParentProc;
  wc.lpszClassName = u"DrawParent";
  RegisterClassExW(&wc);
  std::vector<DRAWITEMSTRUCT> drawn;
  // Set before the windows exist, so that requests sent while they are created are recorded too.
  g_drawn = &drawn;
  HWND parent = CreateWindowExW(0, u"DrawParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                                nullptr, nullptr);
  // For a child window the menu argument carries the control id, which comes back as CtlID 5.
  HWND button = CreateWindowExW(0, WC_BUTTON, u"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 10, 10, 80, 30, parent,
                                reinterpret_cast<HMENU>(static_cast<uintptr_t>(5)), nullptr, nullptr);
  PaintPending();
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn.back().itemAction, ODA_DRAWENTIRE);
  EXPECT_EQ(drawn.back().CtlType, static_cast<UINT>(ODT_BUTTON));
  EXPECT_EQ(drawn.back().CtlID, 5u);
  EXPECT_EQ(drawn.back().hwndItem, button);
  // rcItem is in the button's own client coordinates, so right is its width, 80, and not 90 as it
  // would be in the parent.
  EXPECT_EQ(drawn.back().rcItem.right, 80);
  struct Step {
    void (*act)(HWND);
    UINT action;
    UINT state;
  };
  // The steps build on each other and cannot be reordered: the press stays on while the focus
  // arrives, so the second state has both bits, and the release leaves the focus bit alone.
  static constexpr Step kSteps[] = {
      {[](HWND b) { SendMessageW(b, BM_SETSTATE, TRUE, 0); }, ODA_SELECT, ODS_SELECTED},
      {[](HWND b) { SetFocus(b); }, ODA_FOCUS, ODS_SELECTED | ODS_FOCUS},
      {[](HWND b) { SendMessageW(b, BM_SETSTATE, FALSE, 0); }, ODA_SELECT, ODS_FOCUS},
      {[](HWND b) { SetFocus(GetParent(b)); }, ODA_FOCUS, 0},
  };
  for (const Step& step : kSteps) {
    drawn.clear();
    step.act(button);
    ASSERT_EQ(drawn.size(), 1u) << step.action;  // at once, without waiting for a paint
    EXPECT_EQ(drawn[0].itemAction, step.action);
    EXPECT_EQ(drawn[0].itemState, step.state) << step.action;
    EXPECT_NE(drawn[0].hDC, nullptr);
  }
  drawn.clear();
  EnableWindow(button, FALSE);
  PaintPending();
  ASSERT_FALSE(drawn.empty());
  // Other state bits may be set as well, so the disabled bit is masked out and compared by itself.
  EXPECT_EQ(drawn.back().itemState & ODS_DISABLED, ODS_DISABLED);
  g_drawn = nullptr;
  DestroyWindow(parent);
}

}  // namespace
