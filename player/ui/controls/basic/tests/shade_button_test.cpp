// The shade button: a shadow band right of and below its face only while focused.
#include <gtest/gtest.h>

#include <vector>

#include "platform/mfc/ui/cwnd.h"
#include "player/ui/controls/basic/shade_button.h"

namespace shade_button_test {

namespace {

// The static flag lets each test call this freely: a window class name can be registered only once
// while it stays registered.
void RegisterParentClass() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"ShadeParent";
  RegisterClassExW(&wc);
}

// One pixel is enough for a face: the check at (50, 20) expects its colour far from the corner, so
// the button has to stretch it.
CBitmap* Solid(DWORD pixel) {
  auto* bitmap = new CBitmap;
  bitmap->CreateBitmap(1, 1, 1, 32, &pixel);
  return bitmap;
}

TEST(ShadeButton, ShadowBandOnlyWhileFocused) {
  RegisterParentClass();
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, u"ShadeParent", u"", WS_POPUP, CRect(0, 0, 640, 480), nullptr, 0));
  CShadeButton button(false);
  button.SetDesignSize(108, 53);
  // The low byte of a stored pixel is blue, so index 2 gets 0x40 * 3 = 0xC0, which reads back as
  // COLORREF 0x00C00000.
  for (int i = 0; i < 4; ++i) button.SetStateBitmap(i, Solid(0xFF000000u | static_cast<DWORD>(0x40 * (i + 1))));
  ASSERT_TRUE(button.Create(u"", WS_CHILD, CRect(0, 0, 108, 53), &parent, 2));
  RECT hit;
  button.GetHitRect(&hit);
  // The face ends at 100 x 40 inside the 108 x 53 control, which leaves 8 columns and 13 rows for
  // the band; (104, 45) lies in both.
  EXPECT_EQ(hit.right, 100);
  EXPECT_EQ(hit.bottom, 40);

  // A white page behind the button.
  CDC page;
  ASSERT_TRUE(page.CreateCompatibleDC(nullptr));
  CBitmap pageBitmap;
  ASSERT_TRUE(pageBitmap.CreateBitmap(108, 53, 1, 32, nullptr));
  CBitmap* oldPage = page.SelectObject(&pageBitmap);
  page.FillSolidRect(0, 0, 108, 53, 0xFFFFFF);
  const POINT at{0, 0};
  // Taken while the white bitmap is still selected into the page; pixelAt fills no backdrop of its
  // own, so the white expected there comes from this capture.
  button.CaptureBackground(&page, &at);
  page.SelectObject(oldPage);

  // Prints the whole button afresh on each call, so the pixel shows the state set just before.
  auto pixelAt = [&](int x, int y) {
    CDC mem;
    EXPECT_TRUE(mem.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    EXPECT_TRUE(bitmap.CreateBitmap(108, 53, 1, 32, nullptr));
    CBitmap* old = mem.SelectObject(&bitmap);
    button.SendMessage(WM_PRINT, reinterpret_cast<WPARAM>(mem.GetSafeHdc()), 0);
    const COLORREF p = mem.GetPixel(x, y);
    mem.SelectObject(old);
    return p;
  };
  button.SetState(CEffectButton::kNormal);
  EXPECT_EQ(pixelAt(104, 45), 0xFFFFFFu);  // no shadow
  button.SetState(CEffectButton::kFocused);
  const COLORREF shaded = pixelAt(104, 45);
  EXPECT_LT(shaded & 0xFF, 0xFFu);  // darker than the page
  EXPECT_EQ(shaded & 0xFF, (shaded >> 16) & 0xFF);  // grey
  EXPECT_EQ(pixelAt(50, 20), 0x00C00000u);  // the focused face over the shadow (blue 0xC0)
  button.DestroyWindow();
  parent.DestroyWindow();
}

}  // namespace

}  // namespace shade_button_test
