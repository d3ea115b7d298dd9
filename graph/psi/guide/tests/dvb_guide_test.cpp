// DVB guide records: conversion against libdvbpsi's decoders, the text rules, the getters.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "graph/psi/guide/tests/guide_test_support.h"
#include "graph/psi/tests/dvbpsi_oracle.h"
#include "platform/com/combase.h"
#include "platform/testing/scoped_time_zone.h"

extern "C" {
#include <dvbpsi/dr_54.h>
#include <dvbpsi/dr_55.h>
}

namespace {

// Owns one libdvbpsi handle for the length of a scope. The language lets it be copied, but a copy
// would delete the handle twice, so pass it by reference.
struct DvbpsiHandle {
  DvbpsiHandle() : h(dvbpsi_new(nullptr, DVBPSI_MSG_NONE)) {}
  ~DvbpsiHandle() { dvbpsi_delete(h); }
  dvbpsi_t* h;
};

// Widens byte by byte, which is right only for ASCII text. The length comes from the descriptor,
// because its strings have no terminator.
std::u16string Ascii(const uint8_t* bytes, int length) { return std::u16string(bytes, bytes + length); }

// The 40-bit start time is a 16-bit Modified Julian Date followed by hours, minutes and seconds in
// BCD. Day 40587 is 1970-01-01. For 0xEBF0013000 the day is 60400, so 19813 days and 5400 s give
// 1711848600. Nothing here depends on the time zone of the process.
LONG OracleTime(uint64_t mjdBcd) {
  auto bcd = [](unsigned v) { return (v >> 4) * 10 + (v & 15); };
  LONG days = static_cast<LONG>(mjdBcd >> 24) - 40587;
  return days * 86400 + bcd((mjdBcd >> 16) & 0xFF) * 3600 + bcd((mjdBcd >> 8) & 0xFF) * 60 + bcd(mjdBcd & 0xFF);
}

LONG OracleDuration(uint32_t bcd24) {
  auto bcd = [](unsigned v) { return (v >> 4) * 10 + (v & 15); };
  return bcd((bcd24 >> 16) & 0xFF) * 3600 + bcd((bcd24 >> 8) & 0xFF) * 60 + bcd(bcd24 & 0xFF);
}

// States the joining rule apart from the code under test: each non-empty description and each
// non-empty item ends with CR LF, then the free text follows without one. The first generated
// descriptor gives "Regie", "Anna K" and "Mehr " on three lines.
std::u16string JoinOracle(const dvbpsi_extended_event_dr_t* x) {
  std::u16string out;
  for (int i = 0; i < x->i_entry_count; ++i) {
    if (x->i_item_description_length[i]) out += Ascii(x->i_item_description[i], x->i_item_description_length[i]) + u"\r\n";
    if (x->i_item_length[i]) out += Ascii(x->i_item[i], x->i_item_length[i]) + u"\r\n";
  }
  return out + Ascii(x->i_text, x->i_text_length);
}

// Two events on the daylight-saving day of 2024-03-31 (01:30 and 02:30 UTC), with texts in
// two languages, content and parental rating.
std::vector<Bytes> GeneratedSchedule(DvbpsiHandle& handle) {
  dvbpsi_eit_t eit;
  dvbpsi_eit_init(&eit, 0x50, 0x0102, 7, true, 0x0001, 0x0085, 0, 0x50);
  Bytes shortDeu = Cat({Hex("64 65 75"), Text8("Nachrichten"), Text8("Der Tag")});
  Bytes shortEng = Cat({Hex("65 6E 67"), Text8("News"), Text8("The day")});
  // The first byte holds the descriptor number and the last number, here 0 and 1. The 13 is the
  // length of the item loop: 1 + 5 for the description and 1 + 6 for the item.
  Bytes extDeu = Cat({Hex("01 64 65 75"), Bytes{13}, Text8("Regie"), Text8("Anna K"), Text8("Mehr ")});
  Bytes extEng = Cat({Hex("11 65 6E 67"), Bytes{0}, Text8("More in English")});
  // Content and rating carry two entries each, and the records take only the first: content 0x23
  // and rating 0x0C for DEU.
  Bytes content = Hex("23 00 45 00");
  Bytes rating = Hex("44 45 55 0C 46 52 41 10");
  std::vector<std::pair<BYTE, Bytes>> descriptors = {{0x4D, shortDeu}, {0x4D, shortEng}, {0x4E, extDeu},
                                                     {0x4E, extEng},   {0x54, content},  {0x55, rating}};
  size_t loop = 0;
  // Two bytes of tag and length come before each body; the event needs the total length of its
  // descriptor loop when it is added.
  for (auto& [tag, body] : descriptors) loop += 2 + body.size();
  for (uint64_t start : {0xEBF0013000ull, 0xEBF0023000ull}) {
    // The event id is cut from the digits of the time so that the two differ: 0xEBF0013000 shifted
    // by 12 and cut to 16 bits is 0x0013, the other is 0x0023.
    dvbpsi_eit_event_t* e = dvbpsi_eit_event_add(&eit, static_cast<uint16_t>(start >> 12), start, 0x010000, 4, false,
                                                 static_cast<uint16_t>(loop));
    for (auto& [tag, body] : descriptors) {
      dvbpsi_eit_event_descriptor_add(e, tag, static_cast<uint8_t>(body.size()), body.data());
    }
  }
  auto sections = TakeSections(dvbpsi_eit_sections_generate(handle.h, &eit, 0x50));
  dvbpsi_eit_empty(&eit);
  return sections;
}

// The same sections are read by libdvbpsi and by the guide, and the records are compared field by
// field. In Berlin the clocks jump from 02:00 to 03:00 on that day, so a conversion that passed
// through local time could go wrong on 02:30, which does not exist there.
TEST(DvbGuideOracle, RecordsMatchLibdvbpsiDecodersInEveryZone) {
  DvbpsiHandle handle;
  auto sections = GeneratedSchedule(handle);
  DvbpsiDecoder decoder(DvbpsiDecoder::Kind::Tables);
  decoder.PushSections(sections);
  ASSERT_EQ(decoder.eits.size(), 1u);
  dvbpsi_eit_t* oracle = decoder.eits[0];

  for (const char* zone : {"UTC", "America/New_York", "Europe/Berlin"}) {
    SCOPED_TRACE(zone);
    ScopedTimeZone tz(zone);
    FakeGuideHost host;
    host.dvbt = {DvbtProgram(0x0102)};
    host.Push(0x12, sections);
    auto guide = MakeComObject<CDTVGuide>(host);
    LONG count = 0;
    ASSERT_EQ(guide->GetEPGServiceCountWEx2(&count), S_OK);
    ASSERT_EQ(count, 2);
    // The list of each layout is filled by its own count call before the getters below read it.
    ASSERT_EQ(guide->GetEPGServiceCountWEx(&count), S_OK);
    ASSERT_EQ(guide->GetEPGServiceCount(&count), S_OK);

    int i = 0;
    for (dvbpsi_eit_event_t* x = oracle->p_first_event; x; x = x->p_next, ++i) {
      DVBEPGServiceWEx2 r2;
      DVBEPGServiceWEx r;
      DVBEPGService a;
      ASSERT_EQ(guide->GetEPGServiceWEx2(i, &r2), S_OK);
      ASSERT_EQ(guide->GetEPGServiceWEx(i, &r), S_OK);
      ASSERT_EQ(guide->GetEPGService(i, &a), S_OK);
      // The chain follows the order in which GeneratedSchedule added the descriptors: two short
      // events, two extended events, content, rating. A change there must be made here too.
      dvbpsi_descriptor_t* d = x->p_first_descriptor;
      auto* se0 = dvbpsi_DecodeShortEventDr(d);
      auto* se1 = dvbpsi_DecodeShortEventDr(d->p_next);
      auto* xe0 = dvbpsi_DecodeExtendedEventDr(d->p_next->p_next);
      auto* xe1 = dvbpsi_DecodeExtendedEventDr(d->p_next->p_next->p_next);
      auto* content = dvbpsi_DecodeContentDr(d->p_next->p_next->p_next->p_next);
      auto* rating = dvbpsi_DecodeParentalRatingDr(d->p_next->p_next->p_next->p_next->p_next);
      ASSERT_TRUE(se0 && se1 && xe0 && xe1 && content && rating);

      EXPECT_EQ(r2.ServiceID, oracle->i_extension);
      EXPECT_EQ(r2.EventID, x->i_event_id);
      EXPECT_EQ(r2.Version, oracle->i_version);
      // Kind 3 is an event from the schedule; the fixture tests below show 0 and 1 for the two
      // sections of table 0x4E.
      EXPECT_EQ(r2.EventKind, 3);
      EXPECT_EQ(r2.StartTime, OracleTime(x->i_start_time));
      EXPECT_EQ(r2.EndTime, OracleTime(x->i_start_time) + OracleDuration(x->i_duration));
      EXPECT_EQ(r2.ContentLevel1, content->p_content[0].i_type >> 4);
      EXPECT_EQ(r2.ContentLevel2, content->p_content[0].i_type & 0x0F);
      EXPECT_EQ(r2.Rating, rating->p_parental_rating[0].i_rating);
      // The oracle packs the three letters into one number, first letter highest. Comparing four
      // bytes also checks the terminating zero.
      uint32_t country = rating->p_parental_rating[0].i_country_code;
      const char expectedCountry[4] = {static_cast<char>(country >> 16), static_cast<char>(country >> 8),
                                       static_cast<char>(country), 0};
      EXPECT_EQ(std::memcmp(r2.RatingCountry, expectedCountry, 4), 0);
      ASSERT_EQ(r2.TextCount, 2);
      ASSERT_NE(r2.Texts, nullptr);
      const dvbpsi_short_event_dr_t* shorts[2] = {se0, se1};
      const dvbpsi_extended_event_dr_t* exts[2] = {xe0, xe1};
      for (int t = 0; t < 2; ++t) {
        EXPECT_EQ(Wide(r2.Texts[t].EventName), Ascii(shorts[t]->i_event_name, shorts[t]->i_event_name_length));
        EXPECT_EQ(Wide(r2.Texts[t].ShortText), Ascii(shorts[t]->i_text, shorts[t]->i_text_length));
        EXPECT_EQ(std::memcmp(r2.Texts[t].Language, shorts[t]->i_iso_639_code, 3), 0);
        EXPECT_EQ(Wide(r2.Texts[t].ExtendedText), JoinOracle(exts[t]));
      }
      // WEx and A: the first short event; every extended descriptor (A: the first only).
      EXPECT_EQ(r.StartTime, r2.StartTime);
      EXPECT_EQ(Wide(r.EventName), Ascii(se0->i_event_name, se0->i_event_name_length));
      // The German text ends without CR LF, so the English one follows on the same line: "Mehr
      // More in English".
      EXPECT_EQ(Wide(r.ExtendedText), JoinOracle(xe0) + JoinOracle(xe1));
      EXPECT_EQ(std::string(a.EventName), "Nachrichten");
      EXPECT_EQ(std::string(a.ExtendedText), "Regie\r\nAnna K\r\nMehr ");
      EXPECT_EQ(a.EndTime, r2.EndTime);
      CoTaskMemFree(r2.Texts);  // the decoded descriptors stay with the oracle's table
    }
  }
}

// ---- text rules, one table

struct TextCase {
  const char* name;
  std::vector<Bytes> descriptors;
  std::string a;                        // A's ExtendedText
  std::u16string wide;                  // W and WEx ExtendedText
  std::vector<std::u16string> perText;  // WEx2: ExtendedText of each text record
};

// Runs the four conversions directly on one parsed section, without a guide or host. In the
// two-language case the extended texts arrive as English then German: the joined layouts keep that
// order, while WEx2 follows the short events and finds each one's extended text by language. An
// item with no description must not leave an empty line.
TEST(DvbGuideText, ExtendedTextJoining) {
  std::string longText(300, 'x');
  const std::vector<TextCase> cases = {
      {"split over descriptors",
       {ShortEventDescriptor("eng", "N", "S"), ExtendedEventDescriptor(0, 1, "eng", {}, "ABC"),
        ExtendedEventDescriptor(1, 1, "eng", {}, "DEF")},
       "ABC",
       u"ABCDEF",
       {u"ABCDEF"}},
      {"item without description",
       {ShortEventDescriptor("eng", "N", "S"), ExtendedEventDescriptor(0, 0, "eng", {{"", "X"}}, "")},
       "X\r\n",
       u"X\r\n",
       {u"X\r\n"}},
      {"two languages",
       {ShortEventDescriptor("deu", "Name", "Kurz"), ShortEventDescriptor("eng", "Name2", "Short"),
        ExtendedEventDescriptor(0, 1, "eng", {}, "english"), ExtendedEventDescriptor(1, 1, "deu", {}, "deutsch")},
       "english",
       u"englishdeutsch",
       {u"deutsch", u"english"}},
      {"no extended text", {ShortEventDescriptor("eng", "N", "S")}, "", u"", {u""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes all;
    for (const auto& d : c.descriptors) all = Cat({all, d});
    EITInfo info;
    CPSIParse parse;
    Bytes section = DvbEit(0x50, 7, 1, 0, 0, 0, 0x50, {DvbEvent(1, "D79D000000", "010000", all)});
    ASSERT_TRUE(parse.ParseDVBEIT(section.data(), section.size(), info));
    DVBGuideListA a;
    DVBGuideListW w;
    DVBGuideListWEx wex;
    DVBEPGServiceWEx2List wex2;
    AppendEPGServices(info, a);
    AppendEPGServicesW(info, w);
    AppendEPGServicesWEx(info, wex);
    AppendEPGServicesWEx2(info, wex2);
    EXPECT_EQ(std::string(a[0].ExtendedText), c.a);
    EXPECT_EQ(Wide(w[0].ExtendedText), c.wide);
    EXPECT_EQ(Wide(wex[0].ExtendedText), c.wide);
    // A, W and WEx take the first short event descriptor.
    EXPECT_EQ(std::memcmp(wex[0].Language, c.descriptors[0].data() + 2, 3), 0);
    // There is one text record per short event, even when no extended text belongs to it.
    ASSERT_EQ(wex2[0].TextCount, static_cast<LONG>(c.perText.size()));
    for (size_t t = 0; t < c.perText.size(); ++t) EXPECT_EQ(Wide(wex2[0].Texts[t].ExtendedText), c.perText[t]);
    // 2010-01-01 00:00:00 UTC, whatever the zone.
    EXPECT_EQ(wex2[0].StartTime, 1262304000);
  }
}

// Three descriptors of 200 characters make 600. W cuts the joined text at 511 units, WEx keeps all
// of it, and the narrow layout has just the first descriptor's 200. The event has no short event
// descriptor, and the extended text must be stored all the same.
TEST(DvbGuideText, WideLayoutKeeps511UnitsAndWExKeepsMore) {
  std::string part(200, 'y');
  Bytes descriptors = Cat({ExtendedEventDescriptor(0, 2, "eng", {}, part), ExtendedEventDescriptor(1, 2, "eng", {}, part),
                           ExtendedEventDescriptor(2, 2, "eng", {}, part)});
  Bytes section = DvbEit(0x4E, 7, 1, 0, 1, 0, 0x4E, {DvbEvent(1, "D79D000000", "010000", descriptors)});
  EITInfo info;
  CPSIParse parse;
  ASSERT_TRUE(parse.ParseDVBEIT(section.data(), section.size(), info));
  DVBGuideListW w;
  DVBGuideListWEx wex;
  DVBGuideListA a;
  AppendEPGServicesW(info, w);
  AppendEPGServicesWEx(info, wex);
  AppendEPGServices(info, a);
  EXPECT_EQ(Wide(w[0].ExtendedText).size(), 511u);
  EXPECT_EQ(Wide(wex[0].ExtendedText).size(), 600u);
  EXPECT_EQ(std::string(a[0].ExtendedText).size(), 200u);
  EXPECT_EQ(w[0].EventKind, 0);
}

// A list keeps its storage from refill to refill; a refilled record must be, byte for byte,
// the record a first fill makes, whatever the earlier texts were.
TEST(DvbGuideText, RefilledRecordsAreTheRecordsOfAFirstFill) {
  using namespace std::string_literals;
  struct RefillCase {
    const char* name;
    std::string before, after;  // name, short text and extended text of the one event
  };
  const RefillCase cases[] = {
      {"longer before", "A much longer text than the next one", "Short"},
      {"shorter before", "Hi", "A text longer than the one before"},
      {"same length", "Equal", "Same!"},
      {"zero inside before", "ab\0cdefgh"s, "wxyz"},
      {"zero inside after", "wxyz", "ab\0cdefgh"s},
      {"long before", std::string(120, 'q'), "Short"},
  };
  auto section = [](const std::string& text) {
    // The same text goes into three places. With 120 characters the short event body is 3 + 1 +
    // 120 + 1 + 120 = 245 bytes, which still fits the one-byte length.
    Bytes d = Cat({ShortEventDescriptor("eng", text, text), ExtendedEventDescriptor(0, 0, "eng", {}, text)});
    return DvbEit(0x50, 7, 1, 0, 0, 0, 0x50, {DvbEvent(1, "D79D000000", "010000", d)});
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CPSIParse parse;
    EITInfo before, after;
    Bytes b = section(c.before), a = section(c.after);
    ASSERT_TRUE(parse.ParseDVBEIT(b.data(), b.size(), before));
    ASSERT_TRUE(parse.ParseDVBEIT(a.data(), a.size(), after));
    // Fills one list with the earlier event, clears it and fills it again, then compares it with a
    // list filled once. The byte comparison also sees what lies behind a text's terminator, where
    // the rest of a longer text would hide from a string comparison.
    auto same = [&](auto& refilled, auto& fresh, auto append) {
      append(before, refilled);
      refilled.clear();
      append(after, refilled);
      append(after, fresh);
      ASSERT_EQ(refilled.size(), 1u);
      EXPECT_EQ(std::memcmp(&refilled[0], &fresh[0], sizeof refilled[0]), 0);
    };
    DVBGuideListA a1, a2;
    DVBGuideListW w1, w2;
    DVBGuideListWEx x1, x2;
    same(a1, a2, AppendEPGServices);
    same(w1, w2, AppendEPGServicesW);
    // WEx2 is not compared this way, because its records hold a pointer to their texts, which
    // would differ between two lists.
    same(x1, x2, AppendEPGServicesWEx);
  }
}

// ---- collection and getters on a collector

class DvbGuideGetters : public ::testing::Test {
 protected:
  // Service 7 gets four events with three ids: 1 at 00:00 and 2 at 00:30 in section 0 of table
  // 0x4E, 3 at 01:00 in section 1, and 2 again in the schedule table 0x50. The tests below depend
  // on these ids and on this overlap.
  void SetUp() override {
    host.dvbt = {DvbtProgram(7)};
    host.currentDvbt = DvbtProgram(7);
    Bytes a = ShortEventDescriptor("eng", "First", "");
    Bytes b = ShortEventDescriptor("eng", "Second", "");
    Bytes c = ShortEventDescriptor("eng", "Next", "");
    // Section 0 holds two events: the later one is the present event.
    host.Push(0x12, DvbEit(0x4E, 7, 1, 0, 1, 1, 0x4E,
                           {DvbEvent(1, "D79D000000", "003000", a), DvbEvent(2, "D79D003000", "003000", b)}));
    host.Push(0x12, DvbEit(0x4E, 7, 1, 1, 1, 1, 0x4E, {DvbEvent(3, "D79D010000", "010000", c)}));
    // The present event again in the schedule.
    host.Push(0x12, DvbEit(0x50, 7, 1, 0, 0, 0, 0x50, {DvbEvent(2, "D79D003000", "003000", b)}));
    guide = MakeComObject<CDTVGuide>(host);
  }
  // Declared before the guide, so that the fixture lets go of the guide first and the host it was
  // built on is still there.
  FakeGuideHost host;
  ComPtr<CDTVGuide> guide;
};

TEST_F(DvbGuideGetters, CollectionOrderAndDuplicateFromScheduleTable) {
  LONG count = 0;
  ASSERT_EQ(guide->GetEPGServiceCountW(&count), S_OK);
  ASSERT_EQ(count, 4);
  std::vector<std::pair<LONG, std::u16string>> got;
  for (LONG i = 0; i < count; ++i) {
    DVBEPGServiceW r;
    ASSERT_EQ(guide->GetEPGServiceW(i, &r), S_OK);
    got.emplace_back(r.EventKind, Wide(r.EventName));
  }
  // Present, following and schedule come in that order, as kinds 0, 0, 1 and 3. The repeated event
  // is kept, so a reader of the list must expect the same event twice.
  std::vector<std::pair<LONG, std::u16string>> want = {{0, u"First"}, {0, u"Second"}, {1, u"Next"}, {3, u"Second"}};
  EXPECT_EQ(got, want);
}

TEST_F(DvbGuideGetters, IndexEqualToCountGivesZeroedRecordAndSFalse) {
  LONG count = 0;
  ASSERT_EQ(guide->GetEPGServiceCountWEx(&count), S_OK);
  DVBEPGServiceWEx r;
  std::memset(&r, 0xAB, sizeof r);
  EXPECT_EQ(guide->GetEPGServiceWEx(count, &r), S_FALSE);
  DVBEPGServiceWEx zero{};
  EXPECT_EQ(std::memcmp(&r, &zero, sizeof r), 0);
  EXPECT_EQ(guide->GetEPGServiceWEx(-1, &r), S_FALSE);
  EXPECT_EQ(guide->GetEPGServiceWEx(0, nullptr), E_POINTER);
  EXPECT_EQ(guide->GetEPGServiceCountWEx(nullptr), E_POINTER);
}

// Section 0 holds events 1 and 2, and the later entry wins, so present is 2. The caller owns the
// Texts of both returned records and frees them.
TEST_F(DvbGuideGetters, PresentIsTheLastPresentEventOfSectionZero) {
  DVBEPGServiceWEx2 present, following;
  ASSERT_EQ(guide->GetPresentFollowingEPGWEx2(&present, &following), S_OK);
  EXPECT_EQ(present.EventID, 2);
  EXPECT_EQ(following.EventID, 3);
  ASSERT_EQ(present.TextCount, 1);
  EXPECT_EQ(Wide(present.Texts[0].EventName), u"Second");
  CoTaskMemFree(present.Texts);
  CoTaskMemFree(following.Texts);
  DVBEPGService only;
  // A null following record is accepted here, unlike in GetDvbCurrentEPGService.
  EXPECT_EQ(guide->GetPresentFollowingEPG(&only, nullptr), S_OK);
  EXPECT_EQ(std::string(only.EventName), "Second");
}

TEST_F(DvbGuideGetters, CountsByNetworkType) {
  struct Case {
    LONG type;
    HRESULT result;
    LONG count;
  };
  // Cable services live in the terrestrial list: their events are counted as on the antenna.
  for (Case c : {Case{2, S_OK, 4}, Case{4, S_OK, 4}, Case{0, E_FAIL, -1}}) {
    SCOPED_TRACE(c.type);
    host.networkType = c.type;
    // Stays -1 if the call fails without writing, which is what type 0 must do.
    LONG count = -1;
    EXPECT_EQ(guide->GetEPGServiceCountWEx(&count), c.result);
    EXPECT_EQ(count, c.count);
  }
  host.withFilter = false;
  LONG count = -1;
  EXPECT_EQ(guide->GetEPGServiceCount(&count), E_FAIL);
}

TEST_F(DvbGuideGetters, WEx2CopiesOwnTexts) {
  LONG count = 0;
  ASSERT_EQ(guide->GetEPGServiceCountWEx2(&count), S_OK);
  DVBEPGServiceWEx2 first, again;
  ASSERT_EQ(guide->GetEPGServiceWEx2(0, &first), S_OK);
  ASSERT_EQ(guide->GetEPGServiceWEx2(0, &again), S_OK);
  // Each call hands out its own block, so each copy is freed by its caller and neither depends on
  // the object's list.
  EXPECT_NE(first.Texts, again.Texts);
  CoTaskMemFree(first.Texts);
  // The object's list is refilled; the host's copy stays valid.
  ASSERT_EQ(guide->GetEPGServiceCountWEx2(&count), S_OK);
  EXPECT_EQ(Wide(again.Texts[0].EventName), u"First");
  CoTaskMemFree(again.Texts);
}

TEST_F(DvbGuideGetters, SubProgramPresentAndFollowing) {
  DVBEPGServiceWEx2 present, following;
  EXPECT_EQ(guide->GetDvbCurrentEPGService(0, &present, &following), E_POINTER);  // no streams
  host.subPrograms = {7};
  EXPECT_EQ(guide->GetDvbCurrentEPGService(1, &present, &following), E_FAIL);
  EXPECT_EQ(guide->GetDvbCurrentEPGService(0, &present, nullptr), E_POINTER);
  // Events 1 and 2 are simply the first two of the list, whereas GetPresentFollowingEPGWEx2
  // answers 2 and 3 for the same tables.
  ASSERT_EQ(guide->GetDvbCurrentEPGService(0, &present, &following), S_OK);
  // The first two records of the service in collection order, without texts.
  EXPECT_EQ(present.EventID, 1);
  EXPECT_EQ(following.EventID, 2);
  EXPECT_EQ(present.Texts, nullptr);
  EXPECT_EQ(following.Texts, nullptr);
}

// A sub-program's present and following come from the front end's own program list: a satellite
// card's services are in the DVB-S list, cable's (as terrestrial's) in the DVB-T list. A service
// that list does not hold gets two zeroed records.
TEST_F(DvbGuideGetters, SubProgramPresentAndFollowingOnEachFrontEnd) {
  DVBSProgramInfoWEx satellite;
  std::memset(&satellite, 0, sizeof satellite);
  satellite.SID = 7;
  const struct {
    const char* name;
    LONG type;
    std::vector<DVBTProgramInfoWEx> dvbt;
    std::vector<DVBSProgramInfoWEx> dvbs;
    LONG presentEvent, followingEvent;
  } cases[] = {
      {"terrestrial", 2, {DvbtProgram(7)}, {}, 1, 2},
      {"cable", 4, {DvbtProgram(7)}, {}, 1, 2},
      {"satellite", 3, {}, {satellite}, 1, 2},
      // The terrestrial list left from an earlier front end does not answer for a satellite one.
      {"satellite, stale terrestrial list", 3, {DvbtProgram(7)}, {}, 0, 0},
      {"terrestrial, service in the satellite list only", 2, {DvbtProgram(9)}, {satellite}, 0, 0},
  };
  host.subPrograms = {7};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host.networkType = c.type;
    host.dvbt = c.dvbt;
    host.dvbs = c.dvbs;
    // Service 7 is named as the current satellite program in every case, yet the stale case must
    // still give zeros: the program list decides, not the current program.
    host.currentDvbs = satellite;
    DVBEPGServiceWEx2 present, following;
    std::memset(&present, 0xAB, sizeof present);
    std::memset(&following, 0xAB, sizeof following);
    // A service that is not found is still a success; the caller can tell by the zero ids.
    ASSERT_EQ(guide->GetDvbCurrentEPGService(0, &present, &following), S_OK);
    EXPECT_EQ(present.EventID, c.presentEvent);
    EXPECT_EQ(following.EventID, c.followingEvent);
    EXPECT_EQ(present.ServiceID, c.presentEvent ? 7 : 0);
    EXPECT_EQ(present.Texts, nullptr);
    EXPECT_EQ(following.Texts, nullptr);
  }
}

TEST_F(DvbGuideGetters, InterfacesFollowTheNetworkType) {
  ComPtr<IDVBEPG3> dvb;
  EXPECT_EQ(guide->QueryInterface(IID_IDVBEPG3, reinterpret_cast<void**>(dvb.GetAddressOf())), S_OK);
  ComPtr<IATSCEPG> atsc;
  EXPECT_EQ(guide->QueryInterface(IID_IATSCEPG, reinterpret_cast<void**>(atsc.GetAddressOf())), E_NOINTERFACE);
  // The type changes on a living object, and later queries on it must follow: the DVB interface is
  // now refused and the ATSC one is granted.
  host.networkType = 1;
  ComPtr<IDVBEPG> dvb1;
  EXPECT_EQ(guide->QueryInterface(IID_IDVBEPG, reinterpret_cast<void**>(dvb1.GetAddressOf())), E_NOINTERFACE);
  EXPECT_EQ(guide->QueryInterface(IID_IATSCEPG4, reinterpret_cast<void**>(atsc.GetAddressOf())), S_OK);
  ComPtr<IDTVSubProgramEPG2> sub;
  EXPECT_EQ(guide->QueryInterface(IID_IDTVSubProgramEPG2, reinterpret_cast<void**>(sub.GetAddressOf())), S_OK);
}

}  // namespace
