// The calendars driven as a person drives them: the pointer and the keys through SendInput, the
// blink and the month slide on the virtual clock; every month 1990-2040 against C++20 <chrono>
// and against ncal's layout.
#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/mfc/ui/cwnd.h"
#include "platform/testing/scoped_time_zone.h"
#include "platform/win32/clock.h"
#include "player/ui/controls/calendar/calendar_ctrl.h"
#include "player/ui/controls/tests/input_pump.h"

namespace calendar_test {

namespace {

namespace chr = std::chrono;

// Cell 40 x 30, header 40 x 20, gap 2: pitch 42, grid top 22, row height 30 at a height of 202.
constexpr int kCellWidth = 40, kCellHeight = 30, kHeaderHeight = 20;
constexpr int kWidth = 7 * 42, kHeight = 202;
constexpr int kOriginX = 100, kOriginY = 50;  // the calendar's place on the parent (and screen)

void RegisterParentClass() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"CalendarParent";
  RegisterClassExW(&wc);
}

class Parent : public CWnd {
 public:
  std::vector<WPARAM> notices;
  std::vector<std::pair<UINT, WPARAM>> keys;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_CONTROL_NOTIFY) notices.push_back(wParam);
    if (message == WM_KEYDOWN || message == WM_KEYUP) keys.emplace_back(message, wParam);
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

CBitmap* Solid(int w, int h, DWORD colour) {
  auto* bitmap = new CBitmap;
  std::vector<DWORD> pixels(static_cast<size_t>(w * h), colour);
  bitmap->CreateBitmap(w, h, 1, 32, pixels.data());
  return bitmap;
}

struct Day {
  int year, month, day;
};
int WeekdayCell(Day d) {  // 1 Sunday .. 7 Saturday, by <chrono>
  return static_cast<int>(
             chr::weekday(chr::sys_days(chr::year(d.year) / chr::month(static_cast<unsigned>(d.month)) /
                                        chr::day(static_cast<unsigned>(d.day))))
                 .c_encoding()) +
         1;
}
int LastDay(int year, int month) {
  return static_cast<int>(
      static_cast<unsigned>((chr::year(year) / chr::month(static_cast<unsigned>(month)) / chr::last).day()));
}

class CalendarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterParentClass();
    ASSERT_TRUE(parent_.CreateEx(0, u"CalendarParent", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0));
  }
  void TearDown() override {
    if (calendar_ && calendar_->m_hWnd) calendar_->DestroyWindow();
    calendar_.reset();
    parent_.DestroyWindow();
    Pump();
  }
  template <class Control>
  Control* Make(int height = kHeight) {
    auto control = std::make_unique<Control>();
    control->SetDesignSize(kWidth, height);
    const int images = std::is_same_v<Control, CWeekCalendarCtrl> ? 10 : 5;
    for (int i = 0; i < images; ++i) {
      const bool header = i >= 4;
      control->SetStateBitmap(i, Solid(kCellWidth, header ? kHeaderHeight : kCellHeight, 0xFF101010u * (i + 1)));
    }
    Control* raw = control.get();
    calendar_ = std::move(control);
    EXPECT_TRUE(raw->CreateEx(0, u"CalendarParent", u"Calendar", WS_CHILD | WS_VISIBLE,
                              CRect(kOriginX, kOriginY, kOriginX + kWidth, kOriginY + height), &parent_, 3427));
    return raw;
  }
  // Screen point of the middle of cell n (1..42).
  static POINT CellMiddle(int n) {
    const int column = (n - 1) % 7, row = (n - 1) / 7;
    return POINT{kOriginX + column * 42 + kCellWidth / 2, kOriginY + 22 + row * 30 + kCellHeight / 2};
  }
  static void PointAt(int n) {
    const POINT p = CellMiddle(n);
    MoveTo(p.x, p.y);
  }
  static void Key(WORD vk) {
    SendKeyStroke(vk);
    Pump();
  }
  void Refocus() {
    parent_.SetFocus();
    calendar_->SetFocus();
    Pump();
  }
  int ParentKeyDowns(WORD vk) const {
    int n = 0;
    for (const auto& [message, key] : parent_.keys) n += message == WM_KEYDOWN && key == vk;
    return n;
  }

  Parent parent_;
  std::unique_ptr<CCalendarCtrl> calendar_;
};

// Each month's first day lies in the cell of its weekday; Down stops at 35 when the month ends on
// a Saturday and at 35 + L otherwise (L the weekday of its last day), by <chrono>'s calendar.
TEST_F(CalendarTest, EveryMonthFrom1990To2040AgainstChrono) {
  ScopedTimeZone zone("Europe/Berlin");
  CCalendarCtrl* calendar = Make<CCalendarCtrl>();
  for (int year = 1990; year <= 2040; ++year) {
    for (int month = 1; month <= 12; ++month) {
      const int first = WeekdayCell({year, month, 1});
      calendar->date = CTime(year, month, 1, 12, 0, 0);
      // Focus, pointer and key go in order through the queue, with one paint a step.
      parent_.SetFocus();
      calendar->SetFocus();
      ASSERT_EQ(calendar->FocusCell(), first) << year << "-" << month;
      EXPECT_EQ(calendar->FirstDayCell(), first);
      const int last = WeekdayCell({year, month, LastDay(year, month)});
      const int limit = last == 7 ? 35 : 35 + last;
      POINT p = CellMiddle(limit - 7);
      SetCursorPos(p.x, p.y);
      SendKeyStroke(VK_DOWN);
      Pump();
      EXPECT_EQ(calendar->FocusCell(), limit) << year << "-" << month << ": Down to the limit moves";
      const int refusedBefore = ParentKeyDowns(VK_DOWN);
      p = CellMiddle(limit - 6);
      SetCursorPos(p.x, p.y);
      SendKeyStroke(VK_DOWN);
      Pump();
      EXPECT_EQ(calendar->FocusCell(), limit - 6) << year << "-" << month << ": Down past the limit stays";
      EXPECT_EQ(ParentKeyDowns(VK_DOWN), refusedBefore + 1) << "and goes to the page";
    }
  }
}

// ncal -b -y YEAR (one process a year) lays out the same weeks: every day's row and column, and a
// click on each month's last day in ncal's cell picks that day.
TEST_F(CalendarTest, NcalLayoutOfEveryYear) {
  ScopedTimeZone zone("America/New_York");
  CCalendarCtrl* calendar = Make<CCalendarCtrl>();
  for (int year = 1990; year <= 2040; ++year) {
    const std::string command = std::string("LC_ALL=C ") + NCAL + " -h -b -y " + std::to_string(year);
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_TRUE(pipe) << command;
    std::vector<std::string> lines;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
      std::string line(buffer);
      if (!line.empty() && line.back() == '\n') line.pop_back();
      lines.push_back(line);
    }
    ASSERT_EQ(pclose(pipe), 0) << command;
    // Each band of three months: the weekday header line, then six week lines.
    int month = 0;
    for (size_t i = 0; i < lines.size() && month < 12; ++i) {
      if (lines[i].rfind("Su Mo Tu", 0) != 0) continue;
      for (int band = 0; band < 3; ++band, ++month) {
        const int m = month + 1;
        calendar->date = CTime(year, m, 1, 12, 0, 0);
        const int first = calendar->FirstDayCell();
        int seen = 0, lastRow = -1, lastColumn = -1;
        for (int row = 0; row < 6 && i + 1 + row < lines.size(); ++row) {
          const std::string& week = lines[i + 1 + row];
          for (int column = 0; column < 7; ++column) {
            const size_t at = static_cast<size_t>(band * 22 + column * 3);
            if (at + 2 > week.size()) continue;
            const std::string field = week.substr(at, 2);
            if (field == "  ") continue;
            const int day = std::stoi(field);
            const int cell = first + day - 1;
            EXPECT_EQ((cell - 1) / 7, row) << year << "-" << m << "-" << day;
            EXPECT_EQ((cell - 1) % 7, column) << year << "-" << m << "-" << day;
            ++seen;
            if (day == LastDay(year, m)) lastRow = row, lastColumn = column;
          }
        }
        EXPECT_EQ(seen, LastDay(year, m)) << year << "-" << m;
        ASSERT_GE(lastRow, 0);
        parent_.notices.clear();
        const int n = lastRow * 7 + lastColumn + 1;
        const POINT p = CellMiddle(n);
        SendMouseClick(p.x, p.y);
        Pump();
        EXPECT_EQ(calendar->date.GetDay(), LastDay(year, m)) << year << "-" << m;
        EXPECT_EQ(calendar->date.GetMonth(), m);
        EXPECT_EQ(parent_.notices.size(), 1u);
      }
      i += 6;
    }
    EXPECT_EQ(month, 12) << year;
  }
}

// A pointer pick carries 02:00, a key pick 00:00; the days outside the month pick the
// neighbouring month's; a release on another cell picks nothing.
TEST_F(CalendarTest, PicksByPointerAtTwoAndByKeysAtMidnight) {
  ScopedTimeZone zone("Europe/Berlin");
  CCalendarCtrl* calendar = Make<CCalendarCtrl>();
  calendar->date = CTime(2026, 12, 10, 9, 30, 0);  // December 2026 starts on a Tuesday: cell 3
  Refocus();
  ASSERT_EQ(calendar->FocusCell(), 12);
  struct Case {
    int cell;
    int month, day, hourByPointer;
  };
  static constexpr Case kCases[] = {{3, 12, 1, 2}, {33, 12, 31, 2}, {1, 11, 29, 2}, {34, 1, 1, 2}};
  for (const Case& c : kCases) {
    calendar->date = CTime(2026, 12, 10, 9, 30, 0);
    parent_.notices.clear();
    const POINT p = CellMiddle(c.cell);
    SendMouseClick(p.x, p.y);
    Pump();
    EXPECT_EQ(calendar->date.GetMonth(), c.month) << "cell " << c.cell;
    EXPECT_EQ(calendar->date.GetDay(), c.day) << "cell " << c.cell;
    EXPECT_EQ(calendar->date.GetHour(), 2);
    ASSERT_EQ(parent_.notices.size(), 1u);
    EXPECT_EQ(parent_.notices[0], 3427u);
  }
  calendar->date = CTime(2026, 12, 10, 9, 30, 0);
  PointAt(12);
  Key(VK_RIGHT);
  Key(VK_RETURN);
  EXPECT_EQ(calendar->date.GetDay(), 11);
  EXPECT_EQ(calendar->date.GetHour(), 0);
  EXPECT_EQ(calendar->date.GetMinute(), 0);
  Key(VK_LEFT);
  Key(VK_SPACE);
  EXPECT_EQ(calendar->date.GetDay(), 10);

  // Pressed on one cell, released on another: nothing.
  parent_.notices.clear();
  const CTime before = calendar->date;
  const POINT from = CellMiddle(20), to = CellMiddle(22);
  MoveTo(from.x, from.y);
  Mouse(MOUSEEVENTF_LEFTDOWN);
  MoveTo(to.x, to.y);
  Mouse(MOUSEEVENTF_LEFTUP);
  EXPECT_EQ(calendar->date, before);
  EXPECT_TRUE(parent_.notices.empty());
}

// Mend: a key pick is built from the calendar, not by adding 24-hour days to the first at
// midnight, so the days after the autumn clock change keep their date.
TEST_F(CalendarTest, KeyPickAfterTheClockChangeKeepsItsDay) {
  ScopedTimeZone zone("Europe/Berlin");
  CCalendarCtrl* calendar = Make<CCalendarCtrl>();
  calendar->date = CTime(2026, 10, 1, 12, 0, 0);  // summer time ends on 25 October 2026
  Refocus();
  const int first = WeekdayCell({2026, 10, 1});
  for (int day : {24, 25, 26, 31}) {
    calendar->date = CTime(2026, 10, 1, 12, 0, 0);
    PointAt(first + day - 1);
    Key(VK_RETURN);
    EXPECT_EQ(calendar->date.GetDay(), day);
    EXPECT_EQ(calendar->date.GetMonth(), 10);
    EXPECT_EQ(calendar->date.GetHour(), 0);
  }
}

// The edges of the grid hand the key to the page: Left from column 1, Right from column 7, Up
// from above the first; Down in December reckons the last day through January.
TEST_F(CalendarTest, EdgeKeysReachThePage) {
  ScopedTimeZone zone("Europe/Berlin");
  CCalendarCtrl* calendar = Make<CCalendarCtrl>();
  calendar->date = CTime(2026, 12, 10, 12, 0, 0);  // first in cell 3, 31 on a Thursday: limit 40
  Refocus();
  struct Case {
    int cell;
    WORD key;
    int after;  // focus cell after the key; the same cell when the page gets it
  };
  static constexpr Case kCases[] = {{8, VK_LEFT, 8},   {14, VK_RIGHT, 14}, {9, VK_UP, 9},   {10, VK_UP, 3},
                                    {33, VK_DOWN, 40}, {34, VK_DOWN, 34},  {9, VK_LEFT, 8}, {13, VK_RIGHT, 14}};
  for (const Case& c : kCases) {
    PointAt(c.cell);
    const int before = ParentKeyDowns(c.key);
    Key(c.key);
    EXPECT_EQ(calendar->FocusCell(), c.after) << "cell " << c.cell << " key " << c.key;
    EXPECT_EQ(ParentKeyDowns(c.key), before + (c.after == c.cell ? 1 : 0)) << "cell " << c.cell << " key " << c.key;
  }
}

// Mend: no day has the focus before the first focus (keys go to the page, nothing is picked);
// the header band and the space right of the grid are on no day.
TEST_F(CalendarTest, FocusStartsUnsetAndOffGridPointsAreIgnored) {
  ScopedTimeZone zone("Europe/Berlin");
  CCalendarCtrl* calendar = Make<CCalendarCtrl>();
  calendar->date = CTime(2026, 12, 10, 12, 0, 0);
  EXPECT_EQ(calendar->FocusCell(), -1);
  calendar->SendMessage(WM_KEYUP, VK_RETURN, 0);
  Pump();
  EXPECT_TRUE(parent_.notices.empty());
  EXPECT_EQ(calendar->date, CTime(2026, 12, 10, 12, 0, 0));
  ASSERT_EQ(parent_.keys.size(), 1u) << "the page gets the key";

  Refocus();
  PointAt(12);
  MoveTo(kOriginX + 60, kOriginY + 5);  // over the header
  EXPECT_EQ(calendar->FocusCell(), 12);
  SendMouseClick(kOriginX + 60, kOriginY + 5);
  Pump();
  EXPECT_TRUE(parent_.notices.empty());
  EXPECT_EQ(calendar->CellAt(60, 5), -1);
  EXPECT_EQ(calendar->CellAt(7 * 42 + 1, 40), -1) << "right of the seventh column";
  EXPECT_EQ(calendar->CellAt(0, 40), -1);
  EXPECT_EQ(calendar->CellAt(1, 40), 1);
  EXPECT_EQ(calendar->CellAt(42, 40), 1);
  EXPECT_EQ(calendar->CellAt(43, 40), 2);
}

// Mend: colours a page leaves unset are the schedule pages' own.
TEST_F(CalendarTest, UnsetColoursAreTheSchedulePagesValues) {
  CCalendarCtrl month;
  EXPECT_EQ(month.dayTextColors[0], 0x282828u);
  EXPECT_EQ(month.dayTextColors[1], 0x282828u);
  EXPECT_EQ(month.dayTextColors[2], 0xF36200u);
  EXPECT_EQ(month.dayTextColors[3], 0x8A8A8Au);
  EXPECT_EQ(month.headerTextColor, 0xFFFFFFu);
  CWeekCalendarCtrl week;
  EXPECT_EQ(week.dayTextColors[0], 0x000000u);
  EXPECT_EQ(week.dayTextColors[1], 0xFFFFFFu);
  EXPECT_EQ(week.dayTextColors[2], 0x005AFFu);
  EXPECT_EQ(week.dayTextColors[3], 0x969696u);
  EXPECT_EQ(week.headerTextColor, 0x000000u);
  EXPECT_EQ(week.chosenHeaderTextColor, 0x005AFFu);
  for (bool chosen : week.chosenDays) EXPECT_FALSE(chosen);
}

// The blink runs 255, 245 ... 205, 200, 210 ... 250, 255 and never below 200; it stops with the focus.
TEST_F(CalendarTest, BlinkNeverFallsBelowTwoHundred) {
  VirtualClock clock;
  CCalendarCtrl* calendar = Make<CCalendarCtrl>();
  calendar->date = CTime(2026, 12, 10, 12, 0, 0);
  Refocus();
  std::vector<int> seen;
  for (int tick = 0; tick < 40; ++tick) {
    clock.Advance(CCalendarCtrl::kBlinkPeriodMs);
    Pump();
    seen.push_back(std::abs(calendar->BlinkAlpha()));
  }
  const std::vector<int> start = {255, 245, 235, 225, 215, 205, 200, 210, 220, 230, 240, 250, 255, 245};
  EXPECT_EQ(std::vector<int>(seen.begin(), seen.begin() + 14), start);
  for (int a : seen) {
    EXPECT_GE(a, 200);
    EXPECT_LE(a, 255);
  }
  parent_.SetFocus();
  Pump();
  EXPECT_EQ(calendar->FocusCell(), -1);
  const int still = calendar->BlinkAlpha();
  clock.Advance(1000);
  Pump();
  EXPECT_EQ(calendar->BlinkAlpha(), still);
}

// The slide: the speed eases by 5 a tick, the new month arrives once the offset passes H / 16;
// back from January is December of the year before; a second change first completes the first.
TEST_F(CalendarTest, SlideBetweenMonths) {
  ScopedTimeZone zone("Europe/Berlin");
  VirtualClock clock;
  CCalendarCtrl* calendar = Make<CCalendarCtrl>(400);  // H / 16 = 25
  calendar->date = CTime(2026, 1, 20, 12, 0, 0);
  EXPECT_NE(calendar->ChangeMonth(-1), 0u);
  EXPECT_EQ(calendar->TargetMonth(), CTime(2025, 12, 1, 0, 0, 0));
  EXPECT_EQ(calendar->SlideSpeed(), 20);
  std::vector<int> offsets;
  while (calendar->Sliding() && offsets.size() < 10) {
    clock.Advance(CCalendarCtrl::kSlidePeriodMs);
    Pump();
    offsets.push_back(calendar->SlideOffset());
  }
  EXPECT_EQ(offsets, (std::vector<int>{15, 25, 0}));
  EXPECT_EQ(calendar->date, CTime(2025, 12, 1, 0, 0, 0));

  calendar->ChangeMonth(1);
  EXPECT_EQ(calendar->SlideSpeed(), -20);
  clock.Advance(CCalendarCtrl::kSlidePeriodMs);
  Pump();
  EXPECT_EQ(calendar->SlideOffset(), -15);
  calendar->ChangeMonth(1);  // during the slide to January: January first, then February
  EXPECT_EQ(calendar->date, CTime(2026, 1, 1, 0, 0, 0));
  EXPECT_EQ(calendar->TargetMonth(), CTime(2026, 2, 1, 0, 0, 0));
  for (int i = 0; i < 5; ++i) {
    clock.Advance(CCalendarCtrl::kSlidePeriodMs);
    Pump();
  }
  EXPECT_FALSE(calendar->Sliding());
  EXPECT_EQ(calendar->date, CTime(2026, 2, 1, 0, 0, 0));
  calendar->ChangeMonth(-14);
  EXPECT_EQ(calendar->TargetMonth(), CTime(2024, 12, 1, 0, 0, 0));
}

// The week calendar: a click toggles the weekday under it; Space toggles the focused weekday and
// posts nothing; Return posts without toggling.
TEST_F(CalendarTest, WeekCalendarTogglesWeekdays) {
  ScopedTimeZone zone("Europe/Berlin");
  auto* week = static_cast<CWeekCalendarCtrl*>(Make<CWeekCalendarCtrl>());
  week->date = CTime(2026, 12, 10, 12, 0, 0);
  week->chosenDays[1] = true;
  Refocus();
  EXPECT_EQ(week->FocusCell(), -1);
  SendMouseClick(kOriginX + 3 * 42 + 10, kOriginY + 10);
  Pump();
  EXPECT_EQ(week->FocusCell(), 3);
  EXPECT_TRUE(week->chosenDays[3]);
  Key(VK_LEFT);
  EXPECT_EQ(week->FocusCell(), 2);
  Key(VK_SPACE);
  const bool expected[7] = {false, true, true, true, false, false, false};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(week->chosenDays[i], expected[i]) << i;
  EXPECT_TRUE(parent_.notices.empty());
  Key(VK_RETURN);
  ASSERT_EQ(parent_.notices.size(), 1u);
  EXPECT_EQ(parent_.notices[0], 3427u);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(week->chosenDays[i], expected[i]) << i;
  // Right up to column 6, then the page.
  for (int i = 0; i < 4; ++i) Key(VK_RIGHT);
  EXPECT_EQ(week->FocusCell(), 6);
  const int before = ParentKeyDowns(VK_RIGHT);
  Key(VK_RIGHT);
  EXPECT_EQ(ParentKeyDowns(VK_RIGHT), before + 1);
}

// Mend: right of the seventh column there is no weekday, and before any column has the focus
// Space toggles nothing; the choices stay as they were.
TEST_F(CalendarTest, WeekCalendarIgnoresPointsOffTheColumns) {
  ScopedTimeZone zone("Europe/Berlin");
  auto* week = static_cast<CWeekCalendarCtrl*>(Make<CWeekCalendarCtrl>());
  week->date = CTime(2026, 12, 10, 12, 0, 0);
  Refocus();
  week->SendMessage(WM_KEYUP, VK_SPACE, 0);
  for (bool chosen : week->chosenDays) EXPECT_FALSE(chosen);
  EXPECT_EQ(week->ColumnAt(7 * 42), -1);
  EXPECT_EQ(week->ColumnAt(7 * 42 - 1), 6);
  // The window is wider than the seven columns for this: the pointer lands right of them.
  week->SetDesignSize(kWidth + 40, kHeight);
  week->MoveWindow(kOriginX, kOriginY, kWidth + 40, kHeight);
  SendMouseClick(kOriginX + kWidth + 20, kOriginY + 10);
  Pump();
  EXPECT_EQ(week->FocusCell(), -1);
  for (bool chosen : week->chosenDays) EXPECT_FALSE(chosen);
}

// The weekday headers speak the player's language whatever the process's LC_TIME: the player
// runs with the C library's locale, which is neither the language chosen in it nor fixed.
TEST_F(CalendarTest, HeadersNameTheWeekdaysInThePlayersLanguageWhateverTheTimeLocale) {
  ScopedTimeZone zone("Europe/Berlin");
  setenv("LOCPATH", UI_LOCALES, 1);
  struct Row {
    const char* timeLocale;
    int language;
    const char16_t* wednesday;
  };
  static constexpr Row kRows[] = {
      {"C", 1033, u"Wed"}, {"C", 1031, u"Mi"}, {"en_US.UTF-8", 1031, u"Mi"}, {"de_DE.UTF-8", 1033, u"Wed"}};
  // The header band as printed, per calendar kind and language.
  auto headers = [this](bool week, int language) {
    if (calendar_ != nullptr && calendar_->m_hWnd != nullptr) calendar_->DestroyWindow();
    CCalendarCtrl* calendar = week ? static_cast<CCalendarCtrl*>(Make<CWeekCalendarCtrl>()) : Make<CCalendarCtrl>();
    calendar->language = language;
    calendar->date = CTime(2026, 12, 16, 12, 0, 0);
    CDC mem;
    EXPECT_TRUE(mem.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    EXPECT_TRUE(bitmap.CreateBitmap(kWidth, kHeight, 1, 32, nullptr));
    CBitmap* old = mem.SelectObject(&bitmap);
    mem.FillSolidRect(0, 0, kWidth, kHeight, 0);
    calendar->SendMessage(WM_PRINT, reinterpret_cast<WPARAM>(mem.GetSafeHdc()), 0);
    std::vector<COLORREF> band;
    for (int y = 0; y < kHeaderHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) band.push_back(mem.GetPixel(x, y));
    }
    mem.SelectObject(old);
    return band;
  };
  for (bool week : {false, true}) {
    // Printed in the C locale: what each language's headers look like.
    ASSERT_NE(setlocale(LC_TIME, "C"), nullptr);
    const std::vector<COLORREF> english = headers(week, 1033), german = headers(week, 1031);
    EXPECT_NE(english, german) << "week " << week << ": the headers show no words of their language";
    for (const Row& row : kRows) {
      ASSERT_NE(setlocale(LC_TIME, row.timeLocale), nullptr) << row.timeLocale << " is missing from " << UI_LOCALES;
      const std::string name = std::string(row.timeLocale) + " " + std::to_string(row.language) + " week " +
                               std::to_string(week);
      EXPECT_EQ(headers(week, row.language), row.language == 1031 ? german : english) << name;
      EXPECT_EQ(std::u16string(calendar_->WeekdayName(CTime(2026, 12, 16, 12, 0, 0)).GetString()),
                std::u16string(row.wednesday))
          << name;
    }
  }
  setlocale(LC_TIME, "C");
}

}  // namespace

}  // namespace calendar_test
