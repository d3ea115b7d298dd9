// The guide's text and filter rules on real guide entries and rating tables.
#include <gtest/gtest.h>

#include <clocale>
#include <ctime>
#include <cstdlib>
#include <string>
#include <vector>

#include "player/data/epg_records.h"
#include "player/data/program_info.h"
#include "player/data/rating_region_table.h"
#include "player/pages/tv/guide/guide_rules.h"

namespace guide_rules_test {

namespace {

// Pins down what the time functions take from the process: the zone, and the directory setlocale
// searches for locales. Tests that need another LC_TIME choose it themselves, row by row.
class LocalTime : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "Europe/Berlin", 1);
    // TZ is only a variable until the C library reads it. tzset does that now, since localtime_r,
    // for one, need not look at it again by itself.
    tzset();
    // The locales the ui_locales fixture builds.
    setenv("LOCPATH", UI_LOCALES, 1);
  }
  // A failed ASSERT leaves the test body in the middle of a locale loop, before its own reset.
  // TearDown still runs then, so the next test does not inherit German or English time texts.
  void TearDown() override { setlocale(LC_TIME, "C"); }
};

// Builds a table of three dimensions with three values each, addressed by index: dimension 0,
// value 2 is TV-14. Value 0 is empty in each dimension, and dimension 2 also has an empty value 2,
// which the separator row of the advisory test needs.
RatingRegionTable UsTable() {
  RatingRegionTable table;
  table.region = 1;
  const char16_t* values[3][3] = {{u"", u"TV-G", u"TV-14"}, {u"", u"D", u"L-S"}, {u"", u"V", u""}};
  for (auto& dimension : values) {
    RatingDimension d;
    // Both texts of a value get the same string, so the advisory rows hold whichever of the two is
    // joined. valueCount and dimensionCount are kept apart from the vectors and must be changed
    // along with them.
    for (const char16_t* v : dimension) d.values.push_back(RatingValue{CString(v), CString(v)});
    d.valueCount = 3;
    table.dimensions.push_back(d);
  }
  table.dimensionCount = 3;
  return table;
}

}  // namespace

// The language number alone has to decide the words and their order. The rows therefore cross it
// with LC_TIME: German under an English locale, English under a German one, and both under C.
TEST_F(LocalTime, DayTextsFollowTheChosenLanguageWhateverTheTimeLocale) {
  struct Row {
    const char* timeLocale;
    int language;
    const char* text;
    const char* shortText;  // the search page's narrower lists
  };
  // 15 March 2027 is a Monday. The player runs in the C locale: the German run must still say Montag.
  constexpr Row kRows[] = {{"C", 1033, "Monday, March 15", "Monday, Mar 15"},
                           {"C", 1031, "Montag, 15. März", "Montag, 15. März"},
                           {"en_US.UTF-8", 1031, "Montag, 15. März", "Montag, 15. März"},
                           {"de_DE.UTF-8", 1033, "Monday, March 15", "Monday, Mar 15"},
                           {"de_DE.UTF-8", 1031, "Montag, 15. März", "Montag, 15. März"},
                           {"C", 1036, "lundi 15 mars", "lundi 15 mars"}};
  for (const Row& row : kRows) {
    // setlocale returns null and changes nothing when the locale is missing. The row would then
    // run in the previous locale and prove nothing, so the test stops here.
    ASSERT_NE(setlocale(LC_TIME, row.timeLocale), nullptr) << row.timeLocale << " is generated for the tests";
    EXPECT_EQ(guide::DayText(CTime(2027, 3, 15, 20, 0, 0), row.language).ToUtf8(), row.text)
        << row.timeLocale << " " << row.language;
    EXPECT_EQ(guide::ShortDayText(CTime(2027, 3, 15, 20, 0, 0), row.language).ToUtf8(), row.shortText)
        << row.timeLocale << " " << row.language;
    // German and French write March the same in both lists, so only a longer month shows that the
    // short list is used: September becomes "Sept." there and "Sep" in English. Languages other
    // than 1031 and 1033 fall to the French text, so a row in a fourth language needs its own
    // branch.
    EXPECT_EQ(guide::ShortDayText(CTime(2027, 9, 30, 20, 0, 0), row.language).ToUtf8(),
              row.language == 1031 ? "Donnerstag, 30. Sept." : row.language == 1033 ? "Thursday, Sep 30" : "jeudi 30 sept.")
        << row.timeLocale << " " << row.language;
  }
  setlocale(LC_TIME, "C");
  // The results' column: the day in figures (a day's name left no room for "PM"), the hours on the
  // language's own clock.
  struct Result {
    CTime start, end;
    int language;
    const char16_t* text;
  };
  // The second row runs over midnight: the text names the day of the start, 3/21, and gives the
  // end as an hour alone. U+202F is the narrow no-break space before AM and PM; a plain space
  // would fail the comparison.
  const Result kResults[] = {
      {CTime(2027, 3, 15, 20, 0, 0), CTime(2027, 3, 15, 21, 30, 0), 1031, u"15.3. 20:00 - 21:30"},
      {CTime(2027, 3, 21, 23, 0, 0), CTime(2027, 3, 22, 0, 30, 0), 1033, u"3/21 11:00\u202FPM - 12:30\u202FAM"},
  };
  for (const Result& r : kResults) {
    for (const char* timeLocale : {"C", "en_US.UTF-8", "de_DE.UTF-8"}) {
      ASSERT_NE(setlocale(LC_TIME, timeLocale), nullptr) << timeLocale;
      EXPECT_EQ(guide::ResultTimeText(r.start, r.end, r.language).ToUtf8(), CString(r.text).ToUtf8())
          << timeLocale << " " << r.language;
    }
  }
  setlocale(LC_TIME, "C");
  // Every day of a week, both ends of ICU's Sunday-first count included.
  const char* kGerman[7] = {"Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag"};
  // 15 March is the Monday, so i = 6 reaches Sunday, 21 March. Noon keeps each time well away from
  // the change of day.
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(guide::WeekdayName(CTime(2027, 3, 15 + i, 12, 0, 0), 1031).ToUtf8(), kGerman[i]) << i;
  }
}

// The order of choice is the user's name, then the program's name, then the channel number. The
// number is set in every row, so a row that shows a name also proves that the name goes before the
// number.
TEST(GuideRows, NamesFallBackToTheChannel) {
  struct Row {
    const char16_t* user;
    const char16_t* program;
    const char16_t* provider;
    const char* shown;
  };
  constexpr Row kRows[] = {
      {u"", u"Das Erste", u"ARD", "Das Erste"},
      {u"Mein Sender", u"Das Erste", u"ARD", "Mein Sender"},
      {u"", u"", u"", "21"},
      {u"", u"", u"ARD", "21"},  // the display name is only the provider
  };
  for (const Row& row : kRows) {
    KORVAN::PROGRAM::BaseProgramInfo program;
    program.SetChannelNumber(CString(u"21"));
    program.SetUserName(CString(row.user));
    program.SetProgramName(CString(row.program));
    program.provider = row.provider;
    EXPECT_EQ(guide::RowName(program).ToUtf8(), row.shown);
  }
}

// For country 49 the bytes 1 to 15 stand for the age less three: 9 gives 9 + 3 = 12 and 15 gives
// 18. The bytes 0, 16 and 0x40 give 0, no age. For country 61 the byte is not shifted: 12 stays
// 12.
TEST(GuideRatings, TheBroadcastByteIsAgeMinusThree) {
  struct Row {
    int byte;
    int country;
    int age;
  };
  constexpr Row kRows[] = {{0, 49, 0},  {1, 49, 4},    {9, 49, 12},  {15, 49, 18},
                           {16, 49, 0}, {0x40, 49, 0}, {12, 61, 12}, {0, 61, 0}};
  for (const Row& row : kRows) EXPECT_EQ(guide::AgeOfRating(row.byte, row.country), row.age) << row.byte << " " << row.country;

  struct Shown {
    int rating;
    const char16_t* advisory;
    int country;
    int stringId;
    const char* text;
  };
  // An answer is either a text, with id 0, or a string id, with an empty text. Byte 9 in country
  // 49 becomes age 12 and fills the "From age %d" format. With byte 0 the advisory text is shown
  // if there is one; in country 1 without an advisory the answer is id 568.
  constexpr Shown kShown[] = {
      {9, u"", 49, 0, "From age 12"},   {15, u"", 1, 0, "From age 18"}, {1, u"", 61, 702, ""}, {3, u"", 61, 715, ""},
      {15, u"", 61, 714, ""},           {20, u"", 61, 568, ""},         {0, u"TV-14", 1, 0, "TV-14"},
      {0, u"", 1, 568, ""},             {0, u"", 61, 702, ""},          {0x20, u"", 49, 568, ""},
  };
  for (const Shown& s : kShown) {
    // -1 is no expected id, so a call that leaves the id unwritten fails in the text rows too,
    // where 0 is expected.
    int id = -1;
    CString text;
    guide::RatingValue(s.rating, CString(s.advisory), s.country, CString(u"From age %d"), &id, &text);
    EXPECT_EQ(id, s.stringId) << s.rating << " in " << s.country;
    EXPECT_EQ(text.ToUtf8(), s.text) << s.rating << " in " << s.country;
  }
}

// A pair is a dimension and a value index into the table: {0, 2} and {1, 1} give "TV-14" and "D",
// joined by a hyphen. A pair outside the table brings no separator, but one with an empty text
// still counts as joined, hence "-V". Dimension 7 is not in the table; as the last pair in region
// 1 it puts "MPAA-" in front. The region 2 row still takes its texts from the region 1 table.
TEST(GuideRatings, AdvisoryTextsJoinTheTablesAbbreviations) {
  struct Row {
    const char* name;
    LONG region;
    std::vector<CEpgAtscCAEntry::RatingPair> pairs;
    const char* text;
  };
  const Row kRows[] = {
      {"two pairs", 1, {{0, 2}, {1, 1}}, "TV-14-D"},
      {"a hyphen inside is kept", 1, {{1, 2}}, "L-S"},
      {"pairs outside the table add nothing", 1, {{5, 1}, {0, 9}}, ""},
      {"an empty abbreviation adds only its separator", 1, {{2, 2}, {2, 1}}, "-V"},
      {"region 1 dimension 7 last", 1, {{0, 1}, {7, 0}}, "MPAA-TV-G"},
      {"dimension 7 in another region", 2, {{0, 1}, {7, 0}}, "TV-G"},
  };
  const RatingRegionTable table = UsTable();
  for (const Row& row : kRows) {
    CEpgAtscCAEntry advisory;
    advisory.ratingRegion = row.region;
    advisory.pairs = row.pairs;
    EXPECT_EQ(guide::AdvisoryText(advisory, table).ToUtf8(), row.text) << row.name;
  }
}

TEST_F(LocalTime, MatchEntryWalksWindowCategoryAgeAndKeyword) {
  // The window's days count from the midnight of this day, not from 14:00: day 0, hour 0 still
  // takes in an entry at 00:00.
  const CTime reference(2027, 3, 15, 14, 0, 0);
  struct Row {
    const char* name;
    const char16_t* keyword;
    int fromDay, fromHour, toDay, toHour;
    int category, limit;
    CTime start;
    const char16_t* title;
    int genre, rating;
    bool match;
  };
  // The limit is an age while the rating is the broadcast byte: 15 means 18 and fails limit 15, 12
  // means 15 and passes. In the sharp s row one letter folds to two, so changing case letter by
  // letter would not find the keyword.
  const Row kRows[] = {
      {"00:00 today is inside", u"", 0, 0, 1, 0, 0, 0, CTime(2027, 3, 15, 0, 0, 0), u"Tagesschau", 0, 0, true},
      {"24:00 is inside", u"", 0, 0, 1, 0, 0, 0, CTime(2027, 3, 16, 0, 0, 0), u"Tagesschau", 0, 0, true},
      {"a minute later is not", u"", 0, 0, 1, 0, 0, 0, CTime(2027, 3, 16, 0, 1, 0), u"Tagesschau", 0, 0, false},
      {"before the window", u"", 0, 20, 1, 0, 0, 0, CTime(2027, 3, 15, 19, 59, 0), u"Tagesschau", 0, 0, false},
      {"to before from", u"", 1, 0, 0, 0, 0, 0, CTime(2027, 3, 15, 12, 0, 0), u"Tagesschau", 0, 0, false},
      {"any part of the title", u"schau", 0, 0, 1, 0, 0, 0, CTime(2027, 3, 15, 12, 0, 0), u"Tagesschau", 0, 0, true},
      {"case folded beyond ASCII", u"ÄRGER", 0, 0, 1, 0, 0, 0, CTime(2027, 3, 15, 12, 0, 0), u"Viel ärger", 0, 0, true},
      {"sharp s folds to ss", u"STRASSE", 0, 0, 1, 0, 0, 0, CTime(2027, 3, 15, 12, 0, 0), u"Sesamstraße", 0, 0, true},
      {"other words miss", u"tatort", 0, 0, 1, 0, 0, 0, CTime(2027, 3, 15, 12, 0, 0), u"Tagesschau", 0, 0, false},
      {"category kept", u"", 0, 0, 1, 0, 3, 0, CTime(2027, 3, 15, 12, 0, 0), u"Krimi", 3, 0, true},
      {"category differs", u"", 0, 0, 1, 0, 3, 0, CTime(2027, 3, 15, 12, 0, 0), u"Krimi", 4, 0, false},
      {"age 18 over limit 15", u"", 0, 0, 1, 0, 0, 15, CTime(2027, 3, 15, 12, 0, 0), u"Film", 0, 15, false},
      {"age 15 within 15", u"", 0, 0, 1, 0, 0, 15, CTime(2027, 3, 15, 12, 0, 0), u"Film", 0, 12, true},
      {"age 18 within 18", u"", 0, 0, 1, 0, 0, 18, CTime(2027, 3, 15, 12, 0, 0), u"Film", 0, 15, true},
      {"unrated passes", u"", 0, 0, 1, 0, 0, 9, CTime(2027, 3, 15, 12, 0, 0), u"Film", 0, 0, true},
  };
  for (const Row& row : kRows) {
    guide::SearchCriteria c;
    c.keyword = row.keyword;
    c.reference = reference;
    c.fromDay = row.fromDay;
    c.fromHour = row.fromHour;
    c.toDay = row.toDay;
    c.toHour = row.toHour;
    c.category = row.category;
    c.ratingLimit = row.limit;
    c.countryCode = 49;
    CEpgEntry entry;
    entry.title = row.title;
    entry.start = row.start;
    // Half an hour long, so that some entries cross an edge of the window. The one from 19:59 runs
    // on past 20:00 and is still refused, and the one at 24:00 ends outside and is taken: the
    // start decides.
    entry.end = CTime(row.start.GetTime() + 1800);
    entry.genre = row.genre;
    entry.rating = row.rating;
    EXPECT_EQ(guide::MatchEntry(c, entry), row.match) << row.name;
  }
}

// An event is marked by the schedules whose runs meet its times on its own program and list:
// once, daily at its local hour (across the change of the clocks), weekly on its weekdays.
TEST_F(LocalTime, ASchedulesRunsMarkTheEventsTheyMeet) {
  const auto at = [](int month, int day, int hour, int minute) {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    // -1 lets mktime find out whether summer time applies. 13:35 is 11:35 UTC on 1 July but 12:35
    // UTC on 16 December, so a daily run stepped by 86400 seconds would drift by an hour.
    t.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&t));
  };
  // Kinds 0 and 1 are recordings here and 2 is a watch; recurrence 0 is once, 1 daily, 2 weekly.
  // The Wednesday flag is set on each run but matters to the weekly ones; the flags count from
  // Monday.
  const auto run = [&](int kind, int recurrence, int64_t start, int minutes, int uid = 5) {
    guide::PlannedRun r;
    r.programList = u"dvbt.lst";
    r.programUid = uid;
    r.start = start;
    r.minutes = minutes;
    r.kind = kind;
    r.recurrence = recurrence;
    r.weekdays[2] = 1;  // Wednesdays
    return r;
  };
  // Wednesday 16 December 2026, 13:35 to 14:20.
  const int64_t start = at(12, 16, 13, 35), end = at(12, 16, 14, 20);
  struct Row {
    const char* name;
    std::vector<guide::PlannedRun> runs;
    const char16_t* list;
    int mode;
  };
  // The expected mode is 0 for unmarked, 1 for a recording, 2 for a watch, and a recording wins
  // even when listed second. A run from 14:19:20 shares 40 seconds with the event and does not
  // mark it. The daily run over midnight lasts 15 hours: the one begun on 15 December at 23:30
  // ends at 14:30 and covers the event, so the day before must be looked at too.
  const Row rows[] = {
      {"none", {}, u"dvbt.lst", 0},
      {"a recording over the event", {run(0, 0, start, 45)}, u"dvbt.lst", 1},
      {"a recording of part of it", {run(1, 0, start + 600, 10)}, u"dvbt.lst", 1},
      {"a watch", {run(2, 0, start, 45)}, u"dvbt.lst", 2},
      {"a watch and a recording", {run(2, 0, start, 45), run(0, 0, start, 45)}, u"dvbt.lst", 1},
      {"the event before, ending at its start", {run(0, 0, start - 1800, 30)}, u"dvbt.lst", 0},
      {"the event after, starting at its end", {run(0, 0, end, 30)}, u"dvbt.lst", 0},
      {"the event after, cut to a minute before its end", {run(0, 0, end - 40, 30)}, u"dvbt.lst", 0},
      {"with five minutes' margin each side", {run(0, 0, start - 300, 55)}, u"dvbt.lst", 1},
      {"another program", {run(0, 0, start, 45, 6)}, u"dvbt.lst", 0},
      {"the same uid in another list", {run(0, 0, start, 45)}, u"radio.lst", 0},
      {"daily from the summer", {run(0, 1, at(7, 1, 13, 35), 45)}, u"dvbt.lst", 1},
      {"daily from a later day", {run(0, 1, at(12, 17, 13, 35), 45)}, u"dvbt.lst", 0},
      {"daily over midnight", {run(0, 1, at(12, 1, 23, 30), 900)}, u"dvbt.lst", 1},
      {"weekly on Wednesdays", {run(0, 2, at(12, 2, 13, 35), 45)}, u"dvbt.lst", 1},
      {"weekly, not on Thursdays", {run(0, 2, at(12, 3, 13, 35), 45)}, u"dvbt.lst", 1},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(guide::PlannedMode(row.runs, CString(row.list), 5, start, end), row.mode) << row.name;
  }
  // Same start as the last row, Thursday 3 December, with the flag moved from Wednesday to
  // Thursday. The answer turns from 1 to 0, so the flags choose the days and not the weekday of
  // the first run.
  guide::PlannedRun thursdays = run(0, 2, at(12, 3, 13, 35), 45);
  thursdays.weekdays[2] = 0;
  thursdays.weekdays[3] = 1;
  EXPECT_EQ(guide::PlannedMode({thursdays}, CString(u"dvbt.lst"), 5, start, end), 0) << "weekly on Thursdays";
}

}  // namespace guide_rules_test
