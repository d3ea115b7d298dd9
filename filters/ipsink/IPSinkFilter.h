// CIPSinkFilter: one input pin whose samples each hold one Ethernet frame; every frame goes to
// the virtual Ethernet adapter "\\.\ZelkEth", and frames to MAC addresses of the entry table
// are counted.
#pragma once

#include <list>
#include <memory>

#include "filters/ipsink/FrameQueue.h"
#include "filters/ipsink/IPSinkDevice.h"
#include "interfaces/ipsink_interfaces.h"
#include "platform/dshow/base/cbasefilter.h"
#include "platform/dshow/base/cbaseinputpin.h"
#include "platform/dshow/core/stock_interfaces.h"

class CIPSinkFilter;

class CIPSinkInputPin final : public CBaseInputPin {
 public:
  // Frames of this length or less carry no payload worth sending.
  static constexpr LONG kMinFrameBytes = 18;

  CIPSinkInputPin(CIPSinkFilter* pFilter, CCritSec* pLock, CCritSec* pReceiveLock, HRESULT* phr);

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT Receive(IMediaSample* pSample) override;
  HRESULT EndOfStream() override;
  HRESULT ReceiveCanBlock() override { return S_FALSE; }

  // False when the frame is too short to send.
  bool CountFrame(const BYTE* data, LONG length, INT parameter);
  bool SendFrame(const BYTE* data, LONG length);

  // Entry table; callers hold the receive lock.
  bool AddEntry(const IPSinkEntry& entry);
  bool UpdateEntry(INT index, const IPSinkEntry& entry);
  bool RemoveEntry(INT index);
  bool GetEntry(INT index, IPSinkEntry* entry) const;
  INT GetEntryCount() const { return static_cast<INT>(m_entries.size()); }
  void ReplaceWithMulticast(const BYTE* addresses, INT count);
  void AddMulticastEntry(const BYTE* mac);
  void ShiftCounterSamples();

  INT m_nFilterMode = 0;
  INT m_nParameter = 1;
  CIPSinkDevice m_device;

 private:
  CIPSinkFilter* m_pIPSinkFilter;
  CCritSec* m_pReceiveLock;
  std::list<IPSinkEntry> m_entries;  // an entry's index is its position
  CFrameQueue m_queue;
};

class CIPSinkFilter final : public CCritSec,
                            public CBaseFilter,
                            public ISpecifyPropertyPages,
                            public IIPSinkEntryTable,
                            public IIPSinkMulticast {
 public:
  static CUnknown* CreateInstance(IUnknown* pUnkOuter, HRESULT* phr);

  CIPSinkFilter(IUnknown* pUnkOuter, HRESULT* phr);
  ~CIPSinkFilter() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT GetPages(CAUUID* pPages) override;

  INT AddEntry(IPSinkEntry entry) override;
  INT UpdateEntry(INT index, IPSinkEntry entry) override;
  INT RemoveEntry(INT index) override;
  INT RemoveAllEntries() override;
  INT GetEntry(INT index, IPSinkEntry* entry) override;
  INT GetEntryCount() override;
  INT SetAdapterOption(DWORD value) override;
  INT SetFilterMode(INT mode) override;
  INT GetFilterMode() override;

  INT SyncMulticastList(INT* count, IPSinkEntry* entries) override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override;
  const AMOVIESETUP_FILTER* GetSetupData() override { return nullptr; }
  HRESULT Run(REFERENCE_TIME tStart) override;
  HRESULT Stop() override;

  // End of stream on the pin: EC_COMPLETE once running.
  void EndOfStreamReached();

 private:
  void SendCompleteIfDue();

  CCritSec m_ReceiveLock;
  bool m_bEndOfStream = false;
  bool m_bCompleteSent = false;
  std::unique_ptr<CIPSinkInputPin> m_pInputPin;
};

// "Parameter" of section "FILTERING" in an INI text; `fallback` when absent.
INT ReadFilteringParameter(const std::string& iniText, INT fallback);
