/*
 * Runs the digital side of a DVB device by asking the graph object for an interface on every call.
 * CurrentInput finds the reception type, and Rule uses it to pick the cable, satellite or
 * terrestrial program control for the signal, audio, country and parsing calls they have in
 * common. Tuning and the guide instead try interface versions from newest to oldest and stop at
 * the first one offered, even if its call then fails. Results are mostly gathered in locals and
 * copied to the caller only on success, so a failed call leaves the caller's values alone.
 */
#include "player/device/variants/dvbt_half.h"

#include <cstring>

#include "interfaces/digital_graph_interfaces.h"
#include "interfaces/guide_interfaces.h"
#include "platform/win32/utf.h"
#include "player/data/epg_records.h"
#include "player/device/variants/dvbt_tune_records.h"
#include "player/device/variants/graph_call.h"
#include "player/device/variants/tune_record_texts.h"

namespace KORVAN::DEVICE {
namespace {

// DvbsHalf and DvbtsHalf report the satellite value, 6, from their CurrentInput overrides; the
// DVB-T half itself does not produce it.
constexpr INT kInputDvbT = 5, kInputDvbS = 6, kInputDvbC = 7, kInputDmbTh = 10;

// A guide event of either record version into an entry.
template <class Record>
void FillEntry(CEpgEntry* entry, const Record& r) {
  entry->start = CTime(static_cast<LONGLONG>(r.StartTime));
  entry->end = CTime(static_cast<LONGLONG>(r.EndTime));
  entry->rating = r.Rating;
  entry->genre = r.ContentLevel1;
  entry->title = FieldText(r.EventName);
  // Short and extended text are joined with an empty line between them. The separator is added
  // even when one or both texts are empty.
  CString description = FieldText(r.ShortText);
  description += u"\r\n\r\n";
  description += FieldText(r.ExtendedText);
  entry->description = description;
}

}  // namespace

// Counts DVB-T, DMB-TH and DVB-C; DVB-S is left out. A card with DVB-T and DVB-C gives 1 + 0 + 1 =
// 2 and is multi-system, one with DVB-T and DVB-S gives 1 and is not.
bool DvbtHalf::IsMultiSystem() const {
  const CardInfo& c = *m_ctx.card;
  return (c.HasDVBT() ? 1 : 0) + (c.HasDMBTH() ? 1 : 0) + (c.HasDVBC() ? 1 : 0) >= 2;
}

// Narrower than IsMultiSystem: DVB-T with DVB-C is multi-system but not dual.
bool DvbtHalf::IsDualSystem() const { return m_ctx.card->HasDVBT() && m_ctx.card->HasDMBTH(); }

// With several systems only the graph knows which one is active, so it is asked each time. If it
// can't say, or names a system not listed here, the result is false and *type is not written.
bool DvbtHalf::CurrentInput(INT* type) {
  if (IsMultiSystem()) {
    INT system = 0;
    if (!GetDtvSystem(&system)) return false;
    switch (system) {
      case kDtvSystemDvbT: *type = kInputDvbT; return true;
      case kDtvSystemDmbTh: *type = kInputDmbTh; return true;
      case kDtvSystemDvbC: *type = kInputDvbC; return true;
      default: return false;
    }
  }
  // At most one of the three flags is set at this point, so the order of the tests does not affect
  // the result.
  const CardInfo& c = *m_ctx.card;
  if (c.HasDVBT()) *type = kInputDvbT;
  else if (c.HasDMBTH()) *type = kInputDmbTh;
  else if (c.HasDVBC()) *type = kInputDvbC;
  else return false;
  return true;
}

// Hands `call` the IDTVControl base of whichever program control fits the input, so the callers
// need no code per reception type. CurrentInput is virtual, which is how the satellite halves
// redirect these calls. On a multi-system card, each use costs an additional system query to the
// graph.
template <class F>
Asked DvbtHalf::Rule(F&& call) {
  INT type = 0;
  const bool known = CurrentInput(&type);
  if (known && type == kInputDvbC)
    return Ask<IDVBCProgramControl>(m_pDigital, IID_IDVBCProgramControl, [&](IDVBCProgramControl* p) {
      return call(static_cast<IDTVControl*>(p));
    });
  // A satellite half reaches the shared part through its own program control.
  if (known && type == kInputDvbS)
    return Ask<IDVBSProgramControl>(m_pDigital, IID_IDVBSProgramControl, [&](IDVBSProgramControl* p) {
      return call(static_cast<IDTVControl*>(p));
    });
  // DVB-T and DMB-TH both end here, and so does an input that could not be determined.
  return Ask<IDVBTProgramControl>(m_pDigital, IID_IDVBTProgramControl, [&](IDVBTProgramControl* p) {
    return call(static_cast<IDTVControl*>(p));
  });
}

BOOL DvbtHalf::SetProgram(const BaseProgramInfo& program) {
  if (!m_pDigital) return 0;
  INT type = 0;
  if (CurrentInput(&type) && type == kInputDvbC)
    return Ask<IDVBCProgramControl>(m_pDigital, IID_IDVBCProgramControl, [&](IDVBCProgramControl* p) {
             // Built once, so the traced values are the very ones that are sent.
             const DVBCProgramInfo record = FillDvbcProgram(program);
             // The rule holds the function name to print in the trace; null turns the trace off.
             if (const char16_t* f = m_rules.cableTuneTrace) {
               DebugTrace(u"[Debug][%s] Freqency = %d\n", f, record.Frequency);
               DebugTrace(u"[Debug][%s] Symbolrate = %d\n", f, record.SymbolRate);
               DebugTrace(u"[Debug][%s] Modulation = %d\n", f, record.Modulation);
             }
             return p->SetDVBCProgram(record);
           }).ok();
  // The newest version offered; a failing call is not retried with an older one.
  Asked a = Ask<IDVBTProgramControl3>(m_pDigital, IID_IDVBTProgramControl3, [&](IDVBTProgramControl3* p) {
    return p->SetDVBTProgram(FillDvbtProgramWEx(program));
  });
  // The test is on `obtained`, not on success: a version 3 that was offered but refused the
  // program ends the attempt with 0.
  if (a.obtained) return a.ok();
  a = Ask<IDVBTProgramControl2>(m_pDigital, IID_IDVBTProgramControl2, [&](IDVBTProgramControl2* p) {
    return p->SetDVBTProgramW(FillDvbtProgramW(program));
  });
  if (a.obtained) return a.ok();
  return Ask<IDVBTProgramControl>(m_pDigital, IID_IDVBTProgramControl, [&](IDVBTProgramControl* p) {
           return p->SetDVBTProgramA(FillDvbtProgramA(program));
         }).ok();
}

BOOL DvbtHalf::GetCurrentProgram(BaseProgramInfo* program) {
  if (!m_pDigital) return 0;
  BOOL result = 0;
  // Reads through version 2, or through version 1 if version 2 is not offered. It can only raise
  // `result` to 1, so a later failed pass does not undo an earlier success.
  auto readW = [&]() {
    Asked a = Ask<IDVBTProgramControl2>(m_pDigital, IID_IDVBTProgramControl2, [&](IDVBTProgramControl2* p) {
      DVBTProgramInfoW r{};
      // Any success code fills the program, S_FALSE included; the DVB-S half insists on S_OK.
      const HRESULT hr = p->GetDVBTProgramW(&r);
      if (hr >= 0) FromDvbtProgramW(*program, r);
      return hr;
    });
    if (!a.obtained)
      a = Ask<IDVBTProgramControl>(m_pDigital, IID_IDVBTProgramControl, [&](IDVBTProgramControl* p) {
        DVBTProgramInfo r{};
        const HRESULT hr = p->GetDVBTProgramA(&r);
        if (hr >= 0) FromDvbtProgramA(*program, r);
        return hr;
      });
    if (a.ok()) result = 1;
  };
  INT type = 0;
  // Cable has its own record type and a single interface version, so readW is not used for this
  // pass.
  if (CurrentInput(&type) && type == kInputDvbC) {
    if (Ask<IDVBCProgramControl>(m_pDigital, IID_IDVBCProgramControl, [&](IDVBCProgramControl* p) {
          DVBCProgramInfo r{};
          const HRESULT hr = p->GetDVBCProgram(&r);
          if (hr >= 0) FromDvbcProgram(*program, r);
          return hr;
        }).ok())
      result = 1;
    // Without the version 3 rule, the first pass is the whole answer for cable and terrestrial
    // alike.
    if (!m_rules.currentThroughVersion3) return result;
  } else {
    readW();
    if (!m_rules.currentThroughVersion3) return result;
  }
  // Second pass through the newest version: on DVB-T reception the record ends with its data.
  const Asked a = Ask<IDVBTProgramControl3>(m_pDigital, IID_IDVBTProgramControl3, [&](IDVBTProgramControl3* p) {
    DVBTProgramInfoWEx r{};
    const HRESULT hr = p->GetDVBTProgramWEx(&r);
    if (hr >= 0) FromDvbtProgramWEx(*program, r);
    return hr;
  });
  // If version 3 was offered but failed, `result` and the program keep what the first pass left.
  if (a.obtained) {
    if (a.ok()) result = 1;
  } else {
    // Version 3 is not offered, so the second pass goes through the older interfaces instead.
    readW();
  }
  return result;
}

// Same version order as SetProgram, but for the entry at `index`. The index is not checked here;
// the program is written only if the graph's call succeeds.
BOOL DvbtHalf::GetCurrentProgram(INT index, BaseProgramInfo* program) {
  if (!m_pDigital) return 0;
  INT type = 0;
  if (CurrentInput(&type) && type == kInputDvbC)
    return Ask<IDVBCProgramControl>(m_pDigital, IID_IDVBCProgramControl, [&](IDVBCProgramControl* p) {
             DVBCProgramInfo r{};
             const HRESULT hr = p->GetDVBCProgramInfo(index, &r);
             if (hr >= 0) FromDvbcProgram(*program, r);
             return hr;
           }).ok();
  Asked a = Ask<IDVBTProgramControl3>(m_pDigital, IID_IDVBTProgramControl3, [&](IDVBTProgramControl3* p) {
    DVBTProgramInfoWEx r{};
    const HRESULT hr = p->GetDVBTProgramInfoWEx(index, &r);
    if (hr >= 0) FromDvbtProgramWEx(*program, r);
    return hr;
  });
  if (a.obtained) return a.ok();
  a = Ask<IDVBTProgramControl2>(m_pDigital, IID_IDVBTProgramControl2, [&](IDVBTProgramControl2* p) {
    DVBTProgramInfoW r{};
    const HRESULT hr = p->GetDVBTProgramInfoW(index, &r);
    if (hr >= 0) FromDvbtProgramW(*program, r);
    return hr;
  });
  if (a.obtained) return a.ok();
  return Ask<IDVBTProgramControl>(m_pDigital, IID_IDVBTProgramControl, [&](IDVBTProgramControl* p) {
           DVBTProgramInfo r{};
           const HRESULT hr = p->GetDVBTProgramInfoA(index, &r);
           if (hr >= 0) FromDvbtProgramA(*program, r);
           return hr;
         }).ok();
}

// While the graph still parses, the count answers S_FALSE with 0: success.
BOOL DvbtHalf::GetDVBTProgramInfoCount(INT* count) {
  // Starts at 0 so that a success code without a count still gives the caller a defined number.
  LONG n = 0;
  INT type = 0;
  Asked a;
  if (CurrentInput(&type) && type == kInputDvbC) {
    a = Ask<IDVBCProgramControl>(m_pDigital, IID_IDVBCProgramControl,
                                 [&](IDVBCProgramControl* p) { return p->GetDVBCProgramInfoCount(&n); });
  } else {
    // Counting starts at version 2; version 3 is not asked, although reading an entry by index
    // prefers it.
    a = Ask<IDVBTProgramControl2>(m_pDigital, IID_IDVBTProgramControl2,
                                  [&](IDVBTProgramControl2* p) { return p->GetDVBTProgramInfoCountW(&n); });
    if (!a.obtained)
      a = Ask<IDVBTProgramControl>(m_pDigital, IID_IDVBTProgramControl,
                                   [&](IDVBTProgramControl* p) { return p->GetDVBTProgramInfoCountA(&n); });
  }
  if (a.ok()) *count = n;
  return a.ok();
}

BOOL DvbtHalf::IsParsingProgramOK(INT* done) {
  BOOL v = 0;
  const Asked a = Rule([&](IDTVControl* c) { return c->IsParsingProgramOK(&v); });
  // *done is the parsing state, the return value only says whether the question was answered.
  // Check the return value first, because *done is unchanged on failure.
  if (a.ok()) *done = v;
  return a.ok();
}
BOOL DvbtHalf::SetCountry(INT code) { return Rule([&](IDTVControl* c) { return c->SetCountry(code); }).ok(); }
BOOL DvbtHalf::GetSignalPresent(INT* present, INT* strength) {
  LONG p = 0, s = 0;
  const Asked a = Rule([&](IDTVControl* c) { return c->GetSignalPresent(&p, &s); });
  if (a.ok()) {
    *present = p;
    // Strength may be null for callers that only want presence; `present` may not.
    if (strength) *strength = s;
  }
  return a.ok();
}
BOOL DvbtHalf::GetDtvSignalQuality(INT* quality) {
  LONG q = 0;
  const Asked a = Rule([&](IDTVControl* c) { return c->GetSignalQuality(&q); });
  if (a.ok()) *quality = q;
  return a.ok();
}
BOOL DvbtHalf::SetNextAudio() { return Rule([&](IDTVControl* c) { return c->SetNextAudio(); }).ok(); }
BOOL DvbtHalf::GetAudioCurrentIndex(INT* index) {
  LONG v = 0;
  const Asked a = Rule([&](IDTVControl* c) { return c->GetAudioCurrentIndex(&v); });
  if (a.ok()) *index = v;
  return a.ok();
}
BOOL DvbtHalf::GetAudioPID(INT* pid) {
  LONG v = 0;
  const Asked a = Rule([&](IDTVControl* c) { return c->GetAudioPID(&v); });
  if (a.ok()) *pid = v;
  return a.ok();
}
// By the DVB-C rule: asking only the DVB-C interface left DVB-T reception without languages.
BOOL DvbtHalf::GetAudioPID(INT index, INT* pid, INT* type, WCHAR* language) {
  if (!m_pDigital) return 0;
  // Zero-filled, so the code reads as an empty text if the graph writes nothing into it.
  char code[10] = {};
  LONG p = 0, t = 0;
  const Asked a = Rule([&](IDTVControl* c) { return c->GetAudioPIDInfo(index, &p, &t, code); });
  if (!a.ok()) return 0;
  // PID and type are each optional. The language is converted from the 8-bit code into the
  // caller's wide buffer.
  if (pid) *pid = p;
  if (type) *type = t;
  LanguageCodeInto(code, language);
  return 1;
}
BOOL DvbtHalf::SetAudioPID(INT pid) {
  INT current = 0;
  // If the requested PID is already current, no call is made: `unchanged` is set and the result is
  // success. If the current PID can't be read, the request is sent anyway. The flag is not cleared
  // here on the other path.
  if (GetAudioPID(&current) && current == pid) {
    unchanged = true;
    return 1;
  }
  return Rule([&](IDTVControl* c) { return c->SetAudioPID(pid); }).ok();
}
BOOL DvbtHalf::GetDigitalAudioCount(INT* count) {
  LONG v = 0;
  const Asked a = Rule([&](IDTVControl* c) { return c->GetDigitalAudioCount(&v); });
  if (a.ok()) *count = v;
  return a.ok();
}

BOOL DvbtHalf::GetEpgCount(INT* count) {
  LONG n = 0;
  Asked a = Ask<IDVBEPG3>(m_pDigital, IID_IDVBEPG3, [&](IDVBEPG3* g) { return g->GetEPGServiceCountWEx(&n); });
  if (!a.obtained)
    a = Ask<IDVBEPG2>(m_pDigital, IID_IDVBEPG2, [&](IDVBEPG2* g) { return g->GetEPGServiceCountW(&n); });
  // Needs exactly S_OK, unlike the program count: an S_FALSE from the guide is reported as failure
  // and *count stays as it was.
  if (a.sok()) *count = n;
  return a.sok();
}

// Fills `entry` from the newest guide version offered. The service ID is held in a local because
// the two record types are gone once their lambdas return.
BOOL DvbtHalf::GetEpgEntry(INT index, CEpgEntry* entry, INT* serviceId) {
  LONG service = 0;
  Asked a = Ask<IDVBEPG3>(m_pDigital, IID_IDVBEPG3, [&](IDVBEPG3* g) {
    DVBEPGServiceWEx r{};
    const HRESULT hr = g->GetEPGServiceWEx(index, &r);
    if (hr == S_OK) {
      FillEntry(entry, r);
      service = r.ServiceID;
    }
    return hr;
  });
  // Version 2 is tried only when version 3 is absent, not when version 3 has no entry at this
  // index.
  if (!a.obtained)
    a = Ask<IDVBEPG2>(m_pDigital, IID_IDVBEPG2, [&](IDVBEPG2* g) {
      DVBEPGServiceW r{};
      const HRESULT hr = g->GetEPGServiceW(index, &r);
      if (hr == S_OK) {
        FillEntry(entry, r);
        service = r.ServiceID;
      }
      return hr;
    });
  if (!a.sok()) return 0;
  // The guide lists keep titles and descriptions precomposed; the notified events come as sent.
  entry->title = Precomposed(entry->title);
  entry->description = Precomposed(entry->description);
  if (serviceId) *serviceId = service;
  return 1;
}

// Callback for guide events; `context` is the object that StartEpgNotify passed as `this`. Other
// codes, other subcodes and a null context are dropped before the record is used.
template <class Record>
void DvbtHalf::OnGuideEvent(LONG code, LONG subCode, LONG, Record record, void* context) {
  if (code != kEPGScanRecord || subCode != 1 || !context) return;
  CEpgEntry entry;
  FillEntry(&entry, record);
  // The entry lives on this stack frame, so the pointer given to Deliver is valid only until this
  // function returns.
  static_cast<DvbtHalf*>(context)->m_ctx.Deliver(&entry);
}

// Registers with the newest guide version; no result.
BOOL DvbtHalf::StartEpgNotify(INT serviceId) {
  // The 1 after the callback starts the notification and StopEpgNotify passes 0 there. The graph
  // is given a raw `this`, so the notification has to be stopped before this object is destroyed.
  // The callback is instantiated for the record type of the interface used.
  const Asked a = Ask<IDVBEPG3>(m_pDigital, IID_IDVBEPG3, [&](IDVBEPG3* g) {
    return g->ScanEPGServiceWEx(&OnGuideEvent<DVBEPGServiceWEx>, 1, 2, serviceId, this);
  });
  if (!a.obtained)
    Ask<IDVBEPG2>(m_pDigital, IID_IDVBEPG2, [&](IDVBEPG2* g) {
      return g->ScanEPGServiceW(&OnGuideEvent<DVBEPGServiceW>, 1, 2, serviceId, this);
    });
  return 1;
}

BOOL DvbtHalf::StopEpgNotify() {
  // Chooses the interface in the same order as StartEpgNotify, so the stop goes to the version
  // that was registered. The null context is one OnGuideEvent ignores.
  const Asked a = Ask<IDVBEPG3>(m_pDigital, IID_IDVBEPG3, [&](IDVBEPG3* g) {
    return g->ScanEPGServiceWEx(&OnGuideEvent<DVBEPGServiceWEx>, 0, 2, 0, nullptr);
  });
  if (!a.obtained)
    Ask<IDVBEPG2>(m_pDigital, IID_IDVBEPG2, [&](IDVBEPG2* g) {
      return g->ScanEPGServiceW(&OnGuideEvent<DVBEPGServiceW>, 0, 2, 0, nullptr);
    });
  return 1;
}

// Returns 1 as soon as a guide interface exists, even if it had no present event. *rating is
// written only on S_OK, so the caller should set it to a known value beforehand.
BOOL DvbtHalf::GetCurDVBEPGRating(INT* rating) {
  Asked a = Ask<IDVBEPG3>(m_pDigital, IID_IDVBEPG3, [&](IDVBEPG3* g) {
    // The call fills both events; only the rating of the present one is used.
    DVBEPGServiceWEx present{}, following{};
    const HRESULT hr = g->GetPresentFollowingEPGWEx(&present, &following);
    if (hr == S_OK) *rating = present.Rating;
    return hr;
  });
  if (!a.obtained)
    a = Ask<IDVBEPG2>(m_pDigital, IID_IDVBEPG2, [&](IDVBEPG2* g) {
      DVBEPGServiceW present{}, following{};
      const HRESULT hr = g->GetPresentFollowingEPGW(&present, &following);
      if (hr == S_OK) *rating = present.Rating;
      return hr;
    });
  return a.obtained ? 1 : 0;
}

BOOL DvbtHalf::CancelParsingProgram() { return Rule([&](IDTVControl* c) { return c->StopProgramParsing(); }).ok(); }

BOOL DvbtHalf::GetAudioPIDInfoByIndex(INT index, INT* pid) {
  LONG v = 0;
  // Only the PID is wanted, so null is passed for the type and the language.
  const Asked a = Rule([&](IDTVControl* c) { return c->GetAudioPIDInfo(index, &v, nullptr, nullptr); });
  if (a.ok()) *pid = v;
  return a.ok();
}

BOOL DvbtHalf::SetNextAudioPID() { return Rule([&](IDTVControl* c) { return c->SetNextAudio(); }).ok(); }
BOOL DvbtHalf::GetAudioCount(INT* count) { return GetDigitalAudioCount(count); }

// The path goes to the dump in the system code page; one that does not fit its 260 bytes is
// refused rather than cut into the name of another file.
BOOL DvbtHalf::StartTsDump(const WCHAR* path, INT a, INT b) {
  if (!m_pDigital || !path) return 0;
  char narrow[260] = {};
  // The length -1 makes the conversion include the terminating null, which also has to fit. A path
  // of 259 single-byte characters needs exactly 260 bytes and passes; with 260 characters the
  // conversion returns 0 and no dump is started. Characters that take two bytes in the code page
  // reduce the limit.
  const int n = WideCharToMultiByte(CP_ACP, 0, path, -1, narrow, sizeof narrow, nullptr, nullptr);
  if (n <= 0) return 0;
  return Ask<ITSDump>(m_pDigital, IID_ITSDump, [&](ITSDump* d) { return d->StartTSDump(narrow, a, b); }).ok();
}
BOOL DvbtHalf::StopTsDump() {
  return Ask<ITSDump>(m_pDigital, IID_ITSDump, [&](ITSDump* d) { return d->StopTSDump(); }).ok();
}
BOOL DvbtHalf::SetTsDumpParams(INT a, INT b) {
  return Ask<ITSDump>(m_pDigital, IID_ITSDump, [&](ITSDump* d) { return d->SetTSDumpParams(a, b); }).ok();
}

// Like GetCurDVBEPGRating, the result only says that the interface exists; *rating may be
// unchanged although 1 is returned.
BOOL DvbtHalf::GetCurDVB1TMPEPGRating(INT subIndex, INT* rating) {
  return Ask<IDTVSubProgramEPG>(m_pDigital, IID_IDTVSubProgramEPG, [&](IDTVSubProgramEPG* e) {
           DVBEPGServiceWEx2 present{}, following{};
           const HRESULT hr = e->GetDvbCurrentEPGService(subIndex, &present, &following);
           if (hr == S_OK) *rating = present.Rating;
           return hr;
         }).obtained;
}

// One body for the three system calls, so logging and result handling stay the same. `value` is
// read before the call whatever the operation, so it must point to an initialized number.
BOOL DvbtHalf::SystemCall(const char16_t* name, INT* value, SystemOp op) {
  if (m_ctx.logger) KORVAN::LOG::LogDebug(m_ctx.logger, u"[ENTRY]%s", name);
  LONG v = *value;
  const Asked a = Ask<IDtvSystem>(m_pDigital, IID_IDtvSystem, [&](IDtvSystem* s) {
    switch (op) {
      case SystemOp::Support: return s->GetSupportDtvSystem(&v);
      case SystemOp::Get: return s->GetDtvSystem(&v);
      // Set leaves the switch and is handled by the return below it, which gives the lambda a
      // return on every path.
      case SystemOp::Set: break;
    }
    return s->SetDtvSystem(v);
  });
  // Without the interface there is no result line in the log, only the entry line.
  if (!a.obtained) return 0;
  if (a.ok()) *value = v;
  // Logs the value and then 1 or 0 for the outcome: a successful read of 1 gives "GetDtvSystem
  // 1(1)". After a failure the number shown is the one the caller passed in.
  if (m_ctx.logger) KORVAN::LOG::LogDebug(m_ctx.logger, u"%s %d(%d)", name, *value, a.ok() ? 1 : 0);
  return a.ok();
}

BOOL DvbtHalf::GetSupportDtvSystem(INT* systems) {
  return SystemCall(u"GetSupportDtvSystem", systems, SystemOp::Support);
}
BOOL DvbtHalf::GetDtvSystem(INT* system) { return SystemCall(u"GetDtvSystem", system, SystemOp::Get); }
// `system` is a by-value parameter, so whatever SystemCall stores through the address stays in
// this call.
BOOL DvbtHalf::SetDtvSystem(INT system) { return SystemCall(u"SetDtvSystem", &system, SystemOp::Set); }

}  // namespace KORVAN::DEVICE
