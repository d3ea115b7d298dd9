// CIPSinkStatsPage: the adapter's multicast addresses with their traffic, the adapter's line
// state, and the replay of a file of captured frames ("IPData.bin") into the adapter.
#pragma once

#include <string>

#include "interfaces/ipsink_interfaces.h"
#include "platform/proppage/cbasepropertypage.h"

class CIPSinkStatsPage final : public CBasePropertyPage {
 public:
  static constexpr int kDialogId = 101;
  static constexpr int kTitleStringId = 1;  // "Corvexa IP Sink"
  static constexpr int kDataFileEdit = 1000;
  static constexpr int kDataBrowse = 1001;
  static constexpr int kTestIPData = 1002;
  static constexpr int kDumpFileEdit = 1008;
  static constexpr int kDumpBrowse = 1009;
  static constexpr int kDumpCheck = 1010;
  static constexpr int kConnect = 1014;
  static constexpr int kDisconnect = 1015;
  static constexpr int kLogCheck = 1017;
  static constexpr int kFirstMacRow = 1031;   // rows 1-6: 1031-1036
  static constexpr int kFirstBytesRow = 1037;  // 1037, 1039 ... 1047; rates one above each
  static constexpr int kRows = 6;
  static constexpr UINT_PTR kRefreshTimer = 1;
  // A replayed record's frame: an Ethernet header, a 1500-byte datagram and the 13 trailer bytes.
  static constexpr DWORD kReplayFrameBytes = 14 + 1500 + 13;
  static constexpr DWORD kReplayBatchFrames = 20;

  static CUnknown* CreateInstance(IUnknown* pUnkOuter, HRESULT* phr);
  CIPSinkStatsPage(IUnknown* pUnkOuter, HRESULT* phr);
  ~CIPSinkStatsPage() override;

  HRESULT OnConnect(IUnknown* pUnknown) override;
  HRESULT OnDisconnect() override;
  HRESULT OnActivate() override;
  HRESULT OnDeactivate() override;
  INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

  void RefreshStatistics();
  // Returns the number of frames sent (for the page's tests; the page ignores it).
  DWORD ReplayDataFile(const std::string& path);

  static void RegisterResources(HINSTANCE module);

 private:
  void Browse(int edit, const char* fileName);

  IIPSinkEntryTable* m_pEntryTable = nullptr;
  IIPSinkMulticast* m_pMulticast = nullptr;
  UINT_PTR m_nTimer = 0;
};

// The texts of one statistics row for an entry, and for a row without one.
struct IPSinkRowTexts {
  std::string mac, bytes, rate;
};
IPSinkRowTexts StatisticsRow(const IPSinkEntry& entry);
IPSinkRowTexts EmptyStatisticsRow(INT count);
