/*
 * Drives a satellite tuner by asking the digital graph object for one interface per call and
 * reporting the outcome as a BOOL. DvbsHalf sets and reads programs through the second
 * program-control version where HasVersion2 finds it, else through the first; blind scans and
 * DiSEqC packets travel over interfaces of their own. DvbtsHalf sits on top for a tuner that may
 * also receive terrestrial signals: SelectInput sets a flag, and program calls then go to the
 * satellite or the terrestrial code by that flag. The input therefore has to be selected before a
 * program is set or read.
 */
#include "player/device/variants/dvbs_half.h"

#include "player/device/variants/dvbs_tune_records.h"

namespace KORVAN::DEVICE {

// The lambda does nothing and answers S_OK, since the only thing that counts is whether the
// interface was obtained. The graph is asked again on each call; no result is cached here.
bool DvbsHalf::HasVersion2() {
  return Ask<IDVBSProgramControl2>(m_pDigital, IID_IDVBSProgramControl2, [](IDVBSProgramControl2*) { return S_OK; })
      .obtained;
}

bool DvbsHalf::Initialize(IBaseFilter** filters) {
  // The base class has to set up the graph first, because the second test asks that graph for the
  // satellite control.
  if (DigitalHalf::Initialize(filters) &&
      Ask<IDVBSProgramControl>(m_pDigital, IID_IDVBSProgramControl, [](IDVBSProgramControl*) { return S_OK; }).obtained)
    return true;
  // Reached when either test fails, so a graph that came up without the satellite control is
  // dropped too.
  ReleaseGraph();
  return false;
}

BOOL DvbsHalf::SetProgram(const BaseProgramInfo& program) {
  // Success here means exactly S_OK. The DVB-T half is looser and also takes S_FALSE as success
  // when it tunes.
  if (HasVersion2())
    return Ask<IDVBSProgramControl2>(m_pDigital, IID_IDVBSProgramControl2, [&](IDVBSProgramControl2* p) {
             return p->SetDVBSProgramW(FillDvbsProgramW(program));
           }).sok();
  return Ask<IDVBSProgramControl>(m_pDigital, IID_IDVBSProgramControl, [&](IDVBSProgramControl* p) {
           return p->SetDVBSProgramA(FillDvbsProgramA(program));
         }).sok();
}

BOOL DvbsHalf::GetCurrentProgram(BaseProgramInfo* program) {
  if (!program) return 0;
  if (HasVersion2())
    return Ask<IDVBSProgramControl2>(m_pDigital, IID_IDVBSProgramControl2, [&](IDVBSProgramControl2* p) {
             DVBSProgramInfoW r{};
             const HRESULT hr = p->GetDVBSProgramW(&r);
             // The caller's program is written only on S_OK. Any other answer leaves it untouched
             // and the method returns 0.
             if (hr == S_OK) FromDvbsProgramW(*program, r);
             return hr;
           }).sok();
  return Ask<IDVBSProgramControl>(m_pDigital, IID_IDVBSProgramControl, [&](IDVBSProgramControl* p) {
           DVBSProgramInfo r{};
           const HRESULT hr = p->GetDVBSProgramA(&r);
           if (hr == S_OK) FromDvbsProgramA(*program, r);
           return hr;
         }).sok();
}

// Reads the entry at `index` instead of the current program, with the same choice of version and
// the same write rule. The index is passed on unchecked.
BOOL DvbsHalf::GetCurrentProgram(INT index, BaseProgramInfo* program) {
  if (!program) return 0;
  if (HasVersion2())
    return Ask<IDVBSProgramControl2>(m_pDigital, IID_IDVBSProgramControl2, [&](IDVBSProgramControl2* p) {
             DVBSProgramInfoW r{};
             const HRESULT hr = p->GetDVBSProgramInfoW(index, &r);
             if (hr == S_OK) FromDvbsProgramW(*program, r);
             return hr;
           }).sok();
  return Ask<IDVBSProgramControl>(m_pDigital, IID_IDVBSProgramControl, [&](IDVBSProgramControl* p) {
           DVBSProgramInfo r{};
           const HRESULT hr = p->GetDVBSProgramInfoA(index, &r);
           if (hr == S_OK) FromDvbsProgramA(*program, r);
           return hr;
         }).sok();
}

BOOL DvbsHalf::GetDVBTProgramInfoCount(INT* count) {
  LONG n = 0;
  // Suppose the graph answers S_FALSE and n is still 0: the default rule stores 0 and returns
  // true, while countNeedsSok returns false and leaves *count as it was.
  if (HasVersion2()) {
    const Asked a = Ask<IDVBSProgramControl2>(m_pDigital, IID_IDVBSProgramControl2,
                                              [&](IDVBSProgramControl2* p) { return p->GetDVBSProgramInfoCountW(&n); });
    // Only a count the graph vouches for reaches the caller.
    const bool good = m_rules.countNeedsSok ? a.sok() : a.ok();
    if (good && count) *count = n;
    return good;
  }
  const Asked a = Ask<IDVBSProgramControl>(m_pDigital, IID_IDVBSProgramControl,
                                           [&](IDVBSProgramControl* p) { return p->GetDVBSProgramInfoCountA(&n); });
  // The first version ignores countNeedsSok and accepts S_FALSE. As on the other path, a null
  // count is allowed, and the result then only tells whether the call succeeded.
  if (a.ok() && count) *count = n;
  return a.ok();
}

// Replaces the DVB-T half's version, so the current PID is not compared first and the call is made
// even when the PID stays the same.
BOOL DvbsHalf::SetAudioPID(INT pid) {
  return Ask<IDVBSProgramControl>(m_pDigital, IID_IDVBSProgramControl, [&](IDVBSProgramControl* p) {
           return p->SetAudioPID(pid);
         }).ok();
}

// The three scans differ only in interface, start method and callback type, hence one body. Each
// asks for its own interface alone; an older scan version is not tried in its place, because its
// callback has another type.
#define CORVEXA_DVBS_SCAN(Method, Interface, Start, Callback)                                                     \
  BOOL DvbsHalf::Method(Callback callback, INT run, INT p1, INT p2, INT p3, INT p4, INT p5, INT p6, void* context) { \
    return Ask<Interface>(m_pDigital, IID_##Interface, [&](Interface* s) {                                        \
             return s->Start(callback, run, p1, p2, p3, p4, p5, p6, context);                                     \
           }).ok();                                                                                                \
  }
CORVEXA_DVBS_SCAN(SatelliteAutoScan, IDVBSBlindScanControl, StartBlindScan, BlindScanCallbackA)
CORVEXA_DVBS_SCAN(SatelliteAutoScanW, IDVBSBlindScanControl2, StartBlindScan2, BlindScanCallbackW)
CORVEXA_DVBS_SCAN(SatelliteAutoScanWEx, IDVBSBlindScanControl3, StartBlindScan3, BlindScanCallbackWEx)
#undef CORVEXA_DVBS_SCAN

template <class F>
Asked DvbsHalf::Diseqc(const char16_t* entry, F&& call) {
  // Logged before the interface is requested, so the entry line appears even when the graph offers
  // no DiSEqC.
  if (m_ctx.logger) KORVAN::LOG::LogDebug(m_ctx.logger, entry);
  return Ask<IDiseqcCmd>(m_pDigital, IID_IDiseqcCmd, std::forward<F>(call));
}

BOOL DvbsHalf::SetDiseqCToneBurst(INT* value) {
  return Diseqc(u"[ENTRY]SetDiseqCToneBurst", [&](IDiseqcCmd* d) {
           // A null value becomes E_POINTER inside the call, so it ends as an ordinary failure
           // instead of being dereferenced.
           return value ? d->SetDiSEqCToneBurst(*value) : E_POINTER;
         }).ok();
}

BOOL DvbsHalf::SetDiSEqCRepeats(INT* value) {
  return Diseqc(u"[ENTRY]SetDiSEqCRepeats", [&](IDiseqcCmd* d) {
           return value ? d->SetDiSEqCRepeats(*value) : E_POINTER;
         }).ok();
}

BOOL DvbsHalf::SendDiSEqCCommand(DiseqcPacket* packet) {
  // The result is kept in a variable because it is needed twice: for the debugger trace and for
  // the return value.
  const Asked a = Diseqc(u"[ENTRY]SendDiSEqCCommand", [&](IDiseqcCmd* d) {
    return packet ? d->SendDiSEqCCommand(*packet) : E_POINTER;
  });
  // Without a graph object nothing was tried, so nothing is traced.
  if (m_rules.traceDiseqc && m_pDigital)
    DebugTrace(a.ok() ? u"[CDVBSTV::SendDiSEqCCommand] s_ok\n" : u"[CDVBSTV::SendDiseqCCommand] e_fail\n");
  return a.ok();
}

BOOL DvbsHalf::ReceiveDiSEqCCommand(DiseqcPacket* packet) {
  return Diseqc(u"[ENTRY]ReceiveDiSEqCCommand", [&](IDiseqcCmd* d) {
           // The pointer itself is handed over, unlike in the send above, so that the reply can be
           // written into the caller's packet.
           return packet ? d->ReceiveDiSEqCCommand(packet) : E_POINTER;
         }).ok();
}

BOOL DvbsHalf::IsSupportDiSEqC() {
  // Tells only that the graph offers the interface; no packet goes to the dish.
  return Diseqc(u"[ENTRY]IsSupportDiSEqC", [](IDiseqcCmd*) { return S_OK; }).obtained;
}

// ---- DVB-T and DVB-S on one tuner ----

void DvbtsHalf::SelectInput(INT type) { m_bSatellite = type == 6 && TakesDvbS(); }

// Answering 6 also steers the shared calls: DvbtHalf::Rule asks this method which program control
// to use. The terrestrial branch names DvbtHalf explicitly, since DvbsHalf's version would answer
// 6 regardless of the flag.
bool DvbtsHalf::CurrentInput(INT* type) {
  if (!m_bSatellite) return DvbtHalf::CurrentInput(type);
  *type = 6;
  return true;
}

BOOL DvbtsHalf::SetProgram(const BaseProgramInfo& program) {
  // The qualified names bypass virtual dispatch. An unqualified call would come straight back to
  // this override.
  return m_bSatellite ? DvbsHalf::SetProgram(program) : DvbtHalf::SetProgram(program);
}

BOOL DvbtsHalf::GetCurrentProgram(BaseProgramInfo* program) {
  return m_bSatellite ? DvbsHalf::GetCurrentProgram(program) : DvbtHalf::GetCurrentProgram(program);
}

BOOL DvbtsHalf::GetCurrentProgram(INT index, BaseProgramInfo* program) {
  return m_bSatellite ? DvbsHalf::GetCurrentProgram(index, program) : DvbtHalf::GetCurrentProgram(index, program);
}

BOOL DvbtsHalf::GetDVBTProgramInfoCount(INT* count) {
  return m_bSatellite ? DvbsHalf::GetDVBTProgramInfoCount(count) : DvbtHalf::GetDVBTProgramInfoCount(count);
}

// The choice also decides about repeats: the DVB-T side skips the call when the PID is already
// current, the DVB-S side does not.
BOOL DvbtsHalf::SetAudioPID(INT pid) { return m_bSatellite ? DvbsHalf::SetAudioPID(pid) : DvbtHalf::SetAudioPID(pid); }

// The satellite operations: 0 on a card without DVB-S, as the DVB-T half answers them.
#define CORVEXA_DVBTS_SCAN(Method, Callback)                                                                      \
  BOOL DvbtsHalf::Method(Callback callback, INT run, INT p1, INT p2, INT p3, INT p4, INT p5, INT p6, void* context) { \
    return TakesDvbS() ? DvbsHalf::Method(callback, run, p1, p2, p3, p4, p5, p6, context) : 0;                      \
  }
// Scans and the DiSEqC calls below test the card's capability, not the selected input. The dish
// can thus be switched or moved while m_bSatellite is still false.
CORVEXA_DVBTS_SCAN(SatelliteAutoScan, BlindScanCallbackA)
CORVEXA_DVBTS_SCAN(SatelliteAutoScanW, BlindScanCallbackW)
CORVEXA_DVBTS_SCAN(SatelliteAutoScanWEx, BlindScanCallbackWEx)
#undef CORVEXA_DVBTS_SCAN

BOOL DvbtsHalf::SetDiseqCToneBurst(INT* value) { return TakesDvbS() ? DvbsHalf::SetDiseqCToneBurst(value) : 0; }
BOOL DvbtsHalf::SetDiSEqCRepeats(INT* value) { return TakesDvbS() ? DvbsHalf::SetDiSEqCRepeats(value) : 0; }
BOOL DvbtsHalf::SendDiSEqCCommand(DiseqcPacket* packet) { return TakesDvbS() ? DvbsHalf::SendDiSEqCCommand(packet) : 0; }
BOOL DvbtsHalf::ReceiveDiSEqCCommand(DiseqcPacket* packet) {
  return TakesDvbS() ? DvbsHalf::ReceiveDiSEqCCommand(packet) : 0;
}
BOOL DvbtsHalf::IsSupportDiSEqC() { return TakesDvbS() ? DvbsHalf::IsSupportDiSEqC() : 0; }

}  // namespace KORVAN::DEVICE
