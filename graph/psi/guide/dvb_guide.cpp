/*
 * Turns the DVB event sections held by the PSI parser filter into guide records of four layouts.
 * Each ParseDVBEPG variant gives Collect its own append function; Collect fetches and parses
 * section after section into one EITInfo, and the append function adds a record per event. The
 * first three layouts sit in reused GuideList storage, so their texts are rewritten in place,
 * while WEx2 records start from zero and own a separately allocated text array. Nothing here
 * empties a list before filling it or takes a lock, so both are up to the caller.
 */
#include "graph/psi/guide/dvb_guide.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>

#include "graph/core/graph_log.h"
#include "graph/psi/guide/guide_text.h"
#include "platform/com/combase.h"

namespace {

// In DVB, table 0x4E carries the present event in section 0 and the following one in section 1;
// 0x50 to 0x5F carry the schedule.
constexpr BYTE kPresentFollowing = 0x4E, kFirstSchedule = 0x50, kLastSchedule = 0x5F;
constexpr char16_t kCrLf[] = u"\r\n";

// The last element of the list, made ready to fill: numbers and codes zero, texts by
// RewriteTextField (fresh storage is zero).
template <typename List>
auto& Appended(List& list) {
  // After clear() a slot still holds its old record. The second memset covers RatingCountry and
  // Language in one run, so the two must stay adjacent in the layout. The texts keep their old
  // content here, so each append function must pass all of them through RewriteTextField, even
  // when the new text is empty.
  auto& r = list.emplace_back();
  std::memset(&r, 0, offsetof(std::remove_reference_t<decltype(r)>, EventName));
  std::memset(r.RatingCountry, 0, sizeof r.RatingCountry + sizeof r.Language);
  return r;
}

template <typename Record>
Record ZeroedRecord() {
  // A memset is a valid way to clear only a trivially copyable layout. It also leaves Texts null
  // and TextCount 0, which the WEx2 append relies on when it makes no text array.
  static_assert(std::is_trivially_copyable_v<Record>);
  Record r;
  std::memset(&r, 0, sizeof r);
  return r;
}

// The fields every layout shares, by name.
template <typename Record>
void FillCommon(const EITInfo& section, const EITEvent& event, Record& r) {
  r.ServiceID = section.ServiceId;
  // Section 1 of table 0x4E gives 1 (following), while section 1 of table 0x50 gives 3, as any
  // schedule section does.
  r.EventKind = section.TableId == kPresentFollowing ? section.SectionNumber : 3;
  r.StartTime = static_cast<LONG>(static_cast<uint32_t>(event.StartTime));
  r.EndTime = static_cast<LONG>(static_cast<uint32_t>(event.EndTime));
  if (event.HasParentalRating) {
    r.Rating = event.ParentalRating;
    std::memcpy(r.RatingCountry, event.ParentalCountry.data(), 4);
  }
  if (event.HasContent) {
    r.ContentLevel1 = event.ContentNibbleLevel1;
    r.ContentLevel2 = event.ContentNibbleLevel2;
  }
}

// Items (description CR LF, text CR LF, each when not empty), then the descriptor's text.
void JoinExtended(const ExtendedEvent& e, std::u16string& out) {
  // An item "Year" / "1999" with descriptor text "Drama" gives Year CR LF 1999 CR LF Drama. The
  // result is added to what out already holds, so calls for successive descriptors chain into one
  // text.
  for (const auto& item : e.Items) {
    if (!item.Description.empty()) out.append(item.Description).append(kCrLf);
    if (!item.Item.empty()) out.append(item.Item).append(kCrLf);
  }
  out.append(e.Text);
}

void JoinExtendedA(const ExtendedEvent& e, std::string& out) {
  for (const auto& item : e.Items) {
    if (!item.DescriptionA.empty()) out.append(item.DescriptionA).append("\r\n");
    if (!item.ItemA.empty()) out.append(item.ItemA).append("\r\n");
  }
  out.append(e.TextA);
}

template <typename Record>
void FillWideTexts(const EITEvent& event, Record& r) {
  // With no short event both views stay empty, and the rewrites below must still run to wipe the
  // texts of the slot's previous record.
  std::u16string_view name, text;
  if (!event.ShortEvents.empty()) {
    const ShortEvent& s = event.ShortEvents.front();
    name = s.EventName;
    text = s.Text;
    std::memcpy(r.Language, s.Lang.data(), 4);
  }
  RewriteTextField(r.EventName, 260, name);
  RewriteTextField(r.ShortText, 260, text);
  // One buffer per thread: a collection joins thousands of texts.
  thread_local std::u16string joined;
  // Clearing keeps the capacity, so later events on this thread seldom allocate.
  joined.clear();
  for (const auto& e : event.ExtendedEvents) JoinExtended(e, joined);
  RewriteTextField(r.ExtendedText, std::size(r.ExtendedText), std::u16string_view(joined));
}

}  // namespace

void DVBEPGServiceWEx2List::clear() {
  // CoTaskMemFree accepts null, so records without texts need no test. A plain struct copy of a
  // record shares its Texts pointer and dangles after this; CopyEventTexts makes an array that
  // outlives the list.
  for (auto& r : records_) CoTaskMemFree(r.Texts);
  records_.clear();
}

DVBEPGEventText* CopyEventTexts(const DVBEPGEventText* texts, LONG count) {
  // The count test also keeps a negative count from becoming a huge unsigned allocation size.
  if (!texts || count <= 0) return nullptr;
  auto* copy = static_cast<DVBEPGEventText*>(CoTaskMemAlloc(sizeof(DVBEPGEventText) * count));
  if (copy) std::memcpy(copy, texts, sizeof(DVBEPGEventText) * count);
  return copy;
}

void AppendEPGServices(const EITInfo& section, DVBGuideListA& list) {
  for (const auto& event : section.Events) {
    auto& r = Appended(list);
    FillCommon(section, event, r);
    std::string_view name, text;
    if (!event.ShortEvents.empty()) {
      const ShortEvent& s = event.ShortEvents.front();
      name = s.EventNameA;
      text = s.TextA;
      std::memcpy(r.Language, s.Lang.data(), 4);
    }
    RewriteTextField(r.EventName, sizeof r.EventName, name);
    RewriteTextField(r.ShortText, sizeof r.ShortText, text);
    std::string joined;
    // The ANSI record takes the first extended descriptor alone, where the wide layouts join all
    // of them.
    if (!event.ExtendedEvents.empty()) JoinExtendedA(event.ExtendedEvents.front(), joined);
    RewriteTextField(r.ExtendedText, sizeof r.ExtendedText, std::string_view(joined));
  }
}

void AppendEPGServicesW(const EITInfo& section, DVBGuideListW& list) {
  for (const auto& event : section.Events) {
    auto& r = Appended(list);
    FillCommon(section, event, r);
    FillWideTexts(event, r);
  }
}

void AppendEPGServicesWEx(const EITInfo& section, DVBGuideListWEx& list) {
  for (const auto& event : section.Events) {
    auto& r = Appended(list);
    FillCommon(section, event, r);
    FillWideTexts(event, r);
  }
}

void AppendEPGServicesWEx2(const EITInfo& section, DVBEPGServiceWEx2List& list) {
  for (const auto& event : section.Events) {
    auto r = ZeroedRecord<DVBEPGServiceWEx2>();
    FillCommon(section, event, r);
    r.EventID = event.EventId;
    r.Version = section.VersionNumber;
    LONG count = static_cast<LONG>(event.ShortEvents.size());
    if (count > 0) {
      // If this allocation fails, Texts stays null and TextCount 0, so the event is still listed,
      // just without texts.
      r.Texts = static_cast<DVBEPGEventText*>(CoTaskMemAlloc(sizeof(DVBEPGEventText) * count));
    }
    if (r.Texts) {
      r.TextCount = count;
      std::memset(r.Texts, 0, sizeof(DVBEPGEventText) * count);
      for (LONG i = 0; i < count; ++i) {
        const ShortEvent& s = event.ShortEvents[i];
        DVBEPGEventText& t = r.Texts[i];
        CopyTextField(t.EventName, 260, s.EventName);
        CopyTextField(t.ShortText, 260, s.Text);
        std::memcpy(t.Language, s.Lang.data(), 4);
        // Extended descriptors are matched to the short event by language code. With short events
        // eng and fra and extended ones eng, eng, fra, entry 0 joins the first two and entry 1
        // gets the third.
        std::u16string joined;
        for (const auto& e : event.ExtendedEvents) {
          if (std::memcmp(e.Lang.data(), t.Language, 4) == 0) JoinExtended(e, joined);
        }
        CopyTextField(t.ExtendedText, 4096, joined);
      }
    }
    // This shallow copy hands the text array to the list, which frees it in clear(), so it must
    // not be freed here.
    list.push_back(r);
  }
}

bool FetchDVBEIT(IPSIParserFilter* filter, const CPSIParse& parser, BYTE tableId, BYTE sectionNumber, WORD serviceId,
                 EITInfo& info) {
  return FetchDVBEIT(filter, parser, tableId, sectionNumber, serviceId, info, DvbTextForms::Both);
}

bool FetchDVBEIT(IPSIParserFilter* filter, const CPSIParse& parser, BYTE tableId, BYTE sectionNumber, WORD serviceId,
                 EITInfo& info, DvbTextForms forms) {
  PSISectionHandle handle{};
  // Only S_OK counts: another success code such as S_FALSE is treated as no section.
  if (filter->GetEITSection(tableId, sectionNumber, serviceId, &handle) != S_OK || !handle.Section) return false;
  bool parsed = parser.ParseDVBEIT(handle.Section, handle.Length, info, forms);
  // The handle goes back whether or not the parse worked, and its bytes must not be read after
  // this.
  filter->ReleaseEITSection(&handle);
  return parsed;
}

namespace {

// Every request is made, whatever the tables' last numbers say: 2 + 16 x 256 of them.
template <typename List, typename Append>
void Collect(IPSIParserFilter* filter, const CPSIParse& parser, WORD serviceId, List& list, Append append) {
  if (!filter) return;
  const DvbTextForms forms = DvbTextFormsOf<List>();
  EITInfo info;
  for (BYTE number = 0; number < 2; ++number) {
    if (FetchDVBEIT(filter, parser, kPresentFollowing, number, serviceId, info, forms)) append(info, list);
  }
  for (int table = kFirstSchedule; table <= kLastSchedule; ++table) {
    // The counter is an int because a BYTE would wrap from 255 to 0 and the loop would never end.
    for (int number = 0; number < 256; ++number) {
      if (FetchDVBEIT(filter, parser, static_cast<BYTE>(table), static_cast<BYTE>(number), serviceId, info, forms)) {
        append(info, list);
      }
    }
  }
}

}  // namespace

void ParseDVBEPG(IPSIParserFilter* filter, const CPSIParse& parser, WORD serviceId, DVBGuideListA& list) {
  Collect(filter, parser, serviceId, list, AppendEPGServices);
}

void ParseDVBEPGW(IPSIParserFilter* filter, const CPSIParse& parser, WORD serviceId,
                  DVBGuideListW& list) {
  Collect(filter, parser, serviceId, list, AppendEPGServicesW);
}

void ParseDVBEPGWEx(IPSIParserFilter* filter, const CPSIParse& parser, WORD serviceId,
                    DVBGuideListWEx& list) {
  LogMessage(1, "[DTV][ParseDVBEPGWEx][ENTRY]");
  Collect(filter, parser, serviceId, list, AppendEPGServicesWEx);
  LogMessage(1, "[DTV][ParseDVBEPGWEx][END]");
}

void ParseDVBEPGWEx2(IPSIParserFilter* filter, const CPSIParse& parser, WORD serviceId, DVBEPGServiceWEx2List& list) {
  Collect(filter, parser, serviceId, list, AppendEPGServicesWEx2);
}
