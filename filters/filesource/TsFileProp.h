// CTsFileProp: the source's property page: the file name and "Repeat". "Repeat" acts at once;
// Apply opens the typed name (at most 255 bytes of UTF-8: a longer name is refused as a name
// that cannot be opened is, and the edit shows the playing name again).
#pragma once

#include <string>

#include "interfaces/ts_file_interfaces.h"
#include "platform/proppage/cbasepropertypage.h"

class CTsFileProp final : public CBasePropertyPage {
 public:
  static constexpr int kDialogId = 106;
  static constexpr int kTitleStringId = 1;  // "File Information"
  static constexpr int kFileNameEdit = 1000;
  static constexpr int kRepeatCheck = 1001;
  // Texts of the page are ANSI buffers of this size.
  static constexpr size_t kTextBytes = 256;

  static CUnknown* CreateInstance(IUnknown* pUnkOuter, HRESULT* phr);
  CTsFileProp(IUnknown* pUnkOuter, HRESULT* phr);
  ~CTsFileProp() override;

  HRESULT OnConnect(IUnknown* pUnknown) override;
  HRESULT OnDisconnect() override;
  HRESULT OnActivate() override;
  HRESULT OnApplyChanges() override;
  INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

  // Dialog 106 and string 1 of the module the page lives in.
  static void RegisterResources(HINSTANCE module);

 private:
  void ShowName(const std::string& name);

  ITsFileSourceControl* m_pControl = nullptr;
  std::string m_typed;     // the edit's text as typed
  std::string m_accepted;  // the last name the filter took
  bool m_checked = false;
  bool m_applied = false;
  bool m_filling = false;  // the page itself is writing the edit
};
