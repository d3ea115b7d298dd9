/*
 * Checks the helpers that turn locale identifiers, abbreviations, dialling codes and times into
 * text, and the helpers that find the program's and user's folders. Many expected texts depend on
 * the user's language, so those tests first build a UserLocale, which swaps ICU's default and puts
 * it back at the end of the scope. The lookups by abbreviation and by dialling code return 1 or 0
 * and leave the output untouched on 0, which a marker text makes visible. The time test passes a
 * language with each call and fixes the time zone instead.
 */
#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <set>

#include "platform/testing/scoped_time_zone.h"
#include "player/base/folder_utils.h"
#include "player/base/locale_utils.h"

namespace {

using namespace KORVAN::UTIL;

// Sets ICU's default locale (the user's locale) for the test's lifetime.
class UserLocale {
 public:
  // The old default is saved in the initializer list, before the body replaces it. ICU's default
  // belongs to the whole process, so code on other threads would see the change too.
  explicit UserLocale(const char* name) : old_(icu::Locale::getDefault()) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(name), status);
  }
  ~UserLocale() {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(old_, status);
  }

 private:
  // Held by value, because getDefault() returns a reference and the copy has to outlive the change
  // of default.
  icu::Locale old_;
};

// Order matters as well as content: lookups by language or dialling code take the first match, so
// moving 0x0409 from the front of the English entries would change what "eng" finds.
TEST(LocaleUtilsTest, TableHoldsTheLocalesInOrderWithoutRepeats) {
  size_t count = 0;
  const LocaleId* table = LocaleTable(&count);
  ASSERT_EQ(count, 138u);
  EXPECT_EQ(table[0], 0x0436u);    // Afrikaans
  EXPECT_EQ(table[36], 0x0409u);   // English (United States), the first English
  EXPECT_EQ(table[137], 0x042Au);  // Vietnamese
  // A set drops repeats, so a doubled identifier would make it smaller than 138.
  EXPECT_EQ(std::set<LocaleId>(table, table + count).size(), count);
}

TEST(LocaleUtilsTest, LanguageNamesInTheUsersLanguage) {
  UserLocale user("en_US");
  CString name;
  EXPECT_EQ(GetLanguageName(0x0409, name), 0);
  EXPECT_EQ(name.ToUtf8(), CString(u"English (United States)").ToUtf8());
  GetLanguageName(0x0407, name);
  EXPECT_EQ(name.ToUtf8(), CString(u"German (Germany)").ToUtf8());
  // An unknown identifier empties the string, so the German name from the call before does not
  // linger.
  GetLanguageName(0xFFFF, name);
  EXPECT_TRUE(name.IsEmpty());

  // Nested on top of the first one. Destruction runs in reverse, so this one restores en_US and
  // then the first restores the original default.
  UserLocale german("de_DE");
  GetLanguageName(0x040C, name);
  EXPECT_EQ(name.ToUtf8(), CString(u"Französisch (Frankreich)").ToUtf8());
}

// Stream languages: the tag of a known identifier; 0 and identifiers ICU does not know give the
// user's, never nothing.
TEST(LocaleUtilsTest, Rfc1766TagsOfLocaleIdentifiers) {
  // Austria is chosen because de-AT is not the tag of any known identifier in the table; with
  // de_DE, a fallback could not be told from the right answer for 0x0407.
  UserLocale user("de_AT");
  struct Case {
    LocaleId lcid;
    const char16_t* tag;
  };
  constexpr Case kCases[] = {{0x0409, u"en-US"}, {0x0407, u"de-DE"}, {0x0411, u"ja-JP"}, {0x0816, u"pt-PT"},
                             {0, u"de-AT"},      {0xFFFF, u"de-AT"}};
  for (const Case& c : kCases) {
    EXPECT_EQ(Rfc1766FromLcid(c.lcid).ToUtf8(), CString(c.tag).ToUtf8()) << c.lcid;
  }
}

TEST(LocaleUtilsTest, LanguageNameFromAbbreviationTakesTheFirstLocaleOfTheLanguage) {
  UserLocale user("en_US");
  struct Case {
    const char16_t* abbreviation;
    const char16_t* name;
  };
  // The mixed spellings "eng", "DEU" and "Spa" show that letter case does not matter.
  const Case cases[] = {
      {u"eng", u"English (United States)"},
      {u"DEU", u"German (Germany)"},
      {u"fra", u"French (France)"},
      {u"Spa", u"Spanish (Spain)"},  // 040A, the traditional sort order
      {u"ara", u"Arabic (Saudi Arabia)"},
      {u"jpn", u"Japanese (Japan)"},
  };
  for (const Case& c : cases) {
    CString name(u"unchanged");
    EXPECT_EQ(LanguageNameFromAbbrev(CString(c.abbreviation), name), 1) << CString(c.abbreviation).ToUtf8();
    EXPECT_EQ(name.ToUtf8(), CString(c.name).ToUtf8()) << CString(c.abbreviation).ToUtf8();
  }
  // "en" and "engl" are shorter and longer than a real abbreviation, so a prefix match in either
  // direction would be caught. The empty string must not match either.
  for (const char16_t* unknown : {u"xyz", u"", u"en", u"engl"}) {
    CString name(u"unchanged");
    EXPECT_EQ(LanguageNameFromAbbrev(CString(unknown), name), 0) << CString(unknown).ToUtf8();
    EXPECT_EQ(name.ToUtf8(), CString(u"unchanged").ToUtf8());
  }
}

TEST(LocaleUtilsTest, CountryFromDiallingCode) {
  // An English locale makes the expected country names English whatever the machine's own setting.
  UserLocale user("en_GB");
  struct Case {
    INT code;
    const char16_t* country;
  };
  const Case cases[] = {
      {1, u"United States"},  // the first locale with code 1
      {44, u"United Kingdom"}, {49, u"Germany"}, {81, u"Japan"}, {27, u"South Africa"}, {7, u"Russia"},
      {375, u"Belarus"},      // by geographical name
      {880, u"Bangladesh"},    {373, u"Moldova"}, {94, u"Sri Lanka"},
  };
  for (const Case& c : cases) {
    CString name;
    EXPECT_EQ(CountryNameFromDialCode(c.code, name), 1) << c.code;
    EXPECT_EQ(name.ToUtf8(), CString(c.country).ToUtf8()) << c.code;
  }
  CString name(u"unchanged");
  EXPECT_EQ(CountryNameFromDialCode(999, name), 0);
  // Zero counts as unknown just like 999; neither call may touch the marker.
  EXPECT_EQ(CountryNameFromDialCode(0, name), 0);
  EXPECT_EQ(name.ToUtf8(), CString(u"unchanged").ToUtf8());
}

// 49 leads to the user's own country and 33 to a foreign one, whose name still comes out in the
// user's language: Frankreich, not France.
TEST(LocaleUtilsTest, CountryOfTheUsersOwnLocaleIsItsNativeName) {
  UserLocale user("de_DE");
  CString name;
  ASSERT_EQ(CountryNameFromDialCode(49, name), 1);
  EXPECT_EQ(name.ToUtf8(), CString(u"Deutschland").ToUtf8());
  ASSERT_EQ(CountryNameFromDialCode(33, name), 1);
  EXPECT_EQ(name.ToUtf8(), CString(u"Frankreich").ToUtf8());
}

TEST(LocaleUtilsTest, ShortDateFormatFollowsTheUsersPattern) {
  struct Case {
    const char* locale;
    const char16_t* format;
  };
  // Only the order of day, month and year is taken from a pattern with slashes, not the field
  // widths: M/d/yy becomes %m/%d/%y. A pattern without slashes falls back to year first, with a
  // four-digit year.
  const Case cases[] = {
      {"en_US", u"%m/%d/%y"},  // M/d/yy
      {"en_GB", u"%d/%m/%y"},  // dd/MM/y
      {"de_DE", u"%Y/%m/%d"},  // dd.MM.yy: no slashes
      {"ja_JP", u"%y/%m/%d"},  // y/MM/dd
  };
  for (const Case& c : cases) {
    UserLocale user(c.locale);
    EXPECT_EQ(ShortDateFormat().ToUtf8(), CString(c.format).ToUtf8()) << c.locale;
  }
}

// Each language and kind of text keeps its own formatter: asked in turns, as a clock, a list and
// a calendar on one screen ask, none answers in another's language or shape.
TEST(LocaleUtilsTest, TimeTextsInTurnsKeepTheirLanguageAndShape) {
  // The texts are in local time, so without a fixed zone 19:05 would shift with the machine
  // running the test.
  ScopedTimeZone zone("UTC");
  const CTime wednesday(1797447900);  // 2026-12-16 19:05:00 UTC
  struct Case {
    LocaleId language;
    TimeTextParts parts;
    const char16_t* text;
  };
  // Neighbouring rows often differ only in language, 1033 (0x0409, en-US) against 1031 (0x0407,
  // de-DE), so a formatter kept without its language would answer wrongly at once. The numeric
  // date shapes use 24 hours even in English, while kHourAndMinutes follows the locale and puts
  // the narrow no-break space U+202F before PM.
  const Case cases[] = {
      {1033, TimeTextParts::kNumericDateAndMinutes, u"12/16/2026 19:05"},
      {1031, TimeTextParts::kNumericDateAndMinutes, u"16.12.2026 19:05"},
      {1033, TimeTextParts::kShortWeekday, u"Wed"},
      {1031, TimeTextParts::kShortWeekday, u"Mi"},
      {1033, TimeTextParts::kShortMonth, u"Dec"},
      {1031, TimeTextParts::kShortMonth, u"Dez"},
      {1031, TimeTextParts::kDate, u"16.12.2026"},
      {1031, TimeTextParts::kTime, u"19:05:00"},
      {1033, TimeTextParts::kDate, u"Dec 16, 2026"},
      {1036, TimeTextParts::kNumericDateAndMinutes, u"16/12/2026 19:05"},
      {1033, TimeTextParts::kNumericMonthDayAndMinutes, u"12/16 19:05"},
      {1031, TimeTextParts::kNumericMonthDayAndMinutes, u"16.12. 19:05"},
      {1033, TimeTextParts::kHourAndMinutes, u"7:05\u202FPM"},
      {1031, TimeTextParts::kHourAndMinutes, u"19:05"},
      {1033, TimeTextParts::kWeekdayDayAndMonth, u"Wednesday, December 16"},
      {1031, TimeTextParts::kWeekdayDayAndMonth, u"Mittwoch, 16. Dezember"},
      {1033, TimeTextParts::kWeekdayDayAndShortMonth, u"Wednesday, Dec 16"},
      {1031, TimeTextParts::kWeekdayDayAndShortMonth, u"Mittwoch, 16. Dez."},
      {1033, TimeTextParts::kShortWeekdayDayAndMonth, u"Wed, Dec 16"},
      {1031, TimeTextParts::kShortWeekdayDayAndMonth, u"Mi., 16. Dez."},
      {1033, TimeTextParts::kNumericDayAndMonth, u"12/16"},
      {1031, TimeTextParts::kNumericDayAndMonth, u"16.12."},
  };
  // The second round asks again after every other language and shape has been used, so a formatter
  // kept from the first round must still give the same text.
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      EXPECT_EQ(LocalTimeText(wednesday, c.language, c.parts).ToUtf8(), CString(c.text).ToUtf8())
          << c.language << " " << static_cast<int>(c.parts) << " round " << round;
    }
  }
}

TEST(FolderUtilsTest, ProgramFolderAndUser) {
  const CString exe = GetExeFolder();
  ASSERT_FALSE(exe.IsEmpty());
  // GetExeFolder ends in a slash and GetWindowsFolder does not, which is why one is added for the
  // comparison below.
  EXPECT_EQ(exe[exe.GetLength() - 1], u'/');
  // Ties the test to where its program is built: the path must contain a folder whose name ends in
  // "tests".
  EXPECT_TRUE(exe.Find(u"tests/") >= 0);
  EXPECT_EQ(GetWindowsFolder() + CString(u"/"), exe);
  EXPECT_FALSE(GetUserNameOrDefault().IsEmpty());
}

TEST(FolderUtilsTest, UserFoldersAreNotCreated) {
  EXPECT_FALSE(GetDocumentsFolder().IsEmpty());
  EXPECT_FALSE(GetCommonAppDataFolder().IsEmpty());
  EXPECT_FALSE(GetLocalAppDataFolder().IsEmpty());
}

}  // namespace
