// The schedule object's checks and its next run, on the virtual clock, in two zones across a
// daylight-saving change, with ICU's calendar turning local wall times into instants.
#include <gtest/gtest.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <memory>
#include <set>

#include "platform/testing/scoped_time_zone.h"
#include "platform/win32/clock.h"
#include "player/pages/tv/schedule/schedule_monitor.h"
#include "player/pages/tv/schedule/schedule_program.h"

namespace schedule_program_test {

using namespace KORVAN::SCHEDULE;

namespace {

// Checks ScheduleProgram from the outside: the next run it works out, the status it reports, its
// clash test, its clones and its fresh ids. A wall time passes through icuInstant, which gives
// seconds since 1970, and make() turns such a start into a filled schedule. VirtualClock counts in
// milliseconds, hence the factor of 1000 wherever an instant becomes the current time. Tests that
// depend on local time set a ScopedTimeZone first, so the schedule reckons in the same zone that
// ICU is given by name. The larger tests walk a table of cases and print the case's text when an
// expectation fails.
struct Wall {
  int year, month, day, hour, minute;
};

// The instant of a local wall time in `zone`, as ICU's calendar reads it.
LONGLONG icuInstant(const char* zone, Wall w) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::TimeZone> tz(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)));
  icu::GregorianCalendar calendar(*tz, status);
  EXPECT_TRUE(U_SUCCESS(status));
  // A new calendar holds the current moment. Without the clear, its milliseconds would stay in the
  // result, since the set below reaches no further than seconds.
  calendar.clear();
  // ICU counts months from 0, so March goes in as 2. The calendar is lenient by default, which
  // dayOf relies on: day 32 of March is taken as 1 April.
  calendar.set(w.year, w.month - 1, w.day, w.hour, w.minute, 0);
  UDate at = calendar.getTime(status);
  EXPECT_TRUE(U_SUCCESS(status));
  // UDate is a double in milliseconds, while the schedule's start times are whole seconds.
  return static_cast<LONGLONG>(at / 1000);
}

// Builds a schedule that passes validation if the timing and days do: source type 8, channel flag
// 1 and an id filled in by the constructor because the one passed is empty. The days string needs
// seven characters, Monday first; "1001000" sets Monday and Thursday.
std::unique_ptr<ScheduleProgram> make(INT recurrence, LONGLONG start, INT duration, const char* days = "0000000") {
  CString id;
  auto s = std::make_unique<ScheduleProgram>(id);
  s->SetDevice(u"Card", 0, 8, 0, 0, 1, 0);
  s->SetChannel(u"PI", 7, 1, 0, 0, 0);
  // The start goes in before the weekdays, and the flags below are stored as given. Validate may
  // later replace them, as the daily check in the validation test shows.
  s->SetTiming(recurrence, start, duration);
  for (int i = 0; i < 7; ++i) s->SetWeekday(i, days[i] == '1' ? 1 : 0);
  return s;
}

// The week of each zone's spring change: Wednesday, and the Sunday four days later is the day
// the clocks go forward (a 23-hour day).
struct ZoneWeek {
  const char* zone;
  Wall wednesday;
};
constexpr ZoneWeek kZones[] = {
    {"Europe/Berlin", {2026, 3, 25, 0, 0}},
    {"America/New_York", {2026, 3, 4, 0, 0}},
};

// Adds to the day number without carrying into the next month. Berlin's Wednesday plus 7 gives 32
// March, which icuInstant resolves to 1 April, so the result suits that function and is not a date
// to print or compare.
Wall dayOf(Wall wednesday, int days, int hour, int minute) {
  return {wednesday.year, wednesday.month, wednesday.day + days, hour, minute};
}

// Guards against reckoning days as 86400 seconds. In Berlin, 84 such days added to Monday 5
// January at 20:00 end on Monday 30 March at 21:00 summer time, an hour late. The expected
// instants therefore come from the calendar, day by day.
TEST(ScheduleNextRun, WeeklyAndDailyRunsAcrossTheChangeDayMatchTheCalendar) {
  struct Case {
    const char* what;
    INT recurrence;
    const char* days;  // Monday first
    int nowDay, nowHour;  // days after Wednesday
    int expectDay;        // days after Wednesday, at 20:00
  };
  // A day's run counts while its 20:00 is still ahead, so the same days give Thursday itself at
  // 19:00 but the following Monday, day 5, at 21:00. With a single weekday whose time has passed,
  // the search must go a full seven days to the same weekday.
  constexpr Case cases[] = {
      {"Mon+Thu from Wednesday evening", kWeekly, "1001000", 0, 21, 1},
      {"Mon+Thu from Thursday after the start", kWeekly, "1001000", 1, 21, 5},
      {"Mon+Thu from Thursday before the start", kWeekly, "1001000", 1, 19, 1},
      {"Mon+Thu from Saturday night, over the change", kWeekly, "1001000", 3, 23, 5},
      {"Sunday only, on the change day before", kWeekly, "0000001", 4, 19, 4},
      {"Wednesday only, after: a week on", kWeekly, "0010000", 0, 21, 7},
      {"daily at 21:00", kDaily, "0000000", 0, 21, 1},
      {"daily at 19:00", kDaily, "0000000", 0, 19, 0},
      {"daily the evening before the change", kDaily, "0000000", 3, 21, 4},
  };
  for (const ZoneWeek& z : kZones) {
    // Declared inside the loop so that the zone changes with each round; the start, the clock and
    // the schedule below are all made while it is in force.
    ScopedTimeZone zone(z.zone);
    // A first start long before, on a winter Monday at 20:00.
    const LONGLONG start = icuInstant(z.zone, {2026, 1, 5, 20, 0});
    for (const Case& c : cases) {
      const Wall now = dayOf(z.wednesday, c.nowDay, c.nowHour, 0);
      // For the Saturday case in Berlin this is 28 March at 23:00. The run expected on Monday at
      // 20:00 is 45 hours later by the wall clock but 44 hours of real time.
      VirtualClock clock(icuInstant(z.zone, now) * 1000);
      auto s = make(c.recurrence, start, 60, c.days);
      const LONGLONG expected = icuInstant(z.zone, dayOf(z.wednesday, c.expectDay, 20, 0));
      EXPECT_EQ(s->GetNextRun(0), expected) << z.zone << ": " << c.what;

      // The list's next start follows the same days.
      ScheduleRecord r;
      // Asserted rather than expected, because the record is uninitialised until it is packed and
      // the next check reads it.
      ASSERT_TRUE(s->PackRecord(r));
      EXPECT_EQ(ScheduleListNextStart(r, ClockNow()), expected) << z.zone << ": list, " << c.what;
    }
  }
}

// GetNextRun takes a margin in minutes during which a run that has already started still counts as
// the next one. The clock stands ten minutes after the start: a margin of 15 keeps today's 20:00,
// and a margin of 5 moves on to tomorrow's. A once schedule returns its start even with margin 0.
TEST(ScheduleNextRun, OnceIsItsStartAndAMarginKeepsAJustStartedRunToday) {
  ScopedTimeZone zone("Europe/Berlin");
  const LONGLONG start = icuInstant("Europe/Berlin", {2026, 3, 25, 20, 0});
  VirtualClock clock(icuInstant("Europe/Berlin", {2026, 3, 25, 20, 10}) * 1000);
  EXPECT_EQ(make(kOnce, start, 30)->GetNextRun(0), start);
  EXPECT_EQ(make(kDaily, start, 30)->GetNextRun(15), start) << "ten minutes in, within the margin";
  EXPECT_EQ(make(kDaily, start, 30)->GetNextRun(5), icuInstant("Europe/Berlin", {2026, 3, 26, 20, 0}));
}

// Each failing row but the last breaks a single rule and names its status: 4 no duration, 5 over
// 1440 minutes, 6 no channel, 7 start in the past, 9 no weekday. The last row breaks three at
// once, with 2000 minutes, no channel and a past start, and must report 5, which pins the length
// check ahead of the other two.
TEST(ScheduleValidate, EachRuleInItsOrder) {
  ScopedTimeZone zone("Europe/Berlin");
  const LONGLONG now = icuInstant("Europe/Berlin", {2026, 3, 25, 12, 0});  // a Wednesday
  VirtualClock clock(now * 1000);
  struct Case {
    const char* what;
    INT kind, duration, channelFlag, sourceType, recurrence;
    // Relative to the fixed noon, so -3600 is 11:00 the same day: too late for a once schedule,
    // but fine for a daily one, which has later days to run on.
    LONGLONG startOffset;  // seconds from now
    const char* days;
    bool valid;
    INT status;
  };
  constexpr LONGLONG hour = 3600;
  constexpr Case cases[] = {
      {"a plain recording", 0, 60, 1, 8, kOnce, hour, "0000000", true, 1},
      {"1440 minutes", 0, 1440, 1, 8, kOnce, hour, "0000000", true, 1},
      {"1441 minutes", 0, 1441, 1, 8, kOnce, hour, "0000000", false, 5},
      {"no duration", 1, 0, 1, 8, kOnce, hour, "0000000", false, 4},
      {"watch only needs none", 2, 0, 1, 8, kOnce, hour, "0000000", true, 1},
      {"analog TV without channel", 0, 60, 0, 1, kOnce, hour, "0000000", false, 6},
      {"composite needs no channel", 0, 60, 0, 2, kOnce, hour, "0000000", true, 1},
      {"S-Video needs no channel", 0, 60, 0, 3, kOnce, hour, "0000000", true, 1},
      {"once, already past", 0, 60, 1, 8, kOnce, -hour, "0000000", false, 7},
      {"daily, first start past", 0, 60, 1, 8, kDaily, -hour, "0000000", true, 1},
      {"weekly without a day", 0, 60, 1, 8, kWeekly, hour, "0000000", false, 9},
      {"weekly with a day", 0, 60, 1, 8, kWeekly, hour, "0000010", true, 1},
      {"over-long before the channel", 0, 2000, 0, 1, kOnce, -hour, "0000000", false, 5},
  };
  for (const Case& c : cases) {
    auto s = make(c.recurrence, now + c.startOffset, c.duration, c.days);
    s->SetKind(c.kind);
    // make() has already set the timing, but under the kind a new schedule starts with. Repeating
    // it after SetKind lets the kind act on the duration, which is how the watch-only row passes
    // with 0 minutes.
    s->SetTiming(c.recurrence, now + c.startOffset, c.duration);  // the kind first, as every filler does
    // This and the next call replace the channel flag 1 and source type 8 that make() put in, so
    // the rows can try a source without a channel.
    s->SetChannel(u"PI", 7, c.channelFlag, 0, 0, 0);
    s->SetDevice(u"Card", 0, c.sourceType, 0, 0, 1, 0);
    // Validate has to run before GetStatus is read, because the status checked below is the one it
    // leaves behind.
    EXPECT_EQ(s->Validate(), c.valid) << c.what;
    EXPECT_EQ(s->GetStatus(), c.status) << c.what;
  }

  // Once and daily keep exactly the start's weekday: Wednesday is index 2.
  auto daily = make(kDaily, now + hour, 60, "1100011");
  ASSERT_TRUE(daily->Validate());
  for (int i = 0; i < 7; ++i) EXPECT_EQ(daily->GetWeekday(i), i == 2 ? 1 : 0) << i;

  // An id can only be empty in a record from outside.
  ScheduleRecord r{};
  PutScheduleInteger(r, ScheduleField::Duration, 60);
  ScheduleProgram fromRecord(r);
  EXPECT_FALSE(fromRecord.Validate());
  EXPECT_EQ(fromRecord.GetStatus(), 3);
}

// The kind must be set before the timing and the output, since it makes the later setters override
// their arguments: 90 minutes are stored as 1, and WMV as MPEG2.
TEST(ScheduleValidate, WatchOnlyStoresOneMinuteAndMpeg2) {
  CString id;
  ScheduleProgram s(id);
  s.SetKind(kWatchOnlyKind);
  s.SetTiming(kOnce, 0, 90);
  s.SetOutput(u"/r", u"", 0, u"WMV");
  EXPECT_EQ(s.GetDuration(), 1);
  EXPECT_EQ(s.GetFormat(), u"MPEG2");
}

TEST(ScheduleConflicts, SameDeviceOverlapsByRecurrence) {
  ScopedTimeZone zone("Europe/Berlin");
  const char* z = "Europe/Berlin";
  VirtualClock clock(icuInstant(z, {2026, 3, 25, 12, 0}) * 1000);
  const LONGLONG wed20 = icuInstant(z, {2026, 3, 25, 20, 0});
  // Four weeks after wed20, also a Wednesday, and half an hour into the daily 20:00 to 21:00 slot.
  // A daily schedule clashes with it, whereas a once schedule on 25 March does not.
  const LONGLONG nextMonth20 = icuInstant(z, {2026, 4, 22, 20, 30});
  // With 120 minutes this runs until 01:00 on Tuesday, so it overlaps tue0030 by half an hour,
  // although the two have no weekday flag in common. wed0030 has the same time of day but lies a
  // day beyond the overlap.
  const LONGLONG mon23 = icuInstant(z, {2026, 3, 30, 23, 0});
  const LONGLONG tue0030 = icuInstant(z, {2026, 3, 31, 0, 30});
  const LONGLONG wed0030 = icuInstant(z, {2026, 4, 1, 0, 30});
  struct Side {
    const char* device;
    INT number, recurrence;
    LONGLONG start;
    INT duration;
    const char* days;
  };
  struct Case {
    const char* what;
    Side a, b;
    // The value expected from Conflicts itself, so true means that the two schedules can both
    // stand.
    bool canCoexist;
  };
  const Case cases[] = {
      {"another device", {"Card", 0, kOnce, wed20, 60, "0010000"}, {"Other", 0, kOnce, wed20, 60, "0010000"}, true},
      {"another device number", {"Card", 0, kOnce, wed20, 60, "0010000"}, {"Card", 1, kOnce, wed20, 60, "0010000"}, true},
      {"daily against any date", {"Card", 0, kDaily, wed20, 60, "0010000"}, {"Card", 0, kOnce, nextMonth20, 10, "0010000"}, false},
      {"daily at another time of day", {"Card", 0, kDaily, wed20, 60, "0010000"}, {"Card", 0, kOnce, wed0030, 10, "0010000"}, true},
      {"once on other dates", {"Card", 0, kOnce, wed20, 60, "0010000"}, {"Card", 0, kOnce, nextMonth20, 10, "0010000"}, true},
      {"once overlapping", {"Card", 0, kOnce, wed20, 60, "0010000"}, {"Card", 0, kOnce, wed20 + 1800, 60, "0010000"}, false},
      {"weekly over midnight into the other's day", {"Card", 0, kWeekly, mon23, 120, "1000000"}, {"Card", 0, kWeekly, tue0030, 30, "0100000"}, false},
      {"weekly over midnight, the other a day later", {"Card", 0, kWeekly, mon23, 120, "1000000"}, {"Card", 0, kWeekly, wed0030, 30, "0010000"}, true},
      {"once already past", {"Card", 0, kOnce, wed20 - 86400, 60, "0100000"}, {"Card", 0, kDaily, wed20, 60, "0010000"}, true},
  };
  for (const Case& c : cases) {
    auto a = make(c.a.recurrence, c.a.start, c.a.duration, c.a.days);
    // Replaces the device that make() filled in. Both name and number count: "Card" 0 and "Card" 1
    // may record at the same time.
    a->SetDevice(CString(c.a.device), c.a.number, 8, 0, 0, 1, 0);
    auto b = make(c.b.recurrence, c.b.start, c.b.duration, c.b.days);
    b->SetDevice(CString(c.b.device), c.b.number, 8, 0, 0, 1, 0);
    // Despite its name, Conflicts returns true when there is no clash. A caller that reads true as
    // a clash would have it backwards; on a clash the result is false and the status of the
    // schedule it was called on becomes 8.
    EXPECT_EQ(a->Conflicts(*b), c.canCoexist) << c.what;
    EXPECT_EQ(a->GetStatus(), c.canCoexist ? 1 : 8) << c.what;
  }
}

TEST(ScheduleClone, CopiesTheOrderButNotItsIdentityOrRunState) {
  VirtualClock clock(1774440000000LL);
  CString id;
  ScheduleProgram original(id);
  // The values differ within each call, such as 7, 8, 9 for the device and 4, 5, 6 for the
  // channel, so that two fields swapped in copying show up in the comparison at the end.
  original.SetKind(1);
  original.SetSubKind(3);
  original.SetName(u"Film");
  original.SetDevice(u"Card", 2, 8, 1, 7, 8, 9);
  original.SetChannel(u"PI", 44, 1, 4, 5, 6);
  original.SetSpareChannelInteger(12);
  original.SetTiming(kWeekly, 1774450000, 95);
  original.SetWeekday(4, 1);
  original.SetOutput(u"/rec", u"film.ts", 2, u"H264");
  original.SetAudioMode(1);
  original.SetOwner(u"/p", kPlayerOwnerName);
  original.SetLastValue(1);
  original.SetNextStartTime(1774450000);
  original.SetReservedInteger(5);
  // Clone hands back a plain pointer that the caller must delete, so it goes straight into a
  // unique_ptr.
  std::unique_ptr<ScheduleProgram> copy(original.Clone());
  EXPECT_NE(copy->GetId(), original.GetId());
  EXPECT_EQ(copy->GetStatus(), 1);
  EXPECT_EQ(copy->GetOutputFile(), u"");
  EXPECT_EQ(copy->GetLastValue(), 0);
  EXPECT_EQ(copy->GetNextStartTime(), 0);
  EXPECT_EQ(copy->GetSubKind(), 3);
  EXPECT_EQ(copy->GetName(), u"Film");
  EXPECT_EQ(copy->GetDeviceNumber(), 2);
  EXPECT_EQ(copy->GetSourceIndex(), 1);
  EXPECT_EQ(copy->GetProgramUid(), 44);
  EXPECT_EQ(copy->GetSpareChannelInteger(), 12);
  EXPECT_EQ(copy->GetReservedInteger(), 5);
  EXPECT_EQ(copy->GetDuration(), 95);
  EXPECT_EQ(copy->GetWeekday(4), 1);
  EXPECT_EQ(copy->GetSplitValue(), 2);
  EXPECT_EQ(copy->GetFormat(), u"H264");
  EXPECT_EQ(copy->GetAudioMode(), 1);
  // The rest through the record: every byte but id, output file, next times and last value.
  ScheduleRecord a, b;
  ASSERT_TRUE(original.PackRecord(a));
  ASSERT_TRUE(copy->PackRecord(b));
  // These five may differ between the two records and are blanked in both. The next end is among
  // them because packing derives it from the next start and the duration. Comparing all the
  // remaining bytes covers fields without a getter check above, such as the owner and the device
  // integers.
  for (ScheduleField f : {ScheduleField::Id, ScheduleField::OutputFile, ScheduleField::NextStartTime,
                          ScheduleField::NextEndTime, ScheduleField::LastValue}) {
    std::memset(ScheduleFieldBytes(a, f), 0, ScheduleFieldAt(f).size);
    std::memset(ScheduleFieldBytes(b, f), 0, ScheduleFieldAt(f).size);
  }
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);

  // The exception to the fresh id: a schedule with the wake-up id keeps it when cloned.
  CString wake = kWakeUpOnlyId;
  ScheduleProgram wakeUp(wake);
  std::unique_ptr<ScheduleProgram> wakeCopy(wakeUp.Clone());
  EXPECT_EQ(wakeCopy->GetId(), kWakeUpOnlyId);
}

TEST(ScheduleIds, NewIdsCarryTheLocalTimeAndNeverRepeatWithinASecond) {
  ScopedTimeZone zone("UTC0");
  // 2027-03-25 13:14:15 UTC, standing still; later than any other test's clock, since a stamp
  // never goes back to one already handed out.
  VirtualClock clock(1805980455000LL);
  std::set<std::u16string> seen;
  CString first;
  ScheduleProgram a(first);
  // The constructor writes the new id back into the CString it is given. The digits read hour 13,
  // minute 14, day 25, year 2027, month 03, second 15.
  EXPECT_EQ(first.str(), u"SI_13142520270315") << "%H%M%d%Y%m%S";
  seen.insert(first.str());
  // The clock does not move, so the time alone would give the same id five more times. Each must
  // still be new and keep the 17 characters: the three of "SI_" and fourteen digits.
  for (int i = 0; i < 5; ++i) {
    CString id;
    ScheduleProgram s(id);
    EXPECT_EQ(id.GetLength(), 17);
    EXPECT_TRUE(seen.insert(id.str()).second) << "repeated " << i;
  }
  std::unique_ptr<ScheduleProgram> clone(a.Clone());
  EXPECT_TRUE(seen.insert(clone->GetId().str()).second) << "a clone made in the same second";
}

}  // namespace

}  // namespace schedule_program_test
