// CIPFilterPage: adds, removes and lists entries of the filter's entry table.
#pragma once

#include <string>
#include <vector>

#include "interfaces/ipsink_interfaces.h"
#include "platform/proppage/cbasepropertypage.h"

class CIPFilterPage final : public CBasePropertyPage {
 public:
  static constexpr int kDialogId = 102;
  static constexpr int kTitleStringId = 2;  // "IP Filter"
  static constexpr int kAdd = 1011;
  static constexpr int kEdit = 1012;
  static constexpr int kDeleteAll = 1014;
  static constexpr int kUseCheck = 1018;
  static constexpr int kPidEdit = 1019;
  static constexpr int kDecimal = 1020;
  static constexpr int kHexadecimal = 1021;
  static constexpr int kMacEdit = 1023;
  static constexpr int kList = 1024;
  static constexpr int kGetAll = 1029;
  static constexpr int kClearList = 1030;

  static CUnknown* CreateInstance(IUnknown* pUnkOuter, HRESULT* phr);
  CIPFilterPage(IUnknown* pUnkOuter, HRESULT* phr);
  ~CIPFilterPage() override;

  HRESULT OnConnect(IUnknown* pUnknown) override;
  HRESULT OnDisconnect() override;
  HRESULT OnActivate() override;
  INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

  void AddEntryFromDialog();
  void ListEntries();

  static void RegisterResources(HINSTANCE module);

 private:
  IIPSinkEntryTable* m_pEntryTable = nullptr;
};

// The listing lines of a table ("Count=%d", then six lines per entry).
std::vector<std::string> EntryListing(const std::vector<IPSinkEntry>& entries);
// Digits of `base`; a bad character or digit shows its message box (owned by `owner`).
DWORD ParseNumberText(HWND owner, const std::string& text, DWORD base);
