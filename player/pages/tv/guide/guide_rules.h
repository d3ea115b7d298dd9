// The guide pages' rules that need no window: day texts, row names, ages from the broadcast
// rating byte, the advisory and rating texts of an event, the search filter and the results'
// time column.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/mfc/cstring.h"
#include "platform/mfc/ctime.h"
#include "platform/win32/types.h"

class CEpgEntry;
class CEpgList;
class CEpgAtscCAEntry;
struct RatingRegionTable;
namespace KORVAN::PROGRAM {
class BaseProgramInfo;
}

namespace guide {

// Australia: the rating byte there is the country's own class, not an age.
inline constexpr int kClassRatingCountry = 61;

// The full weekday name in the user-interface language (a Windows language id: 1031 "Montag"),
// whatever the C library's LC_TIME is.
CString WeekdayName(CTime day, int language);
// A day as that language writes it in words: "Wednesday, December 16", "Mittwoch, 16. Dezember".
CString DayText(CTime day, int language);
// The same with the month abbreviated, for the narrower lists: "Wednesday, Dec 16", "Mittwoch, 16. Dez.".
CString ShortDayText(CTime day, int language);
// The name a guide row shows: the display name, or the channel text when that is empty or only
// repeats the provider.
CString RowName(const KORVAN::PROGRAM::BaseProgramInfo& program);
// The frequency key of the cache lists: the program's frequency plus its offset.
bool ListBelongsTo(const CEpgList& list, const KORVAN::PROGRAM::BaseProgramInfo& program);
// What ListBelongsTo compares as one number, so that thousands of lists and programs meet by
// lookup instead of each against each.
uint64_t TransportKey(const CEpgList& list);
uint64_t TransportKey(const KORVAN::PROGRAM::BaseProgramInfo& program);

// The minimum age a DVB rating byte stands for: byte + 3 for 1 to 15 (0 and broadcaster-defined
// values mean none, 0). In the class-rating country the byte itself is kept.
int AgeOfRating(int ratingByte, int countryCode);

// The abbreviations of the advisory's pairs that the table holds, joined by "-"; "MPAA-" in front
// for a region 1 advisory whose last pair is dimension 7. Empty when no pair is in the table.
CString AdvisoryText(const CEpgAtscCAEntry& advisory, const RatingRegionTable& table);

// What the event page shows as the rating: a string id (`*stringId` set, `*text` empty) or a
// text. `rating` is the event's rating byte, `ageFormat` string 333.
void RatingValue(int rating, const CString& advisory, int countryCode, const CString& ageFormat, int* stringId,
                 CString* text);

// The search form's filter.
struct SearchCriteria {
  CString keyword;
  CTime reference;  // its date is day 0 of the day lists
  int fromDay = 0;
  int fromHour = 0;
  int toDay = 1;
  int toHour = 0;
  int category = 0;     // 0 any
  int ratingLimit = 0;  // an age, 0 any
  int countryCode = 0;
};
// Category, start window (both ends kept), age limit and the keyword as any part of the title,
// case folded by Unicode rules.
bool MatchEntry(const SearchCriteria& criteria, const CEpgEntry& entry);
// MatchEntry for many entries: the window and the folded keyword made once (each local time made
// reads the time zone again, which cost a search over a full guide seconds).
class SearchFilter {
 public:
  explicit SearchFilter(const SearchCriteria& criteria);
  bool Matches(const CEpgEntry& entry) const;

 private:
  SearchCriteria criteria_;
  CTime from_, to_;
  std::u16string keyword_;  // case folded
};

// A stored schedule as the guide marks its events: the program list and program it tunes, its
// first start, length, kind (0 and 1 record, 2 watch), recurrence (0 once, 1 daily, 2 weekly on
// its weekdays, Monday first) and weekdays.
struct PlannedRun {
  CString programList;
  int programUid = 0;
  int64_t start = 0;
  int minutes = 0;
  int kind = 0;
  int recurrence = 0;
  int weekdays[7] = {};
};
// The event page's mode for an event of that program: 0 no schedule runs over most of its
// times (or wholly inside them), 1 a recording does, 2 a watch does (a recording wins). Daily and weekly runs keep their local
// clock time on the event's day (or the day before, for a run over midnight).
int PlannedMode(const std::vector<PlannedRun>& runs, const CString& programList, int programUid, int64_t eventStart,
                int64_t eventEnd);

// The results' time column in that language: "12/16 8:00 PM - 9:30 PM", "16.12. 20:00 - 21:30".
CString ResultTimeText(CTime start, CTime end, int language);
// The event page's day and time in that language: "Wed, Dec 16 8:00 PM - 9:30 PM",
// "Mi., 16. Dez. 20:00 - 21:30".
CString EventTimeText(CTime start, CTime end, int language);

}  // namespace guide
