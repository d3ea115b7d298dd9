/*
 * Builds ATSC guide records by joining several PSIP tables. One shared walk goes from the event
 * tables the MGT lists to the channels of a program number, then to their event sections and the
 * matching extended text, and calls back once per event. The four parse functions differ only in
 * the record their callback fills and appends. Lists are neither cleared nor locked here, so both
 * are the caller's part.
 */
#include "graph/psi/guide/atsc_guide.h"

#include <cstring>
#include <functional>
#include <type_traits>

#include "graph/core/graph_log.h"
#include "graph/psi/guide/guide_text.h"
#include "graph/psi/guide/rrt_tables.h"

namespace {

// Inclusive ranges of 128 table types each. An event table and its text table lie 0x0100 apart, so
// 0x0103 pairs with 0x0203.
constexpr WORD kFirstEIT = 0x0100, kLastEIT = 0x017F, kFirstETT = 0x0200, kLastETT = 0x027F;

template <typename Record>
Record ZeroedRecord() {
  // The memset below is only defined for trivially copyable types, so a record that gains, say, a
  // std::string member fails to compile here.
  static_assert(std::is_trivially_copyable_v<Record>);
  Record r;
  std::memset(&r, 0, sizeof r);
  return r;
}

// One event with what the walk found for it: its channel's source_id and its ETT texts.
struct FoundEvent {
  // Both pointers lead into locals of the walk and are valid only during the build call; a
  // callback must copy what it keeps.
  const ATSCEITEvent* Event;
  const MultipleString* Extended;  // null when no ETT text
};

// Walks MGT order x VCT order, as the parse of each layout does, calling `build` per event.
void WalkEvents(IPSIParserFilter* filter, const CPSIParse& parser, LONG programNumber,
                const std::function<void(const FoundEvent&)>& build) {
  if (!filter) return;
  MGTInfo mgt;
  VCTInfo vct;
  // The results are ignored on purpose: a table the filter lacks leaves its list empty, and the
  // loops below then find no events.
  FetchMGT(filter, parser, mgt);
  FetchFirstVCT(filter, parser, vct);
  for (const MGTTable& table : mgt.Tables) {
    if (table.TableType < kFirstEIT || table.TableType > kLastEIT) continue;
    for (const VCTChannel& channel : vct.Channels) {
      if (channel.ProgramNumber != programNumber) continue;
      LONG count = 0;
      // A failed count is taken as no sections, so one bad table does not end the walk.
      if (FAILED(filter->GetATSCEITSectionCount(table.TableType, &count))) count = 0;
      std::vector<ATSCEITInfo> sections;
      for (LONG m = 0; m < count; ++m) {
        PSISectionHandle handle{};
        if (filter->GetATSCEITSection(table.TableType, m, channel.SourceId, &handle) != S_OK || !handle.Section) {
          continue;
        }
        ATSCEITInfo info;
        // Parsing comes before the release because the parser reads the handle's memory. The
        // release follows whether or not the parse worked.
        bool parsed = parser.ParseATSCEIT(handle.Section, handle.Length, info);
        filter->ReleaseATSCEITSection(&handle);
        if (parsed) sections.push_back(std::move(info));
      }
      for (const auto& section : sections) {
        for (const auto& event : section.Events) {
          // Asked whenever the MGT lists the matching ETT table, whatever ETM_location says.
          ETTInfo ett;
          // Points into ett, which is declared outside the inner loop so that the text is still
          // alive when build runs.
          const MultipleString* extended = nullptr;
          for (const MGTTable& other : mgt.Tables) {
            if (other.TableType < kFirstETT || other.TableType > kLastETT) continue;
            if (other.TableType != table.TableType + 0x0100) continue;
            // The source_id fills the top 16 bits, the event_id starts at bit 2, and the low bits
            // 10 mark an event's text: source 5 with event 3 gives 0x0005000E.
            DWORD etmId = (DWORD{channel.SourceId} << 16) | (DWORD{event.EventId} << 2) | 2;
            PSISectionHandle handle{};
            if (filter->GetETTSection(etmId, &handle) != S_OK || !handle.Section) continue;
            ETTInfo parsed;
            bool ok = parser.ParseETT(handle.Section, handle.Length, parsed);
            filter->ReleaseETTSection(&handle);
            // An empty message counts as no text, and a text found earlier for the event is kept.
            if (ok && !parsed.ExtendedTextMessage.empty()) {
              ett = std::move(parsed);
              extended = &ett.ExtendedTextMessage.front();
            }
          }
          build({&event, extended});
        }
      }
    }
  }
}

// Fills the fields that the three wide record forms share. The record must arrive zeroed, since a
// missing title or extended text leaves its field untouched.
template <typename Record>
void FillWide(LONG programNumber, const FoundEvent& found, Record& r) {
  r.ProgramNumber = programNumber;
  // Event times are narrowed to 32 bits in the same way as the clock in ReadSTTNow, so the two can
  // be compared directly.
  r.StartTime = static_cast<LONG>(static_cast<uint32_t>(found.Event->StartTime));
  r.EndTime = static_cast<LONG>(static_cast<uint32_t>(found.Event->EndTime));
  if (!found.Event->Title.empty()) CopyTextField(r.Title, 260, found.Event->Title.front().Text);
  if (found.Extended) CopyTextField(r.ExtendedText, 260, found.Extended->Text);
}

// An event without caption services still gets a summary, with its EventId and a ServiceCount of
// 0.
ATSCCaptionSummary CaptionOf(const ATSCEITEvent& event) {
  ATSCCaptionSummary summary;
  summary.EventId = event.EventId;
  if (!event.CaptionServices.empty()) {
    const auto& services = event.CaptionServices.front();
    // The summary holds 16 services; further ones are left out.
    size_t n = std::min<size_t>(services.size(), 16);
    summary.ServiceCount = static_cast<DWORD>(n);
    for (size_t i = 0; i < n; ++i) {
      const CaptionService& s = services[i];
      // Digital service 1 becomes 0xC1. An analog service uses only the lowest bit of its number,
      // giving 0x7E or 0x7F.
      summary.Codes[i] = s.DigitalCC ? static_cast<BYTE>(0xC0 | s.CaptionServiceNumber)
                                     : static_cast<BYTE>(0x7E | (s.CaptionServiceNumber & 1));
    }
  }
  return summary;
}

}  // namespace

// True only when the section was there and parsed; the handle is released in both parse outcomes.
bool FetchMGT(IPSIParserFilter* filter, const CPSIParse& parser, MGTInfo& mgt) {
  PSISectionHandle handle{};
  if (filter->GetMGTSection(&handle) != S_OK || !handle.Section) return false;
  bool ok = parser.ParseMGT(handle.Section, handle.Length, mgt);
  filter->ReleaseMGTSection(&handle);
  return ok;
}

bool FetchFirstVCT(IPSIParserFilter* filter, const CPSIParse& parser, VCTInfo& vct) {
  PSISectionHandle handle{};
  if (filter->GetVCTSection(0, &handle) != S_OK || !handle.Section) return false;
  bool ok = parser.ParseVCT(handle.Section, handle.Length, vct);
  filter->ReleaseVCTSection(&handle);
  return ok;
}

LONG ReadSTTNow(IPSIParserFilter* filter, const CPSIParse& parser) {
  PSISectionHandle handle{};
  if (!filter || filter->GetSTTSection(&handle) != S_OK || !handle.Section) return 0;
  STTInfo stt;
  if (!parser.ParseSTT(handle.Section, handle.Length, stt)) return 0;
  return static_cast<LONG>(static_cast<uint32_t>(stt.Time));
}

void ParseATSCEPG(IPSIParserFilter* filter, const CPSIParse& parser, LONG programNumber, ATSCGuideListA& list) {
  WalkEvents(filter, parser, programNumber, [&](const FoundEvent& found) {
    auto r = ZeroedRecord<ATSCEPGService>();
    r.ProgramNumber = programNumber;
    r.StartTime = static_cast<LONG>(static_cast<uint32_t>(found.Event->StartTime));
    r.EndTime = static_cast<LONG>(static_cast<uint32_t>(found.Event->EndTime));
    // The narrow record takes the TextA form of each string, which is why it does not go through
    // FillWide.
    if (!found.Event->Title.empty()) CopyNarrowField(r.Title, 260, found.Event->Title.front().TextA);
    if (found.Extended) CopyNarrowField(r.ExtendedText, 260, found.Extended->TextA);
    list.push_back(r);
  });
}

void ParseATSCEPGW(IPSIParserFilter* filter, const CPSIParse& parser, LONG programNumber, ATSCGuideListW& list) {
  WalkEvents(filter, parser, programNumber, [&](const FoundEvent& found) {
    auto r = ZeroedRecord<ATSCEPGServiceW>();
    FillWide(programNumber, found, r);
    list.push_back(r);
  });
}

void ParseATSCEPGWEx(IPSIParserFilter* filter, const CPSIParse& parser, const CRRTTables& ratings,
                     LONG programNumber, ATSCGuideListWEx& list) {
  LogMessage(1, "[CDTVBuildGraph][ParseATSCEPGWEx][ENTRY]: lProgramNumber = %d", programNumber);
  WalkEvents(filter, parser, programNumber, [&](const FoundEvent& found) {
    ATSCGuideEntry<ATSCEPGServiceWEx> entry{ZeroedRecord<ATSCEPGServiceWEx>(), CaptionOf(*found.Event)};
    FillWide(programNumber, found, entry.Record);
    std::vector<RatingTextBlock> blocks;
    ratings.RenderAdvisories(found.Event->ContentAdvisories, blocks);
    // Blocks beyond kMaxRatingBlocks are dropped, and slots without a block stay zero.
    for (size_t i = 0; i < blocks.size() && i < kMaxRatingBlocks; ++i) entry.Record.Ratings[i] = blocks[i];
    // Set for each event, even one with no caption services, because the entry holds a summary in
    // either case.
    entry.Record.CaptionFlag = 1;
    list.push_back(entry);
  });
}

void ParseATSCEPGWEx2(IPSIParserFilter* filter, const CPSIParse& parser, LONG programNumber, ATSCGuideListWEx2& list) {
  LogMessage(1, "[CDTVBuildGraph][ParseATSCEPGWEx2][ENTRY]: lProgramNumber = %d", programNumber);
  WalkEvents(filter, parser, programNumber, [&](const FoundEvent& found) {
    ATSCGuideEntry<ATSCEPGServiceWEx2> entry{ZeroedRecord<ATSCEPGServiceWEx2>(), CaptionOf(*found.Event)};
    FillWide(programNumber, found, entry.Record);
    std::vector<RatingRawBlock> blocks;
    // This form stores the ratings as raw blocks, so unlike ParseATSCEPGWEx it needs no rating
    // tables.
    CPSIParse::BuildRatingRawBlocks(found.Event->ContentAdvisories, blocks);
    for (size_t i = 0; i < blocks.size() && i < kMaxRatingBlocks; ++i) entry.Record.Ratings[i] = blocks[i];
    entry.Record.CaptionFlag = 1;
    list.push_back(entry);
  });
}
