// The new-schedule form's rules: start and length of a new schedule, the edits' ranges, the
// split limit, the drive estimate, the lists' codes and the reply to a refused start.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "player/pages/tv/guide/schedule_form_rules.h"
#include "skin/strings.h"

namespace schedule_form_rules_test {

namespace {

// Each test starts in the Berlin zone and the C time locale. The locale is set here and not put
// back afterwards, so a test left early by an ASSERT does not affect the next one of this fixture.
class FormTime : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    setlocale(LC_TIME, "C");
  }
};

}  // namespace

TEST_F(FormTime, ANewScheduleStartsTenWholeMinutesAhead) {
  // 23:55:42 and ten minutes make 00:05:42, and the seconds are then dropped. The input is New
  // Year's Eve, so day, month and year must all carry over.
  const CTime start = schedform::NewScheduleStart(CTime(2026, 12, 31, 23, 55, 42));
  EXPECT_EQ(start, CTime(2027, 1, 1, 0, 5, 0)) << "23:55 opens 00:05 the next day, seconds cut";
  // The given length is used when the flag is true and the length is not 0; otherwise the form
  // opens with 30 minutes.
  EXPECT_EQ(schedform::DefaultDuration(true, 0), 30);
  EXPECT_EQ(schedform::DefaultDuration(false, 90), 30);
  EXPECT_EQ(schedform::DefaultDuration(true, 90), 90);
}

TEST(FormEdits, RangesOfTheEdits) {
  struct Row {
    int hours, minutes;
    bool taken;
  };
  // The limit lies on the sum, below 365 days or 525600 minutes: 8759 * 60 + 59 = 525599 is the
  // last length taken. The minutes may therefore exceed 59, as in {0, 525599}. {-1, 61} adds up to
  // one minute but is refused, so the sign of each edit counts as well.
  constexpr Row kDurations[] = {{0, 0, false}, {0, 1, true}, {8759, 59, true}, {8760, 0, false}, {0, 525599, true},
                                {0, 525600, false}, {-1, 61, false}};
  for (const Row& row : kDurations) {
    // 77 is a mark: a refused call must not write to the caller's length.
    uint64_t duration = 77;
    EXPECT_EQ(schedform::TakeDuration(row.hours, row.minutes, &duration), row.taken) << row.hours << ":" << row.minutes;
    if (!row.taken) { EXPECT_EQ(duration, 77u) << "a refused length leaves the old one"; }
  }
  EXPECT_TRUE(schedform::TakeHour(23));
  EXPECT_FALSE(schedform::TakeHour(24));
  EXPECT_TRUE(schedform::TakeMinute(59));
  EXPECT_FALSE(schedform::TakeMinute(60));
  EXPECT_FALSE(schedform::TakeHour(-1));

  struct Split {
    int value;
    DWORD limit;
    bool taken;
  };
  // Both ends belong to the range, from 2 up to the limit passed in, so the same value can be
  // taken under one limit and refused under a smaller one.
  constexpr Split kSplits[] = {{1, 2048, false}, {2, 2048, true}, {2048, 2048, true}, {2049, 2048, false},
                               {4095, 4095, true}, {16777216, 16777216, true}};
  for (const Split& s : kSplits) EXPECT_EQ(schedform::TakeSplitSize(s.value, s.limit), s.taken) << s.value;
}

TEST(FormDrive, ByteRatesAndTheRoomLeft) {
  BYTE params[1080] = {};
  const DWORD video = 6000, total = 1500, audio = 192;
  // The record is plain bytes, so the DWORDs are copied to their offsets. ByteRate must read the
  // same places: video at 540, total at 548, audio at 568.
  std::memcpy(params + 540, &video, 4);
  std::memcpy(params + 548, &total, 4);
  std::memcpy(params + 568, &audio, 4);
  struct Row {
    const char16_t* format;
    uint64_t rate;
  };
  // Rates in kilobits become bytes by 1000 / 8 = 125. H.264 and iPad use the total, 1500 * 125 =
  // 187500; AUDIOONLY uses 192 * 125 = 24000; MPEG2 adds video and audio, 6192 * 125 = 774000.
  constexpr Row kRows[] = {{u"WMA", 12500},          {u"WMV", 125000}, {u"TS", 1000000},
                           {u"WAV", 1500},           {u"AUDIOONLY", 24000}, {u"H.264", 187500},
                           {u"iPad", 187500},        {u"MPEG2", 774000}};
  for (const Row& row : kRows) EXPECT_EQ(schedform::ByteRate(row.format, params), row.rate) << CString(row.format).ToUtf8();
  EXPECT_EQ(schedform::ByteRate(u"MPEG2", nullptr), 0u) << "no record, no rate";

  uint64_t minutes = 0;
  // 10 GiB is 10737418240 bytes; at 12500 a second that is 858993 seconds, or 14316 whole minutes
  // with the rest cut, shown as 238 hours and 36 minutes.
  ASSERT_TRUE(schedform::RecordableMinutes(uint64_t{10} << 30, 12500, &minutes));
  EXPECT_EQ(minutes, 14316u) << "10 GiB of WMA";
  EXPECT_EQ(minutes / 60, 238u);
  EXPECT_EQ(minutes % 60, 36u);
  // A fresh value, so that the check below can tell a refused call from one that writes 0 or
  // leaves the earlier result.
  minutes = 5;
  EXPECT_FALSE(schedform::RecordableMinutes(uint64_t{10} << 30, 0, &minutes)) << "a rate of 0 is never a divisor";
  EXPECT_EQ(minutes, 5u);
}

// Each action's words say what the main window does with its code (1 closes the player, 2
// suspends, 3 logs off, 4 hibernates, 5 shuts down): code 1 read "Skip", code 3 "Shut down" and
// code 5 "Close the player".
TEST(FormLists, EachActionIsNamedByWhatItsCodeDoes) {
  struct Row {
    int code;
    int text;
  };
  static constexpr Row kRows[] = {{0, skin::str::kNothing},   {1, skin::str::kCloseThePlayer}, {2, skin::str::kStandBy},
                                  {3, skin::str::kLogOff},    {4, skin::str::kHibernate},      {5, skin::str::kShutDown}};
  const std::vector<int> items = schedform::ActionItems(true);
  for (const Row& row : kRows) {
    const int item = schedform::ActionItemOfCode(row.code, true);
    // Both bounds are asserted before the item is used as an index: a negative item cast to size_t
    // would read far outside the vector.
    ASSERT_GE(item, 0) << row.code;
    ASSERT_LT(item, static_cast<int>(items.size())) << row.code;
    EXPECT_EQ(items[static_cast<size_t>(item)], row.text) << "code " << row.code;
    EXPECT_EQ(schedform::ActionCodeOfItem(item, true), row.code) << "code " << row.code;
  }
  EXPECT_EQ(std::count(items.begin(), items.end(), skin::str::kSkip_201), 0) << "the message box's Skip";
}

// An item is a place in the list, not a code: with sleep, log off (3) stands at item 2 and
// stand-by (2) at item 3. Without sleep the list has four items, and codes 2 and 4 fall to item 1,
// close the player. They read back as 1, so this way is not reversible.
TEST(FormLists, ActionAndKindCodes) {
  struct Row {
    bool sleep;
    int code;
    int item;
    int back;  // code read back from that item
  };
  constexpr Row kRows[] = {{true, 0, 0, 0},  {true, 1, 1, 1},  {true, 3, 2, 3},  {true, 2, 3, 2}, {true, 4, 4, 4},
                           {true, 5, 5, 5},  {false, 2, 1, 1}, {false, 4, 1, 1}, {false, 5, 3, 5}, {false, 3, 2, 3}};
  for (const Row& row : kRows) {
    EXPECT_EQ(schedform::ActionItemOfCode(row.code, row.sleep), row.item) << row.code << (row.sleep ? " sleep" : "");
    EXPECT_EQ(schedform::ActionCodeOfItem(row.item, row.sleep), row.back) << row.item;
  }
  using namespace skin::str;
  // The parentheses around the vector are needed: the preprocessor does not group by braces and
  // would split the macro's arguments at the commas.
  EXPECT_EQ(schedform::ActionItems(false), (std::vector<int>{kNothing, kCloseThePlayer, kLogOff, kShutDown}));
  for (int kind : {0, 1, 2}) EXPECT_EQ(schedform::KindOfItem(schedform::ItemOfKind(kind)), kind);
  EXPECT_EQ(schedform::ItemOfKind(2), 0) << "watch is the first item";
}

// The flags run from Monday at 0 to Sunday at 6, whereas tm_wday starts with Sunday at 0. The date
// passed in does not decide where the list begins: 16 December is a Wednesday and the text still
// starts with "Mon".
TEST_F(FormTime, WeekdayTextListsTheDaysMondayFirst) {
  const int mondayThursday[7] = {1, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(schedform::WeekdayText(CTime(2026, 12, 16, 20, 0, 0), mondayThursday, 1033).ToUtf8(), "Mon, Thu");
  const int sunday[7] = {0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(schedform::WeekdayText(CTime(2026, 12, 13, 9, 0, 0), sunday, 1033).ToUtf8(), "Sun");
  EXPECT_EQ(schedform::TodaysWeekdayFlag(CTime(2026, 12, 13, 9, 0, 0)), 6) << "Sunday is the last flag";
  EXPECT_EQ(schedform::TodaysWeekdayFlag(CTime(2026, 12, 14, 9, 0, 0)), 0);
}

TEST_F(FormTime, WeekdayTextFollowsTheChosenLanguageWhateverTheTimeLocale) {
  struct Row {
    const char* timeLocale;
    int language;
    const char* text;
  };
  // Every day chosen, from the Monday after Wednesday 16 December 2026. The player runs in the C
  // locale: the German form must still name the German days.
  constexpr Row kRows[] = {{"C", 1033, "Mon, Tue, Wed, Thu, Fri, Sat, Sun"},
                           {"C", 1031, "Mo., Di., Mi., Do., Fr., Sa., So."},
                           {"en_US.UTF-8", 1031, "Mo., Di., Mi., Do., Fr., Sa., So."},
                           {"de_DE.UTF-8", 1033, "Mon, Tue, Wed, Thu, Fri, Sat, Sun"}};
  const int everyDay[7] = {1, 1, 1, 1, 1, 1, 1};
  // FormTime does not set the locale directory, so this must come before the first setlocale in
  // the loop, or the test locales are not found there.
  setenv("LOCPATH", UI_LOCALES, 1);
  for (const Row& row : kRows) {
    ASSERT_NE(setlocale(LC_TIME, row.timeLocale), nullptr) << row.timeLocale << " is generated for the tests";
    EXPECT_EQ(schedform::WeekdayText(CTime(2026, 12, 16, 20, 0, 0), everyDay, row.language).ToUtf8(), row.text)
        << row.timeLocale << " " << row.language;
  }
  setlocale(LC_TIME, "C");
}

// A start in the past is answered with how long ago it was, and the control follows that: 3370
// when there are whole hours, 3372 when there are minutes alone. Twenty seconds past counts as 1
// minute, not 0. Two days past gets its own text with no figures and another row. A start at or
// after now cannot be the reason for the refusal, so the reply points to the length, 3378 and
// 3379.
TEST_F(FormTime, AStartOrLengthRefusedLeadsToItsField) {
  const CTime now(2026, 12, 13, 20, 0, 30);
  struct Row {
    const char* name;
    LONGLONG startOffset;
    int stringId, hours, minutes, row, control;
  };
  constexpr Row kRows[] = {
      {"30 minutes past", -1800, 1058, 0, 30, 3369, 3372},
      {"90 minutes past", -5400, 1058, 1, 30, 3369, 3370},
      {"within the minute", -20, 1058, 0, 1, 3369, 3372},
      {"two days past", -2 * 86400, schedform::kStartDaysPastText, 0, 0, 3363, 3367},
      {"ahead: the length was refused", 3600, 1017, 0, 0, 3378, 3379},
      {"now exactly", 0, 1017, 0, 0, 3378, 3379},
  };
  for (const Row& row : kRows) {
    const schedform::RefusedTiming r = schedform::ReplyToStatus5(now, CTime(now.GetTime() + row.startOffset));
    EXPECT_EQ(r.stringId, row.stringId) << row.name;
    EXPECT_EQ(r.hours, row.hours) << row.name;
    EXPECT_EQ(r.minutes, row.minutes) << row.name;
    EXPECT_EQ(r.row, row.row) << row.name;
    EXPECT_EQ(r.control, row.control) << row.name;
  }
}

}  // namespace schedule_form_rules_test
