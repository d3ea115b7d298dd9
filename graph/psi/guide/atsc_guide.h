// ATSC guide records from PSIP tables: for one program number, the MGT and VCT section 0 lead
// to the EIT-n sections of the program's channels and, by ETM_id, to each event's ETT text.
#pragma once

#include "graph/psi/guide/guide_list.h"
#include <optional>
#include <vector>

#include "graph/psi/psi_parse.h"
#include "interfaces/guide_records.h"
#include "interfaces/psi_parser_filter.h"

class CRRTTables;

// The caption services of an event's first caption service descriptor, kept beside its
// listed record: 0xC0 | service number for a digital service, 0x7E | line21_field for analog.
struct ATSCCaptionSummary {
  DWORD EventId = 0;
  DWORD ServiceCount = 0;
  BYTE Codes[16] = {};
};

template <typename R>
struct ATSCGuideEntry {
  R Record;  // CaptionFlag 1 when Caption is set; both caption slots zero in copies
  std::optional<ATSCCaptionSummary> Caption;
};

using ATSCGuideListA = GuideList<ATSCEPGService>;
using ATSCGuideListW = GuideList<ATSCEPGServiceW>;
using ATSCGuideListWEx = GuideList<ATSCGuideEntry<ATSCEPGServiceWEx>>;
using ATSCGuideListWEx2 = GuideList<ATSCGuideEntry<ATSCEPGServiceWEx2>>;

// The parse family: appends one record per event of program `programNumber`.
void ParseATSCEPG(IPSIParserFilter* filter, const CPSIParse& parser, LONG programNumber, ATSCGuideListA& list);
void ParseATSCEPGW(IPSIParserFilter* filter, const CPSIParse& parser, LONG programNumber, ATSCGuideListW& list);
void ParseATSCEPGWEx(IPSIParserFilter* filter, const CPSIParse& parser, const CRRTTables& ratings,
                     LONG programNumber, ATSCGuideListWEx& list);
void ParseATSCEPGWEx2(IPSIParserFilter* filter, const CPSIParse& parser, LONG programNumber, ATSCGuideListWEx2& list);

// The MGT and VCT section 0 as the parse reads them; false for a table the filter lacks.
bool FetchMGT(IPSIParserFilter* filter, const CPSIParse& parser, MGTInfo& mgt);
bool FetchFirstVCT(IPSIParserFilter* filter, const CPSIParse& parser, VCTInfo& vct);
// System time (GPS seconds + 315964800, no leap-second correction); 0 without an STT.
LONG ReadSTTNow(IPSIParserFilter* filter, const CPSIParse& parser);
