// The bars' bitmap button: its looks follow the pointer, presses and the focus as the parent
// draws it through WM_DRAWITEM; clicks and keys reach the parent; bitmaps load in order.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/mfc/ui/cwnd.h"
#include "platform/user/screen.h"
#include "platform/win32/utf.h"
#include "player/ui/controls/basic/button_ex.h"
#include "player/ui/controls/tests/input_pump.h"

namespace button_ex_test {

namespace {

// Each test's SetUp calls this, but a window class name can be registered only once per process,
// so the flag lets the first call through alone.
void RegisterParentClass() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"ButtonExParent";
  RegisterClassExW(&wc);
}

// Counts what reaches the parent: clicks from control 9 only, the id Make gives the button, and
// key messages, where one stroke counts twice (down and up).
class Parent : public CWnd {
 public:
  int clicks = 0;
  int keys = 0;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == 9) ++clicks;
    if (message == WM_KEYDOWN || message == WM_KEYUP) ++keys;
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

// A 4 x 4 bitmap of one colour (COLORREF).
HBITMAP Solid(COLORREF colour) {
  // COLORREF keeps red in the low byte, a 32-bit bitmap pixel keeps blue there, so the two are
  // swapped: 0x0000F0 becomes 0xF00000.
  const DWORD pixel = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
  const DWORD pixels[16] = {pixel, pixel, pixel, pixel, pixel, pixel, pixel, pixel,
                            pixel, pixel, pixel, pixel, pixel, pixel, pixel, pixel};
  return CreateBitmap(4, 4, 1, 32, pixels);
}

// Four different greys, so one screen pixel tells which look was drawn.
constexpr COLORREF kNormal = 0x101010, kPushed = 0x202020, kHot = 0x303030, kDisabled = 0x404040;

// SetUp builds the button object but not its window; tests set or load bitmaps first and then call
// Make.
class ButtonExTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterParentClass();
    ASSERT_TRUE(parent_.CreateEx(0, u"ButtonExParent", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
    button_ = std::make_unique<CButtonEx>();
  }
  void Make() {
    // BS_OWNERDRAW has the system ask the parent to draw the button, through WM_DRAWITEM.
    ASSERT_TRUE(button_->Create(u"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(100, 100, 200, 140), &parent_, 9));
    PaintPending();
  }
  void TearDown() override {
    // The window goes before the object that owns it, and the child before the parent. A test that
    // failed early may have no window yet.
    if (button_->m_hWnd != nullptr) button_->DestroyWindow();
    button_.reset();
    parent_.DestroyWindow();
    Pump();
  }
  // The middle of the button from Make. The parent is a borderless popup at 0,0, so its client
  // coordinates are also screen coordinates.
  static COLORREF Shown() { return ScreenPixel(150, 120); }

 public:  // the steps below act on them
  // Public because the step lambdas reach them through a ButtonExTest&, which protected access
  // from the derived test class does not allow.
  Parent parent_;
  std::unique_ptr<CButtonEx> button_;
};

TEST_F(ButtonExTest, LooksFollowPointerPressAndFocus) {
  button_->SetBitmaps(Solid(kNormal), Solid(kPushed), Solid(kHot), Solid(kDisabled));
  Make();
  struct Step {
    void (*act)(ButtonExTest&);
    COLORREF look;
    const char* what;
  };
  // Order matters: each step starts from the pointer, press and focus state the one before left
  // behind. The lambdas capture nothing, so they convert to plain function pointers and the table
  // can be constexpr.
  static constexpr Step kSteps[] = {
      {[](ButtonExTest&) {}, kNormal, "created"},
      {[](ButtonExTest&) { MoveTo(150, 120); }, kHot, "pointer over it"},
      {[](ButtonExTest&) { Mouse(MOUSEEVENTF_LEFTDOWN); }, kPushed, "held down"},
      {[](ButtonExTest&) { Mouse(MOUSEEVENTF_LEFTUP); }, kHot, "released, focused"},
      {[](ButtonExTest&) { MoveTo(20, 20); }, kNormal, "pointer gone: focus to the parent"},
      {[](ButtonExTest& t) { t.button_->SetFocus(); Pump(); }, kHot, "focused from the keyboard"},
      {[](ButtonExTest& t) { t.parent_.SetFocus(); Pump(); }, kNormal, "focus gone, pointer elsewhere"},
      {[](ButtonExTest& t) { t.button_->EnableWindow(FALSE); PaintPending(); }, kDisabled, "disabled"},
  };
  for (const Step& step : kSteps) {
    step.act(*this);
    EXPECT_EQ(Shown(), step.look) << step.what;
  }
  // The single press and release in the steps; moving, focusing and disabling add no click.
  EXPECT_EQ(parent_.clicks, 1);
  EXPECT_EQ(CWnd::GetFocus(), &parent_);
}

TEST_F(ButtonExTest, KeysGoToTheParentUnprocessed) {
  button_->SetBitmaps(Solid(kNormal), Solid(kPushed), Solid(kHot), Solid(kDisabled));
  Make();
  button_->SetFocus();
  Pump();
  for (WORD key : {VK_SPACE, VK_RETURN, VK_LEFT}) {
    SendKeyStroke(key);
    Pump();
  }
  // Three strokes, each a key down and a key up.
  EXPECT_EQ(parent_.keys, 6);
  EXPECT_EQ(parent_.clicks, 0);  // Space did not press it
}

TEST_F(ButtonExTest, LoadBitmapsStopsAtTheFirstMissingFileAndLooksFallBackToNormal) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "button_ex";
  std::filesystem::create_directories(dir);
  const std::string normal = (dir / "normal.bmp").string(), pushed = (dir / "pushed.bmp").string();
  const std::string disabled = (dir / "disabled.bmp").string();
  for (const auto& [path, colour] : {std::pair{normal, kNormal}, std::pair{pushed, kPushed}, std::pair{disabled, kDisabled}}) {
    HBITMAP b = Solid(colour);
    ASSERT_TRUE(GdiSaveBmp(b, path, false));
    DeleteObject(b);
  }
  const std::u16string missing = Utf8ToUtf16((dir / "missing.bmp").string());
  // The third path, the hot look, does not exist: the call returns false, the two bitmaps before
  // it stay loaded and the disabled one is left empty although its file is there.
  EXPECT_FALSE(button_->LoadBitmaps(Utf8ToUtf16(normal).c_str(), Utf8ToUtf16(pushed).c_str(), missing.c_str(),
                                    Utf8ToUtf16(disabled).c_str()));
  EXPECT_NE(button_->GetBitmap(CButtonEx::kNormal).m_hObject, nullptr);
  EXPECT_NE(button_->GetBitmap(CButtonEx::kPushed).m_hObject, nullptr);
  EXPECT_EQ(button_->GetBitmap(CButtonEx::kHot).m_hObject, nullptr);
  EXPECT_EQ(button_->GetBitmap(CButtonEx::kDisabled).m_hObject, nullptr);  // after the missing one: not tried
  // An index that is no look yields the normal bitmap, the very same object.
  EXPECT_EQ(&button_->GetBitmap(7), &button_->GetBitmap(CButtonEx::kNormal));
  Make();
  MoveTo(150, 120);
  EXPECT_EQ(Shown(), kNormal);  // no hot bitmap: the normal one stands in
  Mouse(MOUSEEVENTF_LEFTDOWN);
  EXPECT_EQ(Shown(), kPushed);
  Mouse(MOUSEEVENTF_LEFTUP);
  EXPECT_EQ(parent_.clicks, 1);
  // Null paths are passed over without counting as failures, so the disabled look can be loaded
  // alone.
  EXPECT_TRUE(button_->LoadBitmaps(nullptr, nullptr, nullptr, Utf8ToUtf16(disabled).c_str()));
  EXPECT_NE(button_->GetBitmap(CButtonEx::kDisabled).m_hObject, nullptr);
}

TEST_F(ButtonExTest, CreationStopsDoubleClicksForTheWholeButtonClass) {
  Make();
  // The style belongs to the window class, not to one window. Without CS_DBLCLKS a quick second
  // press arrives as another WM_LBUTTONDOWN instead of WM_LBUTTONDBLCLK.
  EXPECT_EQ(GetClassLongPtrW(button_->m_hWnd, GCL_STYLE) & CS_DBLCLKS, 0u);
  // An ordinary button created afterwards shares that class and so shows the same change.
  CButton plain;
  ASSERT_TRUE(plain.Create(u"", WS_CHILD, CRect(0, 0, 10, 10), &parent_, 3));
  EXPECT_EQ(GetClassLongPtrW(plain.m_hWnd, GCL_STYLE) & CS_DBLCLKS, 0u);
  plain.DestroyWindow();
}

}  // namespace

}  // namespace button_ex_test
