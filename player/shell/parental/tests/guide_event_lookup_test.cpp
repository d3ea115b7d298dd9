// The guide lists' event on air: lists matched by service and either frequency key, in list
// order; an event covers the moment with both of its ends; the caller's choice skips events.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "player/shell/parental/guide_event_lookup.h"

namespace guide_event_lookup_test {

namespace {

constexpr LONGLONG kNow = 1'800'000'000;

CEpgEntry Event(const char16_t* title, LONGLONG start, LONGLONG end, int region = 0) {
  CEpgEntry event;
  event.title = title;
  event.start = CTime(start);
  event.end = CTime(end);
  event.rating = 12;
  if (region != 0) {
    AtscContentAdvisory advisory{};
    advisory.ratingRegion = region;
    advisory.ratedDimensions = 1;
    advisory.pairs[0][0] = 0;
    advisory.pairs[0][1] = 3;
    event.AddAdvisory(advisory);
  }
  return event;
}

std::unique_ptr<CEpgList> List(LONG frequency, LONG service, const std::vector<CEpgEntry>& events) {
  auto list = std::make_unique<CEpgList>();
  list->frequency = frequency;
  list->serviceId = service;
  for (const CEpgEntry& e : events) list->AddEntry(e);
  return list;
}

TEST(GuideEventLookupTest, TheFirstMatchingListsEventOnAirThatIsWanted) {
  std::vector<std::unique_ptr<CEpgList>> owned;
  owned.push_back(List(474000, 2, {Event(u"other service", kNow - 60, kNow + 60, 1)}));
  owned.push_back(List(474000, 1, {Event(u"ended", kNow - 600, kNow - 1, 1), Event(u"plain", kNow, kNow + 300),
                                   Event(u"later", kNow + 301, kNow + 900, 1)}));
  owned.push_back(List(474166, 1, {Event(u"offset rated", kNow - 300, kNow, 5)}));
  owned.push_back(List(474000, 1, {Event(u"second list", kNow - 30, kNow + 30, 1)}));
  std::vector<CEpgList*> lists;
  for (const auto& l : owned) lists.push_back(l.get());

  const auto advised = [](const CEpgEntry& e) { return e.GetFirstAdvisory() != nullptr; };
  struct Case {
    LONG raw, frequency, service;
    bool advisoryOnly;
    const char16_t* found;  // null: none
  };
  constexpr Case kCases[] = {
      {474000, 474166, 1, true, u"offset rated"},   // the first list's event on air has no advisory
      {474000, 474166, 1, false, u"plain"},         // starts right now
      {474000, 474000, 1, true, u"second list"},    // the offset key no longer names the third list
      {999, 474166, 1, false, u"offset rated"},     // ends right now
      {474000, 474166, 2, true, u"other service"},
      {474000, 474166, 3, false, nullptr},
      {999, 998, 1, false, nullptr},
  };
  for (const Case& c : kCases) {
    const auto event = parental::FindEventOnAir(lists, {c.raw, c.frequency, c.service}, kNow,
                                                c.advisoryOnly ? advised : std::function<bool(const CEpgEntry&)>{});
    if (c.found == nullptr) {
      EXPECT_FALSE(event) << c.raw << " " << c.frequency << " " << c.service;
      continue;
    }
    ASSERT_TRUE(event) << c.raw << " " << c.frequency << " " << c.service;
    EXPECT_EQ(event->title, CString(c.found)) << c.raw << " " << c.frequency << " " << c.service;
    EXPECT_EQ(event->rating, 12);
  }
  // What the rating lookup hands on: the advisory's region and pairs.
  const auto rated = parental::FindEventOnAir(lists, {999, 474166, 1}, kNow, advised);
  ASSERT_TRUE(rated);
  ASSERT_NE(rated->GetFirstAdvisory(), nullptr);
  EXPECT_EQ(rated->GetFirstAdvisory()->ratingRegion, 5);
  EXPECT_EQ(rated->GetFirstAdvisory()->pairs, (std::vector<CEpgAtscCAEntry::RatingPair>{{0, 3}}));
  EXPECT_FALSE(parental::FindEventOnAir({}, {474000, 474166, 1}, kNow, {}));
  EXPECT_FALSE(parental::FindEventOnAir({nullptr}, {474000, 474166, 1}, kNow, {}));
}

}  // namespace

}  // namespace guide_event_lookup_test
