// CDtvPrograms: the program parts a digital graph object owns (program lists, demultiplexer
// mapping, conditional access) and the program-control getters the host reads them through.
// Slots shared by the three families and the per-version current, count and index getters.
#pragma once

#include <mutex>
#include <string>

#include "graph/psi/conditional_access.h"
#include "graph/psi/program_host.h"
#include "graph/psi/program_lists.h"
#include "graph/psi/program_mapping.h"

class CDtvPrograms {
 public:
  explicit CDtvPrograms(IDtvProgramHost& host) : lists(host), mapping(host), ca(host, mapping), host_(host) {}

  CDtvProgramLists lists;
  CDtvProgramMapping mapping;
  CDtvConditionalAccess ca;

  // Shared slots.
  HRESULT CancelParsingProgram();
  HRESULT IsParsingProgramOK(BOOL* ok);
  HRESULT SetCountry(LONG code);
  LONG Country() const { return country_; }
  // IATSCProgramControl3 slot 22: where the rating-region tables are kept. A path of 260 units
  // or more would be cut into another path: it is refused and the old one kept.
  HRESULT SetRRTStoragePath(const WCHAR* path);
  std::u16string RRTStoragePath() const;
  // IDTVModulationControl.
  HRESULT SetModulationMode(LONG mode);
  HRESULT GetModulationMode(LONG* mode);
  // IATSCProgramSetting slots 3 and 4.
  HRESULT SetCableMode(LONG mode);
  HRESULT SetCablePlan(LONG plan);
  LONG CableMode() const { return cableMode_; }
  LONG CablePlan() const { return cablePlan_; }

  // DVB-T: A (15-17), W (19-21), WEx (23-25).
  HRESULT GetDVBTProgramInfo(DVBTProgramInfo* info);
  HRESULT GetDVBTProgramInfoCount(LONG* count);
  HRESULT GetDVBTProgramInfoByIndex(LONG index, DVBTProgramInfo* info);
  HRESULT GetDVBTProgramInfoW(DVBTProgramInfoW* info);
  HRESULT GetDVBTProgramInfoCountW(LONG* count);
  HRESULT GetDVBTProgramInfoByIndexW(LONG index, DVBTProgramInfoW* info);
  HRESULT GetDVBTProgramWEx(DVBTProgramInfoWEx* info);
  HRESULT GetDVBTProgramInfoCountWEx(LONG* count);
  HRESULT GetDVBTProgramInfoByIndexWEx(LONG index, DVBTProgramInfoWEx* info);

  // DVB-S: A, W, WEx.
  HRESULT GetDVBSProgramInfo(DVBSProgramInfo* info);
  HRESULT GetDVBSProgramInfoCount(LONG* count);
  HRESULT GetDVBSProgramInfoByIndex(LONG index, DVBSProgramInfo* info);
  HRESULT GetDVBSProgramInfoW(DVBSProgramInfoW* info);
  HRESULT GetDVBSProgramInfoCountW(LONG* count);
  HRESULT GetDVBSProgramInfoByIndexW(LONG index, DVBSProgramInfoW* info);
  HRESULT GetDVBSProgramWEx(DVBSProgramInfoWEx* info);
  HRESULT GetDVBSProgramInfoCountWEx(LONG* count);
  HRESULT GetDVBSProgramInfoByIndexWEx(LONG index, DVBSProgramInfoWEx* info);

  // ATSC: A, W, WEx (25-27), WEx2 (29-31).
  HRESULT GetATSCProgramInfo(ATSCProgramInfo* info);
  HRESULT GetATSCProgramInfoCount(LONG* count);
  HRESULT GetATSCProgramInfoByIndex(LONG index, ATSCProgramInfo* info);
  HRESULT GetATSCProgramInfoW(ATSCProgramInfoW* info);
  HRESULT GetATSCProgramInfoCountW(LONG* count);
  HRESULT GetATSCProgramInfoByIndexW(LONG index, ATSCProgramInfoW* info);
  HRESULT GetATSCProgramInfoWEx(ATSCProgramInfoWEx* info);
  HRESULT GetATSCProgramInfoCountWEx(LONG* count);
  HRESULT GetATSCProgramInfoByIndexWEx(LONG index, ATSCProgramInfoWEx* info);
  HRESULT GetATSCProgramInfoWEx2(ATSCProgramInfoWEx2* info);
  HRESULT GetATSCProgramInfoCountWEx2(LONG* count);
  HRESULT GetATSCProgramInfoByIndexWEx2(LONG index, ATSCProgramInfoWEx2* info);

 private:
  // Rebuilds the lists when `listEmpty`, the network type is in [low, high] and no parse
  // timer runs (the parse condition of each getter).
  void ParseWhen(bool listEmpty, LONG low, LONG high);
  template <typename Get>
  HRESULT Count(LONG* count, Get size);
  DVBTProgramInfoWEx CurrentDVBT(bool wide);
  DVBSProgramInfoWEx CurrentDVBS();
  ATSCProgramInfoWEx2 CurrentATSC(bool ratings, bool parseAlways);
  ATSCProgramInfoWEx ToWEx(const ATSCProgramInfoWEx2& from);

  IDtvProgramHost& host_;
  std::atomic<LONG> country_{0}, cableMode_{0}, cablePlan_{0};
  mutable std::mutex pathLock_;
  std::u16string rrtPath_;
};
