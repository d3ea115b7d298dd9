#include "player/base/locale_utils.h"

#include <unicode/gregocal.h>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "platform/win32/text.h"

namespace KORVAN::UTIL {

namespace {

constexpr LocaleId kLocales[] = {
    0x0436, 0x041C, 0x0401, 0x0801, 0x0C01, 0x1001, 0x1401, 0x1801, 0x1C01, 0x2001, 0x2401, 0x2801, 0x2C01, 0x3001,
    0x3401, 0x3801, 0x3C01, 0x4001, 0x042B, 0x042C, 0x082C, 0x042D, 0x0402, 0x0455, 0x0403, 0x0404, 0x0804, 0x0C04,
    0x1004, 0x1404, 0x041A, 0x0405, 0x0406, 0x0465, 0x0413, 0x0813, 0x0409, 0x0809, 0x0C09, 0x1009, 0x1409, 0x1809,
    0x1C09, 0x2009, 0x2409, 0x2809, 0x2C09, 0x3009, 0x3409, 0x0425, 0x0438, 0x0429, 0x040B, 0x040C, 0x080C, 0x0C0C,
    0x100C, 0x140C, 0x180C, 0x0456, 0x0437, 0x0407, 0x0807, 0x0C07, 0x1007, 0x1407, 0x0408, 0x0447, 0x040D, 0x0439,
    0x040E, 0x040F, 0x0421, 0x0410, 0x0810, 0x0411, 0x044B, 0x0457, 0x0412, 0x0812, 0x0440, 0x0426, 0x0427, 0x0827,
    0x042F, 0x043E, 0x083E, 0x044E, 0x0450, 0x0414, 0x0814, 0x0415, 0x0416, 0x0816, 0x0446, 0x0418, 0x0419, 0x044F,
    0x0C1A, 0x081A, 0x041B, 0x0424, 0x040A, 0x080A, 0x0C0A, 0x100A, 0x140A, 0x180A, 0x1C0A, 0x200A, 0x240A, 0x280A,
    0x2C0A, 0x300A, 0x340A, 0x380A, 0x3C0A, 0x400A, 0x440A, 0x480A, 0x4C0A, 0x500A, 0x0430, 0x0441, 0x041D, 0x081D,
    0x045A, 0x0449, 0x0444, 0x044A, 0x041E, 0x041F, 0x0422, 0x0420, 0x0820, 0x0443, 0x0843, 0x042A,
};
static_assert(sizeof(kLocales) / sizeof(kLocales[0]) == 138);

// ICU has no telephone data: the international dialling codes (ITU-T E.164) of the regions the
// table's locales name.
struct DialCode {
  const char* region;
  INT code;
};
constexpr DialCode kDialCodes[] = {
    {"029", 1},  {"AE", 971}, {"AL", 355}, {"AM", 374}, {"AR", 54},  {"AT", 43},  {"AU", 61},  {"AZ", 994},
    {"BE", 32},  {"BG", 359}, {"BH", 973}, {"BN", 673}, {"BO", 591}, {"BR", 55},  {"BZ", 501}, {"CA", 1},
    {"CH", 41},  {"CL", 56},  {"CN", 86},  {"CO", 57},  {"CR", 506}, {"CS", 381}, {"RS", 381}, {"CZ", 420},
    {"DE", 49},  {"DK", 45},  {"DO", 1},   {"DZ", 213}, {"EC", 593}, {"EE", 372}, {"EG", 20},  {"ES", 34},
    {"FI", 358}, {"FO", 298}, {"FR", 33},  {"GB", 44},  {"GE", 995}, {"GR", 30},  {"GT", 502}, {"HK", 852},
    {"HN", 504}, {"HR", 385}, {"HU", 36},  {"ID", 62},  {"IE", 353}, {"IL", 972}, {"IN", 91},  {"IQ", 964},
    {"IR", 98},  {"IS", 354}, {"IT", 39},  {"JM", 1},   {"JO", 962}, {"JP", 81},  {"KE", 254}, {"KG", 996},
    {"KP", 850}, {"KR", 82},  {"KW", 965}, {"KZ", 7},   {"LB", 961}, {"LI", 423}, {"LT", 370}, {"LU", 352},
    {"LV", 371}, {"LY", 218}, {"MA", 212}, {"MC", 377}, {"MK", 389}, {"MM", 95},  {"MN", 976}, {"MO", 853},
    {"MV", 960}, {"MX", 52},  {"MY", 60},  {"NI", 505}, {"NL", 31},  {"NO", 47},  {"NZ", 64},  {"OM", 968},
    {"PA", 507}, {"PE", 51},  {"PH", 63},  {"PK", 92},  {"PL", 48},  {"PR", 1},   {"PT", 351}, {"PY", 595},
    {"QA", 974}, {"RO", 40},  {"RU", 7},   {"SA", 966}, {"SE", 46},  {"SG", 65},  {"SI", 386}, {"SK", 421},
    {"SV", 503}, {"SY", 963}, {"TH", 66},  {"TN", 216}, {"TR", 90},  {"TT", 1},   {"TW", 886}, {"UA", 380},
    {"US", 1},   {"UY", 598}, {"UZ", 998}, {"VE", 58},  {"VN", 84},  {"YE", 967}, {"ZA", 27},  {"ZW", 263},
};

// Dialling codes answered by geographical name instead of through the table.
struct GeoCode {
  INT dialCode;
  INT geoId;  // Windows' geographical identifier
  const char* region;
};
constexpr GeoCode kGeoCodes[] = {
    {375, 29, "BY"},
    {880, 23, "BD"},
    {373, 152, "MD"},
    {94, 42, "LK"},
};

constexpr size_t kShortDateMaxLength = 18;

CString FromIcu(const icu::UnicodeString& text) {
  return CString(std::u16string(text.getBuffer(), static_cast<size_t>(text.length())));
}

// The ICU locale of an identifier, with its region filled in when ICU leaves it out.
bool LocaleOf(LocaleId lcid, icu::Locale* locale) {
  char name[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  uloc_getLocaleForLCID(lcid, name, sizeof(name), &status);
  if (U_FAILURE(status) || name[0] == '\0') return false;
  // Without keywords such as a sort order: only language, script and region make the name.
  icu::Locale found = icu::Locale(icu::Locale(name).getBaseName());
  if (found.getCountry()[0] == '\0') {
    char full[ULOC_FULLNAME_CAPACITY] = {};
    status = U_ZERO_ERROR;
    uloc_addLikelySubtags(found.getName(), full, sizeof(full), &status);
    if (U_SUCCESS(status)) found = icu::Locale(full);
  }
  if (found.isBogus()) return false;
  *locale = found;
  return true;
}

INT DialCodeOf(const char* region) {
  for (const DialCode& entry : kDialCodes) {
    if (std::strcmp(entry.region, region) == 0) return entry.code;
  }
  return 0;
}

LocaleId UserLocaleId() { return uloc_getLCID(icu::Locale::getDefault().getName()); }

}  // namespace

const LocaleId* LocaleTable(size_t* count) {
  if (count != nullptr) *count = sizeof(kLocales) / sizeof(kLocales[0]);
  return kLocales;
}

INT GetLanguageName(LocaleId lcid, CString& name) {
  icu::Locale locale;
  if (!LocaleOf(lcid, &locale)) {
    name.Empty();
    return 0;
  }
  icu::UnicodeString display;
  locale.getDisplayName(icu::Locale::getDefault(), display);
  name = FromIcu(display);
  return 0;
}

BOOL LanguageNameFromAbbrev(const CString& abbreviation, CString& name) {
  CString wanted(abbreviation);
  wanted.MakeUpper();
  if (wanted.GetLength() != 3) return 0;
  for (LocaleId lcid : kLocales) {
    icu::Locale locale;
    if (!LocaleOf(lcid, &locale)) continue;
    CString iso3(locale.getISO3Language());
    iso3.MakeUpper();
    if (iso3 != wanted) continue;
    GetLanguageName(lcid, name);
    return 1;
  }
  return 0;
}

BOOL CountryNameFromDialCode(INT code, CString& name) {
  for (const GeoCode& geo : kGeoCodes) {
    if (geo.dialCode != code) continue;
    icu::UnicodeString display;
    icu::Locale(nullptr, geo.region).getDisplayCountry(icu::Locale::getDefault(), display);
    if (display.isEmpty()) return 0;
    name = FromIcu(display);
    return 1;
  }
  for (LocaleId lcid : kLocales) {
    icu::Locale locale;
    if (!LocaleOf(lcid, &locale) || DialCodeOf(locale.getCountry()) != code) continue;
    icu::UnicodeString display;
    // The user's own locale answers with the country's native name, any other in the user's language.
    if (lcid == UserLocaleId()) {
      locale.getDisplayCountry(locale, display);
    } else {
      locale.getDisplayCountry(icu::Locale::getDefault(), display);
    }
    name = FromIcu(display);
    return 1;
  }
  return 0;
}

CString ShortDateFormat() {
  const CString fallback(u"%Y/%m/%d");
  std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateInstance(icu::DateFormat::kShort));
  auto* simple = dynamic_cast<icu::SimpleDateFormat*>(format.get());
  if (simple == nullptr) return fallback;
  icu::UnicodeString icuPattern;
  simple->toPattern(icuPattern);
  CString pattern = FromIcu(icuPattern);
  if (pattern.IsEmpty() || pattern.GetLength() > static_cast<int>(kShortDateMaxLength)) return fallback;
  pattern.MakeLower();
  const int first = pattern.Find(u'/');
  const int second = first < 0 ? -1 : pattern.Find(u'/', first + 1);
  if (second < 0) return fallback;
  // Day, month and year letters in the user's order become %d, %m and %y.
  const int starts[3] = {0, first + 1, second + 1};
  const int ends[3] = {first, second, pattern.GetLength()};
  CString result;
  for (int i = 0; i < 3; ++i) {
    if (starts[i] >= ends[i]) return fallback;
    if (i > 0) result += u"/";
    result += u"%";
    result += CString(pattern[starts[i]]);
  }
  return result;
}

INT UserDialCode() {
  const icu::Locale& user = icu::Locale::getDefault();
  for (const GeoCode& geo : kGeoCodes)
    if (std::strcmp(geo.region, user.getCountry()) == 0) return geo.dialCode;
  return DialCodeOf(user.getCountry());
}

CString UserCountryIso3() {
  const char* iso3 = icu::Locale::getDefault().getISO3Country();
  CString code(iso3 != nullptr ? iso3 : "");
  code.MakeUpper();
  return code;
}

CString Rfc1766FromLcid(LocaleId lcid) {
  icu::Locale locale;
  if (lcid == 0 || !LocaleOf(lcid, &locale)) locale = icu::Locale::getDefault();
  char tag[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  uloc_toLanguageTag(icu::Locale(locale.getLanguage(), locale.getCountry()).getName(), tag, sizeof(tag), false,
                     &status);
  // Neither ICU nor the user locale names a language: the neutral tag.
  if (U_FAILURE(status) || tag[0] == '\0' || std::strcmp(tag, "und") == 0) return CString(u"en-US");
  std::u16string wide;
  for (const char* c = tag; *c != '\0'; ++c) wide.push_back(static_cast<char16_t>(*c));
  return CString(wide);
}

namespace {

// The parts a skeleton names, in the language's own order and words; the numeric dates are
// followed by hours and minutes on the 24-hour clock, as those lists have always shown them.
struct SkeletonParts {
  TimeTextParts parts;
  const char16_t* skeleton;
  const char16_t* minutes;
};
constexpr SkeletonParts kSkeletons[] = {
    {TimeTextParts::kNumericDateAndMinutes, u"yMd", u" HH:mm"},
    {TimeTextParts::kNumericMonthDayAndMinutes, u"MMdd", u" HH:mm"},
    {TimeTextParts::kHourAndMinutes, u"jmm", u""},
    {TimeTextParts::kWeekdayDayAndMonth, u"EEEEdMMMM", u""},
    {TimeTextParts::kWeekdayDayAndShortMonth, u"EEEEdMMM", u""},
    {TimeTextParts::kShortWeekdayDayAndMonth, u"EEEdMMM", u""},
    {TimeTextParts::kNumericDayAndMonth, u"Md", u""},
};

// A formatter for one language and one set of parts, in that language's own words and order.
std::unique_ptr<icu::DateFormat> MakeTimeFormat(const icu::Locale& locale, TimeTextParts parts) {
  const auto style = icu::DateFormat::kMedium;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateFormat> format;
  switch (parts) {
    case TimeTextParts::kDate:
      format.reset(icu::DateFormat::createDateInstance(style, locale));
      break;
    case TimeTextParts::kTime:
      format.reset(icu::DateFormat::createTimeInstance(style, locale));
      break;
    case TimeTextParts::kDateAndTime:
      format.reset(icu::DateFormat::createDateTimeInstance(style, style, locale));
      break;
    case TimeTextParts::kShortWeekday:
      // The stand-alone forms: a name alone in a cell or caption, not inside a date.
      format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(u"ccc"), locale, status);
      break;
    case TimeTextParts::kShortMonth:
      format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(u"LLL"), locale, status);
      break;
    default: {
      const auto* named = std::find_if(std::begin(kSkeletons), std::end(kSkeletons),
                                       [parts](const SkeletonParts& s) { return s.parts == parts; });
      if (named == std::end(kSkeletons)) return nullptr;
      std::unique_ptr<icu::DateTimePatternGenerator> generator(
          icu::DateTimePatternGenerator::createInstance(locale, status));
      if (U_FAILURE(status) || generator == nullptr) return nullptr;
      icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(named->skeleton), status);
      if (U_FAILURE(status) || pattern.isEmpty()) return nullptr;
      pattern += icu::UnicodeString(named->minutes);
      format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
      break;
    }
  }
  if (U_FAILURE(status)) return nullptr;
  return format;
}

// What the C library writes for the parts, when ICU cannot.
const WCHAR* StrftimeFallback(TimeTextParts parts) {
  switch (parts) {
    case TimeTextParts::kDate:
      return u"%x";
    case TimeTextParts::kTime:
      return u"%X";
    case TimeTextParts::kDateAndTime:
      return u"%c";
    case TimeTextParts::kNumericDateAndMinutes:
      return u"%x %H:%M";
    case TimeTextParts::kShortWeekday:
      return u"%a";
    case TimeTextParts::kShortMonth:
      return u"%b";
    case TimeTextParts::kNumericMonthDayAndMinutes:
      return u"%m/%d %H:%M";
    case TimeTextParts::kHourAndMinutes:
      return u"%H:%M";
    case TimeTextParts::kWeekdayDayAndMonth:
      return u"%A, %B %d";
    case TimeTextParts::kWeekdayDayAndShortMonth:
      return u"%A, %b %d";
    case TimeTextParts::kShortWeekdayDayAndMonth:
      return u"%a, %b %d";
    case TimeTextParts::kNumericDayAndMonth:
      return u"%m/%d";
  }
  return u"%c";
}

}  // namespace

CString LocalTimeText(const CTime& time, LocaleId language, TimeTextParts parts) {
  // The fields are the local ones CTime reads (TZ, as everywhere in the player); ICU formats them
  // as if in UTC, so its own cached idea of the time zone plays no part.
  struct tm fields = {};
  // The clock asks on every paint and a list on every row: the formatters are made once per
  // language and parts on each thread, the calendar once per thread (neither is shared between
  // threads).
  thread_local std::map<std::pair<LocaleId, TimeTextParts>, std::unique_ptr<icu::DateFormat>> made;
  thread_local std::unique_ptr<icu::GregorianCalendar> gregorian = [] {
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(icu::TimeZone::getGMT()->clone(), status);
    return U_FAILURE(status) ? nullptr : std::move(calendar);
  }();
  const auto key = std::make_pair(language, parts);
  auto found = made.find(key);
  if (found == made.end()) {
    icu::Locale locale;
    if (!LocaleOf(language, &locale)) locale = icu::Locale::getUS();
    std::unique_ptr<icu::DateFormat> format = MakeTimeFormat(locale, parts);
    if (format != nullptr) format->adoptTimeZone(icu::TimeZone::getGMT()->clone());
    found = made.emplace(key, std::move(format)).first;
  }
  const WCHAR* fallback = StrftimeFallback(parts);
  icu::DateFormat* format = found->second.get();
  if (format == nullptr || gregorian == nullptr || time.GetLocalTm(&fields) == nullptr) return time.Format(fallback);
  // Gregorian fields in, whatever calendar the language's formatter counts years in.
  UErrorCode status = U_ZERO_ERROR;
  gregorian->clear();
  gregorian->set(fields.tm_year + 1900, fields.tm_mon, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec);
  const UDate moment = gregorian->getTime(status);
  if (U_FAILURE(status)) return time.Format(fallback);
  icu::UnicodeString text;
  format->format(moment, text);
  return FromIcu(text);
}

}  // namespace KORVAN::UTIL
