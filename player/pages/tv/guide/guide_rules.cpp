#include "player/pages/tv/guide/guide_rules.h"

#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "player/base/locale_utils.h"
#include "player/data/epg_records.h"
#include "player/data/program_info.h"
#include "player/data/rating_region_table.h"
#include "skin/strings.h"

namespace guide {

CString WeekdayName(CTime day, int language) {
  // The process's C library locale is not the language the user chose in the player: ICU's names
  // of that language are, whatever LC_TIME says.
  const CString tag = KORVAN::UTIL::Rfc1766FromLcid(static_cast<KORVAN::UTIL::LocaleId>(language));
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale = icu::Locale::forLanguageTag(tag.ToUtf8(), status);
  if (U_FAILURE(status)) locale = icu::Locale::getEnglish();
  status = U_ZERO_ERROR;
  const icu::DateFormatSymbols symbols(locale, status);
  int32_t count = 0;
  const icu::UnicodeString* names =
      U_SUCCESS(status) ? symbols.getWeekdays(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE)
                        : nullptr;
  const int index = day.GetDayOfWeek();  // 1 Sunday, as ICU counts
  if (names == nullptr || index < 1 || index >= count) return day.Format(u"%A");
  return CString(reinterpret_cast<const WCHAR*>(names[index].getBuffer()), names[index].length());
}

CString DayText(CTime day, int language) {
  return KORVAN::UTIL::LocalTimeText(day, static_cast<KORVAN::UTIL::LocaleId>(language),
                                     KORVAN::UTIL::TimeTextParts::kWeekdayDayAndMonth);
}

CString ShortDayText(CTime day, int language) {
  return KORVAN::UTIL::LocalTimeText(day, static_cast<KORVAN::UTIL::LocaleId>(language),
                                     KORVAN::UTIL::TimeTextParts::kWeekdayDayAndShortMonth);
}

CString RowName(const KORVAN::PROGRAM::BaseProgramInfo& program) {
  CString name = program.GetDisplayName();
  if (name.IsEmpty() || name == program.provider) name = program.GetChannel();
  return name;
}

bool ListBelongsTo(const CEpgList& list, const KORVAN::PROGRAM::BaseProgramInfo& program) {
  return list.frequency == program.GetFrequency(FALSE) && list.serviceId == program.GetServiceId();
}

int AgeOfRating(int ratingByte, int countryCode) {
  if (countryCode == kClassRatingCountry) return ratingByte;
  return ratingByte >= 1 && ratingByte <= 15 ? ratingByte + 3 : 0;
}

CString AdvisoryText(const CEpgAtscCAEntry& advisory, const RatingRegionTable& table) {
  CString text;
  const int dimensions = static_cast<int>(table.dimensions.size());
  for (const auto& pair : advisory.pairs) {
    if (pair.dimension < 0 || pair.dimension >= dimensions) continue;
    const RatingDimension& dimension = table.dimensions[static_cast<size_t>(pair.dimension)];
    if (pair.value < 0 || pair.value >= static_cast<LONG>(dimension.values.size())) continue;
    text += dimension.values[static_cast<size_t>(pair.value)].abbreviation;
    text += u"-";
  }
  // Only the separator after the last value goes; a hyphen inside an abbreviation stays.
  const int last = text.ReverseFind(u'-');
  text = last < 0 ? CString() : text.Left(last);
  if (!text.IsEmpty() && advisory.ratingRegion == 1 && !advisory.pairs.empty() && advisory.pairs.back().dimension == 7) {
    text = CString(u"MPAA-") + text;
  }
  return text;
}

void RatingValue(int rating, const CString& advisory, int countryCode, const CString& ageFormat, int* stringId,
                 CString* text) {
  *stringId = 0;
  text->Empty();
  if (rating != 0 && countryCode == kClassRatingCountry) {
    using namespace skin::str;
    static constexpr int kClasses[16] = {0,
                                         kAllAges,
                                         kAge5AndOver,   kAge5AndOver,
                                         kAge7AndOver,   kAge7AndOver,
                                         kAge9AndOver,   kAge9AndOver,
                                         kAge11AndOver,  kAge11AndOver,
                                         kAge13AndOver,  kAge13AndOver,
                                         kAge15AndOver,  kAge15AndOver,
                                         kAge17AndOver,
                                         kAge18AndOver};
    // Broadcaster-defined values above 15 have no class: shown as no classification.
    *stringId = rating >= 1 && rating <= 15 ? kClasses[rating] : kNotRated;
    return;
  }
  if (rating != 0) {
    const int age = AgeOfRating(rating, countryCode);
    if (age == 0) {
      *stringId = skin::str::kNotRated;
      return;
    }
    text->Format(ageFormat.GetString(), age);
    return;
  }
  if (!advisory.IsEmpty()) {
    *text = advisory;
    return;
  }
  *stringId = countryCode == kClassRatingCountry ? skin::str::kAllAges : skin::str::kNotRated;
}

SearchFilter::SearchFilter(const SearchCriteria& c) : criteria_(c) {
  const CTime dayStart(c.reference.GetYear(), c.reference.GetMonth(), c.reference.GetDay(), 0, 0, 0);
  // Calendar days and hours, so a clock change inside the window moves nothing.
  from_ = CTime(dayStart.GetYear(), dayStart.GetMonth(), dayStart.GetDay() + c.fromDay, c.fromHour, 0, 0);
  to_ = CTime(dayStart.GetYear(), dayStart.GetMonth(), dayStart.GetDay() + c.toDay, c.toHour, 0, 0);
  icu::UnicodeString keyword(reinterpret_cast<const UChar*>(c.keyword.GetString()), c.keyword.GetLength());
  keyword.foldCase();
  keyword_.assign(reinterpret_cast<const char16_t*>(keyword.getBuffer()), static_cast<size_t>(keyword.length()));
}

bool SearchFilter::Matches(const CEpgEntry& entry) const {
  const SearchCriteria& c = criteria_;
  if (c.category != 0 && c.category != entry.genre) return false;
  if (entry.start < from_ || entry.start > to_) return false;
  if (c.ratingLimit != 0) {
    const int age = AgeOfRating(entry.rating, c.countryCode);
    if (age != 0 && age > c.ratingLimit) return false;
  }
  if (c.keyword.IsEmpty()) return true;
  icu::UnicodeString title(reinterpret_cast<const UChar*>(entry.title.GetString()), entry.title.GetLength());
  title.foldCase();
  return title.indexOf(icu::UnicodeString(FALSE, keyword_.data(), static_cast<int32_t>(keyword_.size()))) >= 0;
}

bool MatchEntry(const SearchCriteria& criteria, const CEpgEntry& entry) { return SearchFilter(criteria).Matches(entry); }

CString ResultTimeText(CTime start, CTime end, int language) {
  using KORVAN::UTIL::TimeTextParts;
  const auto id = static_cast<KORVAN::UTIL::LocaleId>(language);
  // The day abbreviated, as the results' column is narrower than the day list.
  return KORVAN::UTIL::LocalTimeText(start, id, TimeTextParts::kShortWeekdayDayAndMonth) + CString(u" ") +
         KORVAN::UTIL::LocalTimeText(start, id, TimeTextParts::kHourAndMinutes) + CString(u" - ") +
         KORVAN::UTIL::LocalTimeText(end, id, TimeTextParts::kHourAndMinutes);
}

}  // namespace guide
