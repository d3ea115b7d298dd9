/*
 * Presents DVB-C programs to callers while tuning and listing them as DVB-T records. Setting a
 * cable program keeps its symbol rate and modulation in two atomics, then hands the rest to the
 * owner's terrestrial control; reading one fetches a terrestrial record and puts the two kept
 * values back. The system calls translate between single system bits and the owner's network type
 * plus its DMB-TH choice.
 */
#include "graph/digital/dtv_cable_face.h"

#include <cstring>

#include "graph/digital/cdtvbdagraph.h"

namespace {

// Cable's 8 MHz channel raster; the DVB-T record keeps it as its bandwidth.
constexpr LONG kCableBandwidthMHz = 8;

// Symbol rate and modulation have no place in the result, so the caller must keep them itself.
// Value-initialising the record leaves fields without a cable counterpart at zero.
DVBTProgramInfoWEx ToTerrestrial(const DVBCProgramInfo& c) {
  DVBTProgramInfoWEx t{};
  t.Frequency = c.Frequency;
  t.BandWidth = kCableBandwidthMHz;
  t.ONID = c.ONID;
  t.TSID = c.TSID;
  t.SID = c.SID;
  t.LogicalChannel = c.LogicalChannel;
  t.VideoPID = c.VideoPID;
  t.AudioPID = c.AudioPID;
  t.PMTPID = c.PMTPID;
  t.PCRPID = c.PCRPID;
  t.ServiceType = c.ServiceType;
  t.IsScramble = c.IsScramble;
  t.VideoType = c.VideoType;
  t.AudioType = c.AudioType;
  t.CASystemID = c.CASystemID;
  // The byte count is the destination array's, so the source array must be at least as large.
  std::memcpy(t.NetworkName, c.NetworkName, sizeof t.NetworkName);
  std::memcpy(t.ProviderName, c.ProviderName, sizeof t.ProviderName);
  std::memcpy(t.ServiceName, c.ServiceName, sizeof t.ServiceName);
  return t;
}

DVBCProgramInfo ToCable(const DVBTProgramInfoWEx& t, LONG symbolRate, LONG modulation) {
  DVBCProgramInfo c{};
  c.Frequency = t.Frequency;
  c.SymbolRate = symbolRate;
  c.Modulation = modulation;
  c.ONID = t.ONID;
  c.TSID = t.TSID;
  c.SID = t.SID;
  c.LogicalChannel = t.LogicalChannel;
  c.VideoPID = t.VideoPID;
  c.AudioPID = t.AudioPID;
  c.PMTPID = t.PMTPID;
  c.PCRPID = t.PCRPID;
  c.ServiceType = t.ServiceType;
  c.IsScramble = t.IsScramble;
  c.VideoType = t.VideoType;
  c.AudioType = t.AudioType;
  c.CASystemID = t.CASystemID;
  std::memcpy(c.NetworkName, t.NetworkName, sizeof c.NetworkName);
  std::memcpy(c.ProviderName, t.ProviderName, sizeof c.ProviderName);
  std::memcpy(c.ServiceName, t.ServiceName, sizeof c.ServiceName);
  return c;
}

}  // namespace

HRESULT CDtvCableFace::SetDVBCProgram(DVBCProgramInfo record) {
  symbolRate_.store(record.SymbolRate);
  modulation_.store(record.Modulation);
  return owner_.CableTerrestrial()->SetDVBTProgram(ToTerrestrial(record));
}

HRESULT CDtvCableFace::GetDVBCProgram(DVBCProgramInfo* record) {
  if (!record) return E_POINTER;
  DVBTProgramInfoWEx t{};
  const HRESULT hr = owner_.CableTerrestrial()->GetDVBTProgramWEx(&t);
  // Converting from a local leaves the caller's record untouched on failure. Until a cable program
  // is set, symbol rate and modulation read back as -1.
  if (hr >= 0) *record = ToCable(t, SymbolRate(), Modulation());
  return hr;
}

HRESULT CDtvCableFace::GetDVBCProgramInfoCount(LONG* count) {
  // The count form that parses for cable too.
  return owner_.CableTerrestrial()->GetDVBTProgramInfoCountW(count);
}

HRESULT CDtvCableFace::GetDVBCProgramInfo(LONG index, DVBCProgramInfo* record) {
  if (!record) return E_POINTER;
  DVBTProgramInfoWEx t{};
  // Only S_OK fills the record; another success code, such as S_FALSE, is passed on with the
  // record unchanged.
  const HRESULT hr = owner_.CableTerrestrial()->GetDVBTProgramInfoWEx(index, &t);
  // Every service of the multiplex rides on the carrier tuned.
  if (hr == S_OK) *record = ToCable(t, SymbolRate(), Modulation());
  return hr;
}

HRESULT CDtvCableFace::GetSupportDtvSystem(LONG* systems) {
  if (!systems) return E_POINTER;
  *systems = owner_.CableSupportedSystems();
  return S_OK;
}

HRESULT CDtvCableFace::GetDtvSystem(LONG* system) {
  if (!system) return E_POINTER;
  // The DMB-TH choice counts only off cable, so a choice still set while cable is selected doesn't
  // alter the answer.
  if (owner_.CableNetworkType() == kNetworkDVBC) *system = kDtvSystemDvbC;
  else *system = owner_.CableDmbThSelected() ? kDtvSystemDmbTh : kDtvSystemDvbT;
  return S_OK;
}

HRESULT CDtvCableFace::SetDtvSystem(LONG system) {
  // Comparing whole values admits exactly one system. The mask test below would let a combination
  // such as DVB-T | DVB-C through if either bit were supported.
  if (system != kDtvSystemDvbT && system != kDtvSystemDvbC && system != kDtvSystemDmbTh) return E_INVALIDARG;
  const LONG supported = owner_.CableSupportedSystems();
  if (!(supported & system)) return E_INVALIDARG;
  HRESULT hr = owner_.CableSwitchNetwork(system == kDtvSystemDvbC ? kNetworkDVBC : kNetworkDVBT);
  if (FAILED(hr) || !(supported & kDtvSystemDmbTh)) return hr;
  // With DVB-T and DMB-TH supported, a DMB-TH request first selects the DVB-T network, then passes
  // true here; a DVB-T request passes false and so clears an earlier choice.
  return owner_.CableSelectDmbTh(system == kDtvSystemDmbTh);
}
