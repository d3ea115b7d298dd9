// The time slider's labels: a length under an hour in minutes and seconds, a longer one in
// hours and minutes; clock times left and right; the owner's times wait for the user's drag.
#include <gtest/gtest.h>

#include <string>

#include "platform/mfc/ui/cwnd.h"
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

}  // namespace

}  // namespace time_slider_test
