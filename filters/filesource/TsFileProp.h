// CTsFileProp: the source's property page: file name and "Repeat". The page object and its
// behaviour are here; the two controls are held as plain state until the window layer can
// show the dialog.
#pragma once

#include <string>

#include "interfaces/ts_file_interfaces.h"
#include "platform/dshow/base/cunknown.h"

class CTsFileProp final : public CUnknown {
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

  HRESULT OnConnect(IUnknown* pUnknown);
  HRESULT OnDisconnect();
  HRESULT OnActivate();
  HRESULT OnApplyChanges();

  // What the dialog's controls report: the edit's text changed; "Repeat" was clicked and now
  // has this check state (0 unchecked, 1 checked, anything else is ignored).
  void OnFileNameEdited(const std::string& text);
  void OnRepeatClicked(int checkState);

  const std::string& EditText() const { return m_typed; }
  bool RepeatChecked() const { return m_checked; }
  bool IsDirty() const { return m_dirty; }

 private:
  ITsFileSourceControl* m_pControl = nullptr;
  std::string m_typed;     // the edit's text as typed
  std::string m_accepted;  // the last name the filter took
  bool m_checked = false;
  bool m_applied = false;
  bool m_dirty = false;
};
