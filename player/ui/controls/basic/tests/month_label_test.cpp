// The month label on the virtual clock: rolls across a year in both directions, a second roll
// finishes the first, month names in the locale's own words.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/mfc/ui/cwnd.h"
#include "platform/testing/scoped_time_zone.h"
#include "platform/win32/clock.h"
#include "player/ui/controls/basic/month_label.h"
#include "player/ui/controls/tests/input_pump.h"

namespace month_label_test {

namespace {

void RegisterParentClass() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"MonthParent";
  RegisterClassExW(&wc);
}

// LC_TIME from the locales the ui_locales fixture builds, back to "C" afterwards.
class ScopedTimeLocale {
 public:
  explicit ScopedTimeLocale(const char* name) {
    setenv("LOCPATH", UI_LOCALES, 1);
    ok_ = std::setlocale(LC_TIME, name) != nullptr;
  }
  ~ScopedTimeLocale() { std::setlocale(LC_TIME, "C"); }
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

class MonthLabelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterParentClass();
    ASSERT_TRUE(parent_.CreateEx(0, u"MonthParent", u"", WS_POPUP, CRect(0, 0, 640, 480), nullptr, 0));
    label_.SetDesignSize(120, 40);
    label_.currentMonth = CTime(2026, 1, 15, 12, 0, 0);
    ASSERT_TRUE(label_.Create(u"", WS_CHILD, CRect(0, 0, 120, 40), &parent_, 3));
  }
  void TearDown() override {
    label_.DestroyWindow();
    parent_.DestroyWindow();
    Pump();
  }
  // Ticks until the roll ends; returns how many.
  int RunRoll() {
    int ticks = 0;
    while (label_.Rolling() && ticks < 100) {
      clock_.Advance(30);
      Pump();
      ++ticks;
    }
    return ticks;
  }

  ScopedTimeZone zone_{"Europe/Berlin"};
  VirtualClock clock_;
  CWnd parent_;
  CMonthLabel label_;
};

TEST_F(MonthLabelTest, RollsAcrossTheYearInBothDirections) {
  label_.ScrollMonth(-1);
  EXPECT_EQ(label_.Offset(), 10);  // December comes down from above
  EXPECT_EQ(label_.NextMonth().GetYear(), 2025);
  EXPECT_EQ(label_.NextMonth().GetMonth(), 12);
  EXPECT_EQ(label_.NextMonth().GetHour(), 0);
  EXPECT_EQ(label_.NextMonth().GetDay(), 1);
  clock_.Advance(30);
  Pump();
  EXPECT_EQ(label_.Offset(), 12);
  EXPECT_EQ(RunRoll(), 15);  // 10 to past 40 in steps of 2
  EXPECT_EQ(label_.currentMonth.GetMonth(), 12);
  EXPECT_EQ(label_.Offset(), 0);

  label_.ScrollMonth(+1);
  EXPECT_EQ(label_.Offset(), -10);  // January comes up from below
  clock_.Advance(30);
  Pump();
  EXPECT_EQ(label_.Offset(), -12);
  RunRoll();
  EXPECT_EQ(label_.currentMonth.GetYear(), 2026);
  EXPECT_EQ(label_.currentMonth.GetMonth(), 1);
}

TEST_F(MonthLabelTest, ASecondRollFinishesTheFirst) {
  label_.ScrollMonth(+1);
  clock_.Advance(90);
  Pump();
  label_.ScrollMonth(+1);
  EXPECT_EQ(label_.currentMonth.GetMonth(), 2);
  EXPECT_EQ(label_.NextMonth().GetMonth(), 3);
  EXPECT_EQ(label_.Offset(), -10);
  RunRoll();
  EXPECT_EQ(label_.currentMonth.GetMonth(), 3);
}

TEST_F(MonthLabelTest, MonthNamesInTheLocalesWords) {
  struct Case {
    const char* locale;
    const char16_t* december;
  };
  static constexpr Case kCases[] = {{"en_US.UTF-8", u"Dec"}, {"de_DE.UTF-8", u"Dez"}};
  for (const Case& c : kCases) {
    ScopedTimeLocale locale(c.locale);
    ASSERT_TRUE(locale.ok()) << c.locale << " is missing from " << UI_LOCALES << " (the ui_locales fixture builds it)";
    EXPECT_EQ(std::u16string(CTime(2025, 12, 1, 0, 0, 0).Format(u"%b").GetString()), c.december);
  }
}

// The label names the month in the player's language whatever the process's LC_TIME (the player
// runs with the C library's locale, which is neither the language chosen in it nor fixed).
TEST_F(MonthLabelTest, TheMonthIsNamedInThePlayersLanguageWhateverTheTimeLocale) {
  struct Row {
    const char* timeLocale;
    int language;
    const char16_t* december;
  };
  static constexpr Row kRows[] = {
      {"C", 1033, u"Dec"}, {"C", 1031, u"Dez"}, {"en_US.UTF-8", 1031, u"Dez"}, {"de_DE.UTF-8", 1033, u"Dec"}};
  label_.currentMonth = CTime(2025, 12, 1, 0, 0, 0);
  // The label as printed.
  auto printed = [this](int language) {
    label_.language = language;
    CDC mem;
    EXPECT_TRUE(mem.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    EXPECT_TRUE(bitmap.CreateBitmap(120, 40, 1, 32, nullptr));
    CBitmap* old = mem.SelectObject(&bitmap);
    mem.FillSolidRect(0, 0, 120, 40, 0);
    label_.SendMessage(WM_PRINT, reinterpret_cast<WPARAM>(mem.GetSafeHdc()), 0);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 120; ++x) pixels.push_back(mem.GetPixel(x, y));
    }
    mem.SelectObject(old);
    return pixels;
  };
  const std::vector<COLORREF> english = printed(1033), german = printed(1031);
  EXPECT_NE(english, german) << "the label shows no word of its language";
  for (const Row& row : kRows) {
    ScopedTimeLocale locale(row.timeLocale);
    ASSERT_TRUE(locale.ok()) << row.timeLocale << " is missing from " << UI_LOCALES;
    const std::string name = std::string(row.timeLocale) + " " + std::to_string(row.language);
    EXPECT_EQ(printed(row.language), row.language == 1031 ? german : english) << name;
    EXPECT_EQ(std::u16string(label_.MonthName(label_.currentMonth).GetString()), std::u16string(row.december)) << name;
  }
}

}  // namespace

}  // namespace month_label_test
