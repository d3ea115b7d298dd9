#include "player/device/variants/dvbs_half.h"

#include "player/device/variants/dvbs_tune_records.h"

namespace KORVAN::DEVICE {

bool DvbsHalf::HasVersion2() {
  return Ask<IDVBSProgramControl2>(m_pDigital, IID_IDVBSProgramControl2, [](IDVBSProgramControl2*) { return S_OK; })
      .obtained;
}

bool DvbsHalf::Initialize(IBaseFilter** filters) {
  if (DigitalHalf::Initialize(filters) &&
      Ask<IDVBSProgramControl>(m_pDigital, IID_IDVBSProgramControl, [](IDVBSProgramControl*) { return S_OK; }).obtained)
    return true;
  ReleaseGraph();
  return false;
}

BOOL DvbsHalf::SetProgram(const BaseProgramInfo& program) {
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
  if (a.ok() && count) *count = n;
  return a.ok();
}

BOOL DvbsHalf::SetAudioPID(INT pid) {
  return Ask<IDVBSProgramControl>(m_pDigital, IID_IDVBSProgramControl, [&](IDVBSProgramControl* p) {
           return p->SetAudioPID(pid);
         }).ok();
}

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
  if (m_ctx.logger) KORVAN::LOG::LogDebug(m_ctx.logger, entry);
  return Ask<IDiseqcCmd>(m_pDigital, IID_IDiseqcCmd, std::forward<F>(call));
}

BOOL DvbsHalf::SetDiseqCToneBurst(INT* value) {
  return Diseqc(u"[ENTRY]SetDiseqCToneBurst", [&](IDiseqcCmd* d) {
           return value ? d->SetDiSEqCToneBurst(*value) : E_POINTER;
         }).ok();
}

BOOL DvbsHalf::SetDiSEqCRepeats(INT* value) {
  return Diseqc(u"[ENTRY]SetDiSEqCRepeats", [&](IDiseqcCmd* d) {
           return value ? d->SetDiSEqCRepeats(*value) : E_POINTER;
         }).ok();
}

BOOL DvbsHalf::SendDiSEqCCommand(DiseqcPacket* packet) {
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
           return packet ? d->ReceiveDiSEqCCommand(packet) : E_POINTER;
         }).ok();
}

BOOL DvbsHalf::IsSupportDiSEqC() {
  return Diseqc(u"[ENTRY]IsSupportDiSEqC", [](IDiseqcCmd*) { return S_OK; }).obtained;
}

}  // namespace KORVAN::DEVICE
