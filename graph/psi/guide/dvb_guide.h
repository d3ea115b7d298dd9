// DVB guide records from EIT sections: the conversion of one parsed section into records of
// each layout, and the collection of one service's sections from the PSI parser filter.
#pragma once

#include "graph/psi/guide/guide_list.h"
#include <type_traits>
#include <vector>

#include "graph/psi/psi_parse.h"
#include "interfaces/guide_records.h"
#include "interfaces/psi_parser_filter.h"

// Guide lists keep their records in place as they grow: the wide records are kilobytes each (see GuideList).
using DVBGuideListA = GuideList<DVBEPGService>;
using DVBGuideListW = GuideList<DVBEPGServiceW>;
using DVBGuideListWEx = GuideList<DVBEPGServiceWEx>;

// The WEx2 list owns the text arrays of its records (CoTaskMemAlloc).
class DVBEPGServiceWEx2List {
 public:
  DVBEPGServiceWEx2List() = default;
  ~DVBEPGServiceWEx2List() { clear(); }
  DVBEPGServiceWEx2List(const DVBEPGServiceWEx2List&) = delete;
  DVBEPGServiceWEx2List& operator=(const DVBEPGServiceWEx2List&) = delete;

  void clear();
  void push_back(const DVBEPGServiceWEx2& record) { records_.push_back(record); }
  size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  const DVBEPGServiceWEx2& operator[](size_t i) const { return records_[i]; }
  DVBEPGServiceWEx2& operator[](size_t i) { return records_[i]; }
  auto begin() const { return records_.begin(); }
  auto end() const { return records_.end(); }

 private:
  std::vector<DVBEPGServiceWEx2> records_;
};

// One record per event of the section, appended in the section's order.
void AppendEPGServices(const EITInfo& section, DVBGuideListA& list);
void AppendEPGServicesW(const EITInfo& section, DVBGuideListW& list);
void AppendEPGServicesWEx(const EITInfo& section, DVBGuideListWEx& list);
void AppendEPGServicesWEx2(const EITInfo& section, DVBEPGServiceWEx2List& list);

// The text form a list's records hold: ANSI in the A list, UTF-16 in the others.
template <typename List>
constexpr DvbTextForms DvbTextFormsOf() {
  return std::is_same_v<List, DVBGuideListA> ? DvbTextForms::Narrow : DvbTextForms::Wide;
}

// A copy of `texts` (count records) from CoTaskMemAlloc; null when count is 0 or memory is short.
DVBEPGEventText* CopyEventTexts(const DVBEPGEventText* texts, LONG count);

// Collects every EIT section of `serviceId` the filter holds, present/following sections 0
// and 1 first, then tables 0x50 to 0x5F, sections 0 to 255 each, and appends their events.
void ParseDVBEPG(IPSIParserFilter* filter, const CPSIParse& parser, WORD serviceId, DVBGuideListA& list);
void ParseDVBEPGW(IPSIParserFilter* filter, const CPSIParse& parser, WORD serviceId, DVBGuideListW& list);
void ParseDVBEPGWEx(IPSIParserFilter* filter, const CPSIParse& parser, WORD serviceId,
                    DVBGuideListWEx& list);
void ParseDVBEPGWEx2(IPSIParserFilter* filter, const CPSIParse& parser, WORD serviceId, DVBEPGServiceWEx2List& list);

// Fetches, parses and releases one EIT section; false when the filter does not have it.
bool FetchDVBEIT(IPSIParserFilter* filter, const CPSIParse& parser, BYTE tableId, BYTE sectionNumber, WORD serviceId,
                 EITInfo& info);
// The same with only `forms` of the texts decoded (see CPSIParse::ParseDVBEIT).
bool FetchDVBEIT(IPSIParserFilter* filter, const CPSIParse& parser, BYTE tableId, BYTE sectionNumber, WORD serviceId,
                 EITInfo& info, DvbTextForms forms);
