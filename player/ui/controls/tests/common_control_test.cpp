// The control base through real window messages: scale, the parent colour request, dimming
// under the parent's modal loop, key forwarding to the owner, mouse moves to the parent.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/mfc/ui/cpaintdc.h"
#include "platform/mfc/ui/cwnd.h"
#include "player/ui/controls/common_control.h"
#include "player/ui/controls/tests/input_pump.h"

namespace common_control_test {

namespace {

constexpr COLORREF kMagenta = 0x00FF00FF;
constexpr COLORREF kRed = 0x000000FF;

void RegisterPlainClass() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"PlainCtl";
  RegisterClassExW(&wc);
}

// Records every message it is sent or posted.
class RecordingWnd : public CWnd {
 public:
  struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  std::vector<Seen> seen;
  int Count(UINT message) const {
    int n = 0;
    for (const Seen& s : seen) n += s.message == message;
    return n;
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    seen.push_back({message, wParam, lParam});
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

// Fills its design area magenta with a red lower-right quarter.
class SampleControl : public CCommonControl {
 public:
  SampleControl() : CCommonControl(WM_CTLCOLORBTN) {}
  int draws = 0, keys = 0, chars = 0;
  int lastBkMode = 0;
  HGDIOBJ lastBuffer = nullptr;  // the bitmap drawn into
  bool drawNothing = false;

 protected:
  void Draw(CDC* dc, const RECT*, CDC*) override {
    ++draws;
    lastBkMode = dc->GetBkMode();
    lastBuffer = dc->GetCurrentBitmap() != nullptr ? dc->GetCurrentBitmap()->m_hObject : nullptr;
    if (drawNothing) return;
    dc->FillSolidRect(0, 0, designSize_.cx, designSize_.cy, kMagenta);
    dc->FillSolidRect(designSize_.cx / 2, designSize_.cy / 2, designSize_.cx / 2, designSize_.cy / 2, kRed);
  }
  void OnKeyDown(UINT, UINT, UINT) { ++keys; }
  void OnChar(UINT, UINT, UINT) { ++chars; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(SampleControl, CCommonControl)
  ON_WM_KEYDOWN()
  ON_WM_CHAR()
END_MESSAGE_MAP()

class CommonControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterPlainClass();
    ASSERT_TRUE(parent_.CreateEx(0, u"PlainCtl", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0));
  }
  void TearDown() override {
    if (control_.m_hWnd != nullptr) control_.DestroyWindow();
    parent_.DestroyWindow();
    Pump();
  }
  void CreateControl(int designCx, int designCy, DWORD exStyle = 0) {
    if (designCx > 0) control_.SetDesignSize(designCx, designCy);
    ASSERT_TRUE(control_.CreateEx(exStyle, u"PlainCtl", u"", WS_CHILD | WS_VISIBLE, CRect(30, 40, 230, 140), &parent_, 7));
  }
  // The control as PrintClient draws it, one pixel.
  COLORREF PrintedPixel(int x, int y, const char* png = nullptr) {
    CDC mem;
    EXPECT_TRUE(mem.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    EXPECT_TRUE(bitmap.CreateBitmap(200, 100, 1, 32, nullptr));
    CBitmap* old = mem.SelectObject(&bitmap);
    mem.FillSolidRect(0, 0, 200, 100, 0x00123456);
    control_.SendMessage(WM_PRINT, reinterpret_cast<WPARAM>(mem.GetSafeHdc()), 0);
    const COLORREF pixel = mem.GetPixel(x, y);
    mem.SelectObject(old);
    if (png != nullptr) GdiSavePng(static_cast<HBITMAP>(bitmap.m_hObject), png, false);
    return pixel;
  }

  RecordingWnd parent_;
  SampleControl control_;
};

// A size before the design size would give an infinite scale: the scale stays 1 and nothing is
// drawn until the design size is known and the next size comes.
TEST_F(CommonControlTest, SizeBeforeDesignSizeKeepsScaleOne) {
  CreateControl(0, 0);
  EXPECT_EQ(control_.GetScaleX(), 1.0f);
  EXPECT_EQ(control_.GetScaleY(), 1.0f);
  EXPECT_NE(PrintedPixel(5, 5), kMagenta);
  EXPECT_EQ(control_.draws, 0);
  control_.SetDesignSize(100, 50);
  EXPECT_EQ(control_.GetScaleX(), 1.0f);  // the scale waits for the next size
  control_.MoveWindow(30, 40, 200, 100);
  control_.MoveWindow(30, 40, 300, 100);
  EXPECT_EQ(control_.GetScaleX(), 3.0f);
  EXPECT_EQ(control_.GetScaleY(), 2.0f);
}

TEST_F(CommonControlTest, PaintAsksTheParentOnceAndScalesTheDesign) {
  CreateControl(100, 50);
  EXPECT_EQ(control_.GetScaleX(), 2.0f);
  parent_.seen.clear();
  control_.Invalidate(FALSE);
  control_.UpdateWindow();
  EXPECT_EQ(parent_.Count(WM_CTLCOLORBTN), 1);
  EXPECT_EQ(control_.draws, 1);
  const auto dir = std::filesystem::path(::testing::TempDir());
  EXPECT_EQ(PrintedPixel(10, 10, (dir / "common_control.png").c_str()), kMagenta);
  EXPECT_EQ(PrintedPixel(190, 90), kRed);
  EXPECT_EQ(PrintedPixel(99, 49), kMagenta);
  EXPECT_EQ(PrintedPixel(100, 50), kRed);
  EXPECT_EQ(parent_.Count(WM_CTLCOLORBTN), 5);
}

// Under the parent's modal loop the control is darkened by black at alpha 100: magenta becomes
// 0x9B009B, and so does the colour key of a layered render, for that render only.
TEST_F(CommonControlTest, DimmedWhileTheParentRunsAModalLoop) {
  CreateControl(100, 50);
  parent_.m_nFlags |= WF_CONTINUEMODAL;
  EXPECT_EQ(PrintedPixel(10, 10), 0x009B009Bu);
  EXPECT_EQ(control_.GetColorKey(), kMagenta);  // printing leaves the key
  control_.RenderLayered();
  EXPECT_EQ(control_.GetColorKey(), 0x009B009Bu);
  control_.dimInModalLoop = false;
  EXPECT_EQ(PrintedPixel(10, 10), kMagenta);
  control_.RenderLayered();
  EXPECT_EQ(control_.GetColorKey(), kMagenta);
  parent_.m_nFlags &= ~WF_CONTINUEMODAL;
}

// A layered render fills with the colour key first; text drawn after it must not take the key
// as its background, or every caption becomes a see-through hole.
TEST_F(CommonControlTest, LayeredRenderDrawsTextWithoutTheKeyBehindIt) {
  CreateControl(100, 50);
  control_.RenderLayered();
  EXPECT_EQ(control_.lastBkMode, TRANSPARENT);
}

// Each way of drawing works in a back buffer, which must not stay behind with the control: left
// selected in a memory DC it could not be deleted, and every paint of every control kept one
// (2.5 MB for the guide's grid at 1920 x 1080). A paint draws into the one buffer the thread's
// controls share, kept so that an animation tick allocates nothing: it is the same buffer paint
// after paint, and no DC holds it between paints. A print and a layered render make their own.
TEST_F(CommonControlTest, NoWayOfDrawingLeavesItsBackBufferBehind) {
  CreateControl(100, 50);
  enum class Way { Paint, Print, Layered };
  struct Case {
    const char* name;
    Way way;
  };
  constexpr Case kCases[] = {{"paint", Way::Paint}, {"print", Way::Print}, {"layered render", Way::Layered}};
  for (const Case& c : kCases) {
    control_.lastBuffer = nullptr;
    switch (c.way) {
      case Way::Paint:
        control_.Invalidate(FALSE);
        control_.UpdateWindow();
        break;
      case Way::Print: EXPECT_EQ(PrintedPixel(10, 10), kMagenta) << c.name; break;
      case Way::Layered: control_.RenderLayered(); break;
    }
    ASSERT_NE(control_.lastBuffer, nullptr) << c.name;
    if (c.way != Way::Paint) {
      EXPECT_EQ(GetObjectType(control_.lastBuffer), 0u) << c.name << ": the back buffer is still there";
      continue;
    }
    const HGDIOBJ shared = control_.lastBuffer;
    HDC probe = CreateCompatibleDC(nullptr);
    const HGDIOBJ old = SelectObject(probe, shared);
    EXPECT_NE(old, nullptr) << "a DC still holds the paint buffer";
    if (old != nullptr) SelectObject(probe, old);
    DeleteDC(probe);
    control_.Invalidate(FALSE);
    control_.UpdateWindow();
    EXPECT_EQ(control_.lastBuffer, shared) << "a second paint made a buffer of its own";
  }
}

// The kept paint buffer holds the last paint's pixels; a paint still starts from the black of a
// fresh buffer, so what a control leaves undrawn is not the last picture.
TEST_F(CommonControlTest, APaintStartsFromBlackWhateverTheLastOneLeft) {
  CreateControl(100, 50);
  control_.Invalidate(FALSE);
  control_.UpdateWindow();
  CClientDC before(&control_);
  ASSERT_EQ(before.GetPixel(10, 10), kMagenta);
  control_.drawNothing = true;
  control_.Invalidate(FALSE);
  control_.UpdateWindow();
  CClientDC after(&control_);
  EXPECT_EQ(after.GetPixel(10, 10), 0u);
  EXPECT_EQ(after.GetPixel(190, 90), 0u);
}

TEST_F(CommonControlTest, KeysGoToTheOwnerOnlyAndCharactersStay) {
  RecordingWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, u"PlainCtl", u"", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
  CreateControl(100, 50);
  control_.SendMessage(WM_KEYDOWN, VK_LEFT, 0);
  EXPECT_EQ(control_.keys, 1);  // no owner yet: the control handles it
  control_.SetOwner(&owner);
  control_.SendMessage(WM_KEYDOWN, VK_LEFT, 0);
  control_.SendMessage(WM_CHAR, u'a', 0);
  Pump();
  EXPECT_EQ(control_.keys, 1);
  EXPECT_EQ(control_.chars, 1);
  EXPECT_EQ(owner.Count(WM_KEYDOWN), 1);
  EXPECT_EQ(owner.Count(WM_CHAR), 0);
  owner.DestroyWindow();
  control_.SendMessage(WM_KEYDOWN, VK_LEFT, 0);  // the owner is gone: handled here again
  EXPECT_EQ(control_.keys, 2);
}

TEST_F(CommonControlTest, MouseMovesReachTheParentInItsCoordinates) {
  CreateControl(100, 50);
  struct Case {
    int x, y, parentX, parentY;
  };
  static constexpr Case kCases[] = {{0, 0, 30, 40}, {-5, 7, 25, 47}, {150, -40, 180, 0}};
  for (const Case& c : kCases) {
    parent_.seen.clear();
    control_.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(c.x), static_cast<WORD>(c.y)));
    Pump();
    ASSERT_EQ(parent_.Count(WM_MOUSEMOVE), 1) << c.x << "," << c.y;
    for (const auto& s : parent_.seen) {
      if (s.message != WM_MOUSEMOVE) continue;
      EXPECT_EQ(GET_X_LPARAM(s.lParam), c.parentX);
      EXPECT_EQ(GET_Y_LPARAM(s.lParam), c.parentY);
      EXPECT_EQ(s.wParam, static_cast<WPARAM>(MK_LBUTTON));
    }
  }
}

TEST_F(CommonControlTest, SnapshotShowsBehindUntilTheControlMoves) {
  CreateControl(100, 50);
  CDC page;
  ASSERT_TRUE(page.CreateCompatibleDC(nullptr));
  CBitmap pageBitmap;
  ASSERT_TRUE(pageBitmap.CreateBitmap(1280, 1024, 1, 32, nullptr));
  CBitmap* old = page.SelectObject(&pageBitmap);
  page.FillSolidRect(0, 0, 1280, 1024, 0x0000FF00);
  const POINT at{10, 10};
  control_.CaptureBackground(&page, &at);
  page.SelectObject(old);
  EXPECT_TRUE(control_.HasBackground());
  control_.MoveWindow(31, 40, 200, 100);
  EXPECT_FALSE(control_.HasBackground());
}

}  // namespace

}  // namespace common_control_test
