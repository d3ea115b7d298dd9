// CDTVGuide: the digital graph object's programme guide and rating tables as one COM
// sub-object (IDVBEPG to IDVBEPG4, IATSCEPG to IATSCEPG4, IDTVSubProgramEPG/2, IRrtInfo), over
// the host's PSI parser filter and program lists (IDtvGuideHost).
//
// Locks: the guide lock (recursive, as the host's callbacks may call back in) guards the
// record lists and is held for a whole scan; the rating tables' own lock comes after it.
// One scan runs at a time in the process: the scan flag is process-wide.
#pragma once

#include <atomic>
#include <mutex>

#include "graph/psi/guide/atsc_guide.h"
#include "graph/psi/guide/dvb_guide.h"
#include "graph/psi/guide/guide_host.h"
#include "graph/psi/guide/rrt_tables.h"
#include "interfaces/guide_interfaces.h"
#include "platform/com/comptr.h"
#include "platform/com/object.h"

class CDTVGuide : public ComObject<IDVBEPG4, IATSCEPG4, IDTVSubProgramEPG2, IRrtInfo> {
 public:
  explicit CDTVGuide(IDtvGuideHost& host, IUnknown* outer = nullptr);
  ~CDTVGuide() override;

  // The IDVBEPG family only for DVB front ends, the IATSCEPG family only for ATSC.
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IDVBEPG .. IDVBEPG4
  HRESULT ScanEPGService(EPGScanCallback<DVBEPGService> callback, BOOL start, LONG scope, LONG serviceId,
                         void* context) override;
  HRESULT GetEPGServiceCount(LONG* count) override;
  HRESULT GetEPGService(LONG index, DVBEPGService* record) override;
  HRESULT GetPresentFollowingEPG(DVBEPGService* present, DVBEPGService* following) override;
  HRESULT ScanEPGServiceW(EPGScanCallback<DVBEPGServiceW> callback, BOOL start, LONG scope, LONG serviceId,
                          void* context) override;
  HRESULT GetEPGServiceCountW(LONG* count) override;
  HRESULT GetEPGServiceW(LONG index, DVBEPGServiceW* record) override;
  HRESULT GetPresentFollowingEPGW(DVBEPGServiceW* present, DVBEPGServiceW* following) override;
  HRESULT ScanEPGServiceWEx(EPGScanCallback<DVBEPGServiceWEx> callback, BOOL start, LONG scope, LONG serviceId,
                            void* context) override;
  HRESULT GetEPGServiceCountWEx(LONG* count) override;
  HRESULT GetEPGServiceWEx(LONG index, DVBEPGServiceWEx* record) override;
  HRESULT GetPresentFollowingEPGWEx(DVBEPGServiceWEx* present, DVBEPGServiceWEx* following) override;
  HRESULT ScanEPGServiceWEx2(EPGScanCallback<DVBEPGServiceWEx2> callback, BOOL start, LONG scope, LONG serviceId,
                             void* context) override;
  HRESULT GetEPGServiceCountWEx2(LONG* count) override;
  HRESULT GetEPGServiceWEx2(LONG index, DVBEPGServiceWEx2* record) override;
  HRESULT GetPresentFollowingEPGWEx2(DVBEPGServiceWEx2* present, DVBEPGServiceWEx2* following) override;

  // IATSCEPG .. IATSCEPG4 (slots 4, 8 and 16 are the shared counts above)
  HRESULT ScanAtscEPGService(EPGScanCallback<ATSCEPGService> callback, BOOL start, LONG programNumber,
                             void* context) override;
  HRESULT GetAtscEPGService(LONG index, ATSCEPGService* record) override;
  HRESULT GetCurrentEPGService(ATSCEPGService* now, ATSCEPGService* next) override;
  HRESULT ScanAtscEPGServiceW(EPGScanCallback<ATSCEPGServiceW> callback, BOOL start, LONG programNumber,
                              void* context) override;
  HRESULT GetAtscEPGServiceW(LONG index, ATSCEPGServiceW* record) override;
  HRESULT GetCurrentEPGServiceW(ATSCEPGServiceW* now, ATSCEPGServiceW* next) override;
  HRESULT ScanAtscEPGServiceWEx(EPGScanCallback<ATSCEPGServiceWEx> callback, BOOL start, LONG programNumber,
                                void* context) override;
  HRESULT GetAtscEPGServiceCountWEx(LONG* count) override;
  HRESULT GetAtscEPGServiceWEx(LONG index, ATSCEPGServiceWEx* record) override;
  HRESULT GetCurrentEPGServiceWEx(ATSCEPGServiceWEx* now, ATSCEPGServiceWEx* next) override;
  HRESULT ScanAtscEPGServiceWEx2(EPGScanCallback<ATSCEPGServiceWEx2> callback, BOOL start, LONG programNumber,
                                 void* context) override;
  HRESULT GetAtscEPGServiceWEx2(LONG index, ATSCEPGServiceWEx2* record) override;
  HRESULT GetCurrentEPGServiceWEx2(ATSCEPGServiceWEx2* now, ATSCEPGServiceWEx2* next) override;
  // The object's own operations behind slot 14 and the WEx2 current-event operations.
  HRESULT GetAtscCurrentEPGServiceWEx(ATSCEPGServiceWEx* now, ATSCEPGServiceWEx* next);
  HRESULT GetAtscEPGServiceCountWEx2(LONG* count);

  // IDTVSubProgramEPG / 2
  HRESULT GetDvbCurrentEPGService(LONG index, DVBEPGServiceWEx2* present, DVBEPGServiceWEx2* following) override;
  HRESULT GetAtscCurrentEPGService(LONG index, ATSCEPGServiceWEx* now, ATSCEPGServiceWEx* next) override;
  HRESULT GetAtscCurrentEPGService2(LONG index, ATSCEPGServiceWEx2* now, ATSCEPGServiceWEx2* next) override;

  // IRrtInfo
  HRESULT GetRRTCount(LONG* count) override { return rrt_.GetRRTCount(count); }
  HRESULT GetRRT(LONG index, RRTTable* table) override { return rrt_.GetRRT(index, table); }
  HRESULT GetRRTByRegion(BYTE region, RRTTable* table) override { return rrt_.GetRRTByRegion(region, table); }

  // The rating tables: notify window, load at preview, the timer's tick. The file's path is
  // the host's (IDtvGuideHost::RRTStoragePath).
  CRRTTables& RatingTables() { return rrt_; }
  HRESULT SetNotifyRRTChange(HWND window, UINT message) {
    rrt_.SetNotifyRRTChange(window, message);
    return S_OK;
  }
  BOOL LoadRRT() { return rrt_.LoadRRT(); }
  void OnRRTTimer() { rrt_.GetLiveRRT(); }

  // The caption services of the event of `programNumber` running at `now` (on the records'
  // time scale), from the WEx2 list, else the WEx list: the first such record whose summary
  // is attached. E_FAIL when none. Taken under the guide lock, as scans refill the lists.
  HRESULT FindCaptionSummary(LONG programNumber, LONG now, ATSCCaptionSummary* summary);

  // Empties every guide list (the host's clearing of its program data).
  void ClearGuideLists();

  // True while a guide scan runs anywhere in the process.
  static bool ScanRunning();

 private:
  ComPtr<IPSIParserFilter> Filter(bool* present = nullptr);
  template <typename Record, typename List, typename Parse>
  HRESULT ScanDVB(EPGScanCallback<Record> callback, BOOL start, LONG scope, LONG serviceId, void* context, List& list,
                  Parse parse);
  template <typename List, typename ParseDVB>
  HRESULT CountDVBOrATSC(LONG* count, List& list, int atscVersion, ParseDVB parse);
  HRESULT CountATSC(LONG* count, int version, bool rebuildPrograms);
  void ParseATSCVersion(IPSIParserFilter* filter, int version, LONG programNumber);
  size_t ATSCListSize(int version);
  template <typename Record, typename List, typename Parse>
  HRESULT ScanATSC(EPGScanCallback<Record> callback, BOOL start, LONG programNumber, void* context, List& list,
                   int version, Parse parse);
  template <typename Record, typename Append>
  HRESULT PresentFollowing(Record* present, Record* following, Append append);
  template <typename Record, typename List>
  HRESULT CurrentATSC(Record* now, Record* next, List& list, LONG programNumber, HRESULT (CDTVGuide::*rebuild)(LONG*));

  IDtvGuideHost& host_;
  CPSIParse parser_;
  std::recursive_mutex guideLock_;
  DVBGuideListA dvbA_;
  DVBGuideListW dvbW_;
  DVBGuideListWEx dvbWEx_;
  DVBEPGServiceWEx2List dvbWEx2_;
  ATSCGuideListA atscA_;
  ATSCGuideListW atscW_;
  ATSCGuideListWEx atscWEx_;
  ATSCGuideListWEx2 atscWEx2_;
  CRRTTables rrt_;
};
