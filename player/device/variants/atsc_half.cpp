/*
 * Drives the ATSC side of a digital graph: tuning, program lists, signal and audio queries, the
 * program guide with its content ratings, and RRT data. Initialize has to come first: it fetches
 * the control and guide interfaces in several versions and keeps those the graph offers, until
 * ReleaseInterfaces gives them back. Most program and guide calls then choose the newest version
 * held, let it fill that version's record and convert the record to the player's own types. Guide
 * notifications run the other way, from the graph through OnGuideEvent to the device context.
 */
#include "player/device/variants/atsc_half.h"

#include <algorithm>
#include <cstring>

#include "platform/win32/utf.h"
#include "player/data/epg_records.h"
#include "player/device/variants/atsc_tune_records.h"
#include "player/device/variants/graph_call.h"
#include "player/device/variants/tune_record_texts.h"

namespace KORVAN::DEVICE {
namespace {

// Overwrites the target without releasing it, so the pointer must hold no reference beforehand. A
// failed request leaves null, which the other methods read as "this version is absent".
template <class I>
void Take(IGraphMasterDigitalGraph* graph, REFIID iid, I** out) {
  *out = nullptr;
  if (graph->GetInterface(iid, reinterpret_cast<void**>(out)) < 0) *out = nullptr;
}

// Nulling after the release makes a second call harmless and turns the pointer back into "absent"
// for later calls.
template <class I>
void Drop(I** p) {
  if (*p) (*p)->Release();
  *p = nullptr;
}

// Pair counts beyond the 50 pairs a block holds are cut to 50.
LONG PairCount(const RatingRawBlock& block) { return std::clamp<LONG>(block.RatedDimensions, 0, 50); }

// Text form, chosen by overload for the records whose blocks carry rating texts. Each copy takes
// the size of the source field, so the fields of the advisory must be at least as large; the
// zeroed start covers whatever is not copied.
void AddAdvisory(CEpgEntry* entry, const RatingTextBlock& block) {
  AtscRegionTextAdvisory a{};
  a.ratingRegion = block.RatingRegion;
  std::memcpy(a.text1, block.RegionName, sizeof block.RegionName);
  std::memcpy(a.text2, block.AbbrevRatings, sizeof block.AbbrevRatings);
  std::memcpy(a.text3, block.RatingTexts, sizeof block.RatingTexts);
  std::memcpy(a.description, block.Description, sizeof block.Description);
  entry->AddAdvisory(a);
}

// Numeric form of the same step. With RatedDimensions 3, pairs 0 to 2 are copied and the rest stay
// zero; 63 is cut to 50 and a negative count becomes 0, so the loop stays inside the block.
void AddAdvisory(CEpgEntry* entry, const RatingRawBlock& block) {
  AtscContentAdvisory a{};
  a.ratingRegion = block.RatingRegion;
  a.ratedDimensions = PairCount(block);
  for (LONG i = 0; i < a.ratedDimensions; ++i) {
    a.pairs[i][0] = block.Pairs[i].RatingDimension;
    a.pairs[i][1] = block.Pairs[i].RatingValue;
  }
  std::memcpy(a.description, block.Description, sizeof block.Description);
  entry->AddAdvisory(a);
}

// Fills what the three record versions have in common, which is why it is a template. Times are
// passed on with no offset applied, and advisories are left to FillAdvisories.
template <class Record>
void FillEntry(CEpgEntry* entry, const Record& r) {
  entry->start = CTime(static_cast<LONGLONG>(r.StartTime));
  entry->end = CTime(static_cast<LONGLONG>(r.EndTime));
  entry->title = FieldText(r.Title);
  entry->description = FieldText(r.ExtendedText);
}

// The advisories in order, up to the first empty slot.
template <class Record>
void FillAdvisories(CEpgEntry* entry, const Record& r) {
  // Clears first, so an entry that is filled again does not collect the advisories of its previous
  // event.
  entry->RemoveAdvisories();
  for (const auto& block : r.Ratings) {
    if (block.RatingRegion < 1) break;
    AddAdvisory(entry, block);
  }
}

}  // namespace

bool AtscHalf::Initialize(IBaseFilter** filters) {
  if (!m_pDigital) return false;
  // The first control version is the one that is required. If the graph does not initialise or
  // lacks that interface, the pointer stays null and the graph is released below.
  if (m_pDigital->InitializeEx(filters) >= 0) Take(m_pDigital, IID_IATSCProgramControl, &m_pAtscControl);
  if (!m_pAtscControl) {
    ReleaseGraph();
    return false;
  }
  // These are optional: a null result is no failure and only steers later calls to an older
  // version.
  Take(m_pDigital, IID_IATSCProgramControl2, &m_pAtscControl2);
  Take(m_pDigital, IID_IATSCProgramControl3, &m_pAtscControl3);
  Take(m_pDigital, IID_IATSCProgramControl4, &m_pAtscControl4);
  Take(m_pDigital, IID_IATSCEPG2, &m_pAtscEpg2);
  Take(m_pDigital, IID_IATSCEPG3, &m_pAtscEpg3);
  Take(m_pDigital, IID_IATSCEPG4, &m_pAtscEpg4);
  return true;
}

void AtscHalf::ReleaseInterfaces() {
  Drop(&m_pAtscEpg2);
  Drop(&m_pAtscEpg3);
  Drop(&m_pAtscEpg4);
  Drop(&m_pAtscControl);
  Drop(&m_pAtscControl2);
  Drop(&m_pAtscControl3);
  Drop(&m_pAtscControl4);
}

// The interfaces came from the graph, so they are given back before the base class uninitialises.
void AtscHalf::Uninitialize() {
  ReleaseInterfaces();
  DigitalHalf::Uninitialize();
}

// The version is chosen by presence, not by outcome: when the newest one refuses the program, no
// older one is tried. Only S_OK counts as success, so S_FALSE also gives 0.
BOOL AtscHalf::SetProgram(const BaseProgramInfo& program) {
  if (!m_pDigital || !m_pAtscControl) return 0;
  HRESULT hr;
  if (m_pAtscControl4) {
    hr = m_pAtscControl4->SetATSCProgramWEx2(ToATSCProgramInfoWEx2(program));
  } else if (m_pAtscControl3) {
    hr = m_pAtscControl3->SetATSCProgramWEx(ToATSCProgramInfoWEx(program));
  } else if (m_pAtscControl2) {
    hr = m_pAtscControl2->SetATSCProgram2(ToATSCProgramInfo2(program));
  } else {
    // Version 1 carries no modulation: set it first where the graph can take it.
    const Asked m = Ask<IDTVModulationControl>(m_pDigital, IID_IDTVModulationControl, [&](IDTVModulationControl* c) {
      return c->SetModulationMode(program.Modulation);
    });
    // A graph that has the modulation interface but does not accept the mode stops here, before
    // tuning. Without that interface the program is set anyway.
    if (m.obtained && m.hr != S_OK) return 0;
    hr = m_pAtscControl->SetATSCProgram(ToATSCProgramInfo(program));
  }
  return hr == S_OK;
}

// The record is converted only after S_OK, so a failed read leaves the caller's program as it was.
BOOL AtscHalf::GetCurrentProgram(BaseProgramInfo* program) {
  if (!m_pDigital || !m_pAtscControl) return 0;
  if (m_pAtscControl4) {
    ATSCProgramInfoWEx2 r{};
    if (m_pAtscControl4->GetATSCProgramWEx2(&r) != S_OK) return 0;
    FromATSCProgramInfoWEx2(*program, r);
  } else if (m_pAtscControl3) {
    ATSCProgramInfoWEx r{};
    if (m_pAtscControl3->GetATSCProgramWEx(&r) != S_OK) return 0;
    FromATSCProgramInfoWEx(*program, r);
  } else if (m_pAtscControl2) {
    ATSCProgramInfoW r{};
    if (m_pAtscControl2->GetATSCProgram2(&r) != S_OK) return 0;
    FromATSCProgramInfo2(*program, r);
  } else {
    ATSCProgramInfo r{};
    if (m_pAtscControl->GetATSCProgram(&r) != S_OK) return 0;
    FromATSCProgramInfo(*program, r);
    LONG mode = 0;
    Ask<IDTVModulationControl>(m_pDigital, IID_IDTVModulationControl, [&](IDTVModulationControl* c) {
      const HRESULT got = c->GetModulationMode(&mode);
      // Modulation is an extra for version 1: if it can't be read, the converted value stays and
      // the call still returns 1.
      if (got == S_OK) program->Modulation = mode;
      return got;
    });
  }
  return 1;
}

// Reads a program by index through the same choice of versions. The version 1 branch does not ask
// for modulation, since GetModulationMode takes no index.
BOOL AtscHalf::GetCurrentProgram(INT index, BaseProgramInfo* program) {
  if (!m_pDigital || !m_pAtscControl) return 0;
  if (m_pAtscControl4) {
    ATSCProgramInfoWEx2 r{};
    if (m_pAtscControl4->GetATSCProgramInfoWEx2(index, &r) != S_OK) return 0;
    FromATSCProgramInfoWEx2(*program, r);
  } else if (m_pAtscControl3) {
    ATSCProgramInfoWEx r{};
    if (m_pAtscControl3->GetATSCProgramInfoWEx(index, &r) != S_OK) return 0;
    FromATSCProgramInfoWEx(*program, r);
  } else if (m_pAtscControl2) {
    ATSCProgramInfoW r{};
    if (m_pAtscControl2->GetATSCProgramInfo2(index, &r) != S_OK) return 0;
    FromATSCProgramInfo2(*program, r);
  } else {
    ATSCProgramInfo r{};
    if (m_pAtscControl->GetATSCProgramInfo(index, &r) != S_OK) return 0;
    FromATSCProgramInfo(*program, r);
  }
  return 1;
}

// Counts the ATSC programs despite its name, using the same version order as the indexed
// GetCurrentProgram. Any non-negative result is accepted here, not S_OK alone.
BOOL AtscHalf::GetDVBTProgramInfoCount(INT* count) {
  if (!m_pDigital || !m_pAtscControl) return 0;
  LONG n = 0;
  const HRESULT hr = m_pAtscControl4   ? m_pAtscControl4->GetATSCProgramInfoCountWEx2(&n)
                     : m_pAtscControl3 ? m_pAtscControl3->GetATSCProgramInfoCountWEx(&n)
                     : m_pAtscControl2 ? m_pAtscControl2->GetATSCProgramInfoCount2(&n)
                                       : m_pAtscControl->GetATSCProgramInfoCount(&n);
  if (hr < 0) return 0;
  *count = n;
  return 1;
}

// Two answers: the return value tells whether the question could be asked, and done carries the
// state of the parsing.
BOOL AtscHalf::IsParsingProgramOK(INT* done) {
  if (!m_pAtscControl) return 0;
  BOOL v = 0;
  if (m_pAtscControl->IsParsingProgramOK(&v) != S_OK) return 0;
  *done = v;
  return 1;
}
BOOL AtscHalf::SetCountry(INT code) { return m_pAtscControl && m_pAtscControl->SetCountry(code) == S_OK; }
BOOL AtscHalf::GetSignalPresent(INT* present, INT* strength) {
  if (!m_pAtscControl) return 0;
  LONG p = 0, s = 0;
  if (m_pAtscControl->GetSignalPresent(&p, &s) < 0) return 0;
  *present = p;
  // Strength may be null when the caller wants presence alone; present is required.
  if (strength) *strength = s;
  return 1;
}
// The interface is asked for on this call instead of being kept as a member, and quality is
// written only on success.
BOOL AtscHalf::GetDtvSignalQuality(INT* quality) {
  LONG q = 0;
  const Asked a =
      Ask<IDTVControl>(m_pDigital, IID_IDTVControl, [&](IDTVControl* c) { return c->GetSignalQuality(&q); });
  if (a.ok()) *quality = q;
  return a.ok();
}
BOOL AtscHalf::SetNextAudio() { return m_pAtscControl && m_pAtscControl->SetNextAudio() >= 0; }
BOOL AtscHalf::GetAudioCurrentIndex(INT* index) {
  LONG v = 0;
  if (!m_pAtscControl || m_pAtscControl->GetAudioCurrentIndex(&v) < 0) return 0;
  *index = v;
  return 1;
}
BOOL AtscHalf::GetAudioPID(INT* pid) {
  LONG v = 0;
  if (!m_pAtscControl || m_pAtscControl->GetAudioPID(&v) < 0) return 0;
  *pid = v;
  return 1;
}
BOOL AtscHalf::GetAudioPID(INT index, INT* pid, INT* type, WCHAR* language) {
  if (!m_pAtscControl) return 0;
  // Zeroed, so the code reads as empty text if the call succeeds without filling it.
  char code[10] = {};
  LONG p = 0, t = 0;
  if (m_pAtscControl->GetAudioPIDInfo(index, &p, &t, code) < 0) return 0;
  if (pid) *pid = p;
  if (type) *type = t;
  LanguageCodeInto(code, language);
  return 1;
}
BOOL AtscHalf::SetAudioPID(INT pid) { return m_pAtscControl && m_pAtscControl->SetAudioPID(pid) >= 0; }
BOOL AtscHalf::GetDigitalAudioCount(INT* count) {
  LONG v = 0;
  if (!m_pAtscControl || m_pAtscControl->GetDigitalAudioCount(&v) < 0) return 0;
  *count = v;
  return 1;
}

// The one guide operation that tries each present version from the newest down.
BOOL AtscHalf::GetEpgCount(INT* count) {
  LONG n = 0;
  // Here a failing version does fall through to the next older one. If version 4 is present but
  // fails and version 3 returns S_OK with 12, count becomes 12; if none succeeds, count is
  // untouched.
  if ((m_pAtscEpg4 && m_pAtscEpg4->GetEPGServiceCountWEx2(&n) == S_OK) ||
      (m_pAtscEpg3 && m_pAtscEpg3->GetAtscEPGServiceCountWEx(&n) == S_OK) ||
      (m_pAtscEpg2 && m_pAtscEpg2->GetEPGServiceCountW(&n) == S_OK)) {
    *count = n;
    return 1;
  }
  return 0;
}

// Uses the newest guide version present, with no second try. The block type of the record selects
// the AddAdvisory overload: raw pairs for WEx2, texts for WEx. The oldest record supplies times,
// texts and program number only.
BOOL AtscHalf::GetEpgEntry(INT index, CEpgEntry* entry, INT* programNumber) {
  LONG number = 0;
  if (m_pAtscEpg4) {
    ATSCEPGServiceWEx2 r{};
    if (m_pAtscEpg4->GetAtscEPGServiceWEx2(index, &r) != S_OK) return 0;
    FillEntry(entry, r);
    FillAdvisories(entry, r);
    number = r.ProgramNumber;
  } else if (m_pAtscEpg3) {
    ATSCEPGServiceWEx r{};
    if (m_pAtscEpg3->GetAtscEPGServiceWEx(index, &r) != S_OK) return 0;
    FillEntry(entry, r);
    FillAdvisories(entry, r);
    number = r.ProgramNumber;
  } else if (m_pAtscEpg2) {
    ATSCEPGServiceW r{};
    if (m_pAtscEpg2->GetAtscEPGServiceW(index, &r) != S_OK) return 0;
    FillEntry(entry, r);
    number = r.ProgramNumber;
  } else {
    return 0;
  }
  // The guide lists keep titles and descriptions precomposed; the notified events come as sent.
  entry->title = Precomposed(entry->title);
  entry->description = Precomposed(entry->description);
  // Null is allowed for callers that don't need the program number.
  if (programNumber) *programNumber = number;
  return 1;
}

// The first advisory of the event whose region is set gives the region and its pairs.
static BOOL FirstRating(const ATSCEPGServiceWEx2& now, RatingPairs* pairs, INT* count, INT* region) {
  // Unlike FillAdvisories, this skips an empty slot and looks on. With regions 0 and 1 in the
  // first two slots and 3 dimensions in the second, region becomes 1, count 3, and three pairs are
  // added. Pairs are appended, so the container should arrive empty.
  for (const RatingRawBlock& block : now.Ratings) {
    if (block.RatingRegion == 0) continue;
    *region = block.RatingRegion;
    *count = PairCount(block);
    for (LONG i = 0; i < *count; ++i) pairs->emplace_back(block.Pairs[i].RatingDimension, block.Pairs[i].RatingValue);
    return 1;
  }
  return 0;
}

// The call delivers the current and the following event together; only the current one is used.
BOOL AtscHalf::GetCurrentEPGRating(RatingPairs* pairs, INT* count, INT* region) {
  if (!m_pAtscEpg4) return 0;
  ATSCEPGServiceWEx2 now{}, next{};
  if (m_pAtscEpg4->GetCurrentEPGServiceWEx2(&now, &next) != S_OK) return 0;
  return FirstRating(now, pairs, count, region);
}

BOOL AtscHalf::GetCur1TMPEPGRating(INT subIndex, RatingPairs* pairs, INT* count, INT* region) {
  if (!m_pDigital) return 0;
  if (m_ctx.logger) KORVAN::LOG::LogDebug(m_ctx.logger, u"[ENTRY]GetCur1TMPEPGRating");
  // Kept apart from the call's own outcome: S_OK for an event without a rating still has to return
  // 0.
  BOOL result = 0;
  Ask<IDTVSubProgramEPG2>(m_pDigital, IID_IDTVSubProgramEPG2, [&](IDTVSubProgramEPG2* e) {
    ATSCEPGServiceWEx2 now{}, next{};
    const HRESULT hr = e->GetAtscCurrentEPGService2(subIndex, &now, &next);
    if (hr == S_OK) result = FirstRating(now, pairs, count, region);
    return hr;
  });
  if (m_ctx.logger) KORVAN::LOG::LogDebug(m_ctx.logger, u"GetCur1TMPEPGRating(bRetval=%d)", result);
  return result;
}

BOOL AtscHalf::GetRRTCount(INT* count) {
  if (m_ctx.logger) KORVAN::LOG::LogDebug(m_ctx.logger, u"[ENTRY]GetRRTCount");
  LONG n = 0;
  const Asked a = Ask<IRrtInfo>(m_pDigital, IID_IRrtInfo, [&](IRrtInfo* r) { return r->GetRRTCount(&n); });
  if (a.sok()) *count = n;
  if (m_ctx.logger) KORVAN::LOG::LogDebug(m_ctx.logger, u"GetRRTCount(bRetval=%d)", a.sok() ? 1 : 0);
  return a.sok();
}

BOOL AtscHalf::GetRRT(INT index, RRTTable* table) {
  if (m_ctx.logger) KORVAN::LOG::LogDebug(m_ctx.logger, u"[ENTRY]GetRRT");
  // The table goes straight to the graph's call, with no local copy in between.
  const Asked a = Ask<IRrtInfo>(m_pDigital, IID_IRrtInfo, [&](IRrtInfo* r) { return r->GetRRT(index, table); });
  if (m_ctx.logger) KORVAN::LOG::LogDebug(m_ctx.logger, u"GetRRT(bRetval=%d)", a.sok() ? 1 : 0);
  return a.sok();
}

// The rating text of the advisory of that region, read within its field.
static BOOL RatingTextOf(const ATSCEPGServiceWEx& now, CString* text, INT region) {
  // The first block with exactly this region wins; without a match, text is left alone.
  for (const RatingTextBlock& block : now.Ratings)
    if (block.RatingRegion == region) {
      *text = FieldText(block.RatingTexts);
      return 1;
    }
  return 0;
}

BOOL AtscHalf::GetCurrentEPGRating(INT* start, INT* end, CString* text, INT region) {
  if (!m_pAtscEpg3) return 0;
  ATSCEPGServiceWEx now{}, next{};
  // A failed read zeroes both times, while a missing interface returns earlier and leaves them
  // unchanged.
  if (m_pAtscEpg3->GetCurrentEPGServiceWEx(&now, &next) < 0) {
    *start = *end = 0;
    return 0;
  }
  *start = now.StartTime;
  *end = now.EndTime;
  // The times are already set at this point, so a return of 0 can still come with a valid start
  // and end when the event has no rating for the region.
  return RatingTextOf(now, text, region);
}

// Text counterpart of the pair overload: it goes through IDTVSubProgramEPG, whose records hold
// rating texts, and returns 1 only if the region is found.
BOOL AtscHalf::GetCur1TMPEPGRating(INT subIndex, CString* text, INT region) {
  if (!m_pDigital) return 0;
  if (m_ctx.logger) KORVAN::LOG::LogDebug(m_ctx.logger, u"[ENTRY]GetCur1TMPEPGRating");
  BOOL result = 0;
  Ask<IDTVSubProgramEPG>(m_pDigital, IID_IDTVSubProgramEPG, [&](IDTVSubProgramEPG* e) {
    ATSCEPGServiceWEx now{}, next{};
    const HRESULT hr = e->GetAtscCurrentEPGService(subIndex, &now, &next);
    if (hr == S_OK) result = RatingTextOf(now, text, region);
    return hr;
  });
  if (m_ctx.logger) KORVAN::LOG::LogDebug(m_ctx.logger, u"GetCur1TMPEPGRating(bRetval=%d)", result);
  return result;
}

// Tied to control version 3 alone; holding version 4 does not replace it.
BOOL AtscHalf::SetNotifyRRTChange(HWND window, UINT message) {
  return m_pAtscControl3 && m_pAtscControl3->SetNotifyRRTChange(window, message) >= 0;
}

// Callback for the three guide scans, instantiated once per record type. Context is the AtscHalf
// given to StartEpgNotify and must outlive the scan. The entry is a local object, so a receiver
// may use the pointer only until Deliver returns.
template <class Record>
void AtscHalf::OnGuideEvent(LONG code, LONG subCode, LONG, Record record, void* context) {
  if (code != kEPGScanRecord || subCode != 1 || !context) return;
  CEpgEntry entry;
  FillEntry(&entry, record);
  static_cast<AtscHalf*>(context)->m_ctx.Deliver(&entry);
}

// Each scan call is paired with the callback for its own record type; the two must change
// together. The result is 1 whether or not a scan was started.
BOOL AtscHalf::StartEpgNotify(INT programNumber) {
  if (m_pAtscEpg4)
    m_pAtscEpg4->ScanAtscEPGServiceWEx2(&OnGuideEvent<ATSCEPGServiceWEx2>, 1, programNumber, this);
  else if (m_pAtscEpg3)
    m_pAtscEpg3->ScanAtscEPGServiceWEx(&OnGuideEvent<ATSCEPGServiceWEx>, 1, programNumber, this);
  else if (m_pAtscEpg2)
    m_pAtscEpg2->ScanAtscEPGServiceW(&OnGuideEvent<ATSCEPGServiceW>, 1, programNumber, this);
  return 1;
}

// Follows the same version order as StartEpgNotify, so the stop reaches the interface that was
// started. The zero flag ends the scan, and OnGuideEvent ignores a call that carries the null
// context.
BOOL AtscHalf::StopEpgNotify() {
  if (m_pAtscEpg4)
    m_pAtscEpg4->ScanAtscEPGServiceWEx2(&OnGuideEvent<ATSCEPGServiceWEx2>, 0, 0, nullptr);
  else if (m_pAtscEpg3)
    m_pAtscEpg3->ScanAtscEPGServiceWEx(&OnGuideEvent<ATSCEPGServiceWEx>, 0, 0, nullptr);
  else if (m_pAtscEpg2)
    m_pAtscEpg2->ScanAtscEPGServiceW(&OnGuideEvent<ATSCEPGServiceW>, 0, 0, nullptr);
  return 1;
}

BOOL AtscHalf::SetRRTStoragePath(const WCHAR* folder) {
  return m_pAtscControl3 && m_pAtscControl3->SetRRTStoragePath(folder) >= 0;
}

}  // namespace KORVAN::DEVICE
