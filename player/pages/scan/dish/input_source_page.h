// Page 70: which satellite each LNB input of the current DVB-S device receives. The page owns
// the controls, the remembered selections and the way to the LNB, positioner and satellite
// pages; a state made from the connection type at each activation reads, shows and stores.
#pragma once

#include <memory>

#include "player/pages/scan/dish/dish_page.h"
#include "player/pages/scan/dish/dvbs_input_state.h"

class CSettingDvbsInputSourcePageEX : public CDishPage, public IDvbsInputSourceView {
 public:
  CSettingDvbsInputSourcePageEX(int pageId, CPageLinker* linker);
  ~CSettingDvbsInputSourcePageEX() override;

  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  BOOL Activate() override;
  void Deactivate() override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnCtrl(UINT controlId) override;

  // IDvbsInputSourceView.
  CVylConfigure* GetConfigure() override { return Store(); }
  CString GetCurrentDeviceName() override { return DeviceName(); }
  CString LoadText(int stringId) override { return CDishPage::LoadText(stringId); }
  void ShowCombo(int ctrlId, int show, int enable) override;
  void ShiftControlsForPort() override;
  int InsertComboItem(int index, const CString& text) override;
  int ReplaceComboItem(int ctrlId, int index, const CString& text) override;
  void SelectComboItem(int ctrlId, int index) override;
  int GetComboSel(int ctrlId) override;
  void AddSatelliteItem(const CString& text) override;
  void SetLnbLabel(const CString& text) override;
  void SetKeptSelection(int ctrlId, int selection) override;
  int GetKeptSelection(int ctrlId) override;

  int ConnectType() const { return connectType_; }
  CBaseDvbsSourceInputState* State() const { return state_.get(); }

 private:
  // With a positioner, a satellite that is not stored yet and no position left: says so.
  bool NoPositionLeft();

  int connectType_ = 0;
  std::unique_ptr<CBaseDvbsSourceInputState> state_;
  int keptPort_ = -1;
  int keptSatellite_ = -1;
};
