// Page 100: the transponders of the satellite stored for the input (add, change, delete), written
// to its file on Next; Back opens the satellite on page 99 for editing.
#pragma once

#include <memory>

#include "player/pages/scan/wizard/wizard_dvbs_page.h"
#include "player/pages/scan/wizard/wizard_rules.h"

class CSatelliteInfo;
class CSatelliteProgram;

class CSettingWizardDvbsSatelliteDataPage : public CWizardDvbsPage {
 public:
  CSettingWizardDvbsSatelliteDataPage(int pageId, CPageLinker* linker);
  ~CSettingWizardDvbsSatelliteDataPage() override;

  void SetParam(int param) override;
  BOOL Activate() override;
  void Deactivate() override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnCtrl(UINT controlId) override;
  void SetConnectType(int type) { connectType_ = type; }

  // 0 add, 1 change, 2 delete.
  void EditTransponder(int action);
  const CSatelliteInfo* Satellite() const { return satellite_.get(); }
  CString RowText(const CSatelliteProgram& transponder) const;

 protected:
  int FirstCtrl() const override;
  int LastCtrl() const override { return 3649; }
  bool OwnArrow(UINT key, int focus) override;

 private:
  void ShowTransponder();
  void Refuse(int stringId);
  void Next();
  void Back();

  wizard::DvbsStep received_;
  int mode_ = 0;
  int connectType_ = 0;
  std::unique_ptr<CSatelliteInfo> satellite_;
  wizard::DvbsStep outgoing_;
};
