// The time slider's labels: a length under an hour in minutes and seconds, a longer one in
// hours and minutes; clock times left and right; the owner's times wait for the user's drag.
#include <gtest/gtest.h>

#include <string>

#include <memory>
#include <vector>

#include "platform/mfc/ui/cwnd.h"
#include "platform/user/screen.h"
#include "platform/testing/scoped_time_zone.h"
#include "player/ui/controls/basic/time_slider.h"

namespace time_slider_test {

namespace {

std::u16string S(const CString& text) { return std::u16string(text.GetString()); }

TEST(TimeSlider, LengthAndClockLabels) {
  ScopedTimeZone zone("Europe/Berlin");
  struct Case {
    int lengthMode;
    int hour, minute, second;
    const char16_t* right;
  };
  static constexpr Case kCases[] = {{1, 0, 42, 10, u"42:10"}, {1, 1, 5, 0, u"01:05"}, {0, 21, 7, 30, u"21:07"}};
  for (const Case& c : kCases) {
    CTimeSlider slider(nullptr, c.lengthMode);
    slider.SetStartTime(CTime(2026, 12, 12, 20, 30, 0));
    slider.SetEndTime(CTime(2026, 12, 12, c.hour, c.minute, c.second));
    slider.SetCurrentTime(CTime(2026, 12, 12, 20, 45, 9), FALSE);
    EXPECT_EQ(S(slider.RightLabel()), c.right);
    EXPECT_EQ(S(slider.LeftLabel()), c.lengthMode ? u"" : u"20:30");
    EXPECT_EQ(S(slider.ThumbLabel()), u"20:45:09");
  }
}

TEST(TimeSlider, LayoutCentresTheChannelInThePanel) {
  CTimeSlider slider(nullptr, 0);
  slider.SetDesignSize(719, 89);
  auto image = [](int w, int h) {
    auto* bitmap = new CBitmap;
    std::vector<DWORD> pixels(static_cast<size_t>(w * h), 0xFF808080u);
    bitmap->CreateBitmap(w, h, 1, 32, pixels.data());
    return bitmap;
  };
  slider.SetStateBitmap(3, image(719, 49));
  slider.SetStateBitmap(0, image(519, 9));
  slider.SetStateBitmap(1, image(519, 9));
  slider.SetStateBitmap(2, image(12, 20));
  const RECT panel = slider.GetPanelRect();
  const RECT channel = slider.GetChannelRect();
  EXPECT_EQ(panel.top, 40);
  EXPECT_EQ(channel.left, 100);
  EXPECT_EQ(channel.top, 20 + 40);
  EXPECT_EQ(channel.right - channel.left, 519);
  slider.SetRange(0, 3600, FALSE);
  slider.SetPos(1800);
  const RECT thumb = slider.GetThumbRect();
  EXPECT_EQ((thumb.left + thumb.right) / 2, 100 + 259);
  EXPECT_EQ(thumb.top, 40);
}

// A green window under the slider, as the picture is under the time-shift slider.
class GreenWindow : public CWnd {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_PAINT) {
      PAINTSTRUCT ps;
      HDC dc = ::BeginPaint(m_hWnd, &ps);
      RECT all;
      ::GetClientRect(m_hWnd, &all);
      HBRUSH green = ::CreateSolidBrush(RGB(0, 200, 0));
      ::FillRect(dc, &all, green);
      ::DeleteObject(green);
      ::EndPaint(m_hWnd, &ps);
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

// Above its panel the slider shows only the thumb's time: the rest of that strip is see-through,
// also after the window system asks the slider to paint (it drew its back buffer's black there).
TEST(TimeSlider, TheStripAboveThePanelIsSeeThroughAfterAPaint) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"TimeSliderUnder";
  RegisterClassExW(&wc);
  GreenWindow under;
  ASSERT_TRUE(under.CreateEx(0, u"TimeSliderUnder", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 800, 200), nullptr, 0));
  PaintPending();
  CTimeSlider slider(&under, 0);
  auto image = [](int w, int h, DWORD pixel) {
    auto* bitmap = new CBitmap;
    std::vector<DWORD> pixels(static_cast<size_t>(w * h), pixel);
    bitmap->CreateBitmap(w, h, 1, 32, pixels.data());
    return bitmap;
  };
  std::unique_ptr<CBitmap> images[] = {std::unique_ptr<CBitmap>(image(540, 12, 0xFF3060C0u)),
                                       std::unique_ptr<CBitmap>(image(540, 12, 0xFF404040u)),
                                       std::unique_ptr<CBitmap>(image(22, 56, 0xFF2080FFu)),
                                       std::unique_ptr<CBitmap>(image(719, 56, 0xFFF0F0F0u))};
  for (int i = 0; i < 4; ++i) slider.SetStateBitmap(i, images[i].get());
  slider.SetDesignSize(719, 89);
  slider.SetRange(0, 100, FALSE);
  slider.SetPos(0);
  ASSERT_TRUE(slider.Create(WS_EX_LAYERED, WS_POPUP | WS_VISIBLE, CRect(40, 40, 759, 129), &under));
  slider.RenderLayered();
  PaintPending();
  auto green = [](COLORREF c) { return GetGValue(c) == 200 && GetRValue(c) == 0 && GetBValue(c) == 0; };
  // Right of the thumb's time, above the panel; and the panel itself.
  EXPECT_TRUE(green(ScreenPixel(40 + 600, 40 + 10))) << std::hex << ScreenPixel(640, 50);
  EXPECT_EQ(ScreenPixel(40 + 360, 40 + 80), RGB(0xF0, 0xF0, 0xF0)) << "the panel";
  ::InvalidateRect(slider.m_hWnd, nullptr, TRUE);
  PaintPending();
  EXPECT_TRUE(green(ScreenPixel(40 + 600, 40 + 10))) << "after a paint: " << std::hex << ScreenPixel(640, 50);
  for (int i = 0; i < 4; ++i) slider.SetStateBitmap(i, nullptr);
  slider.DestroyWindow();
  under.DestroyWindow();
}

}  // namespace

}  // namespace time_slider_test
