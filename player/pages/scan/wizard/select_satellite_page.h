// Page 97: which satellite an input sees (the single LNB, a switch port or a positioner
// position), from the satellite folder; its second entry makes a new satellite on page 99.
#pragma once

#include <vector>

#include "player/pages/scan/wizard/wizard_dvbs_page.h"
#include "player/pages/scan/wizard/wizard_rules.h"

class CObList;
class CSatelliteInfo;

class CSettingWizardDvbsSelectSatellitePage : public CWizardDvbsPage {
 public:
  CSettingWizardDvbsSelectSatellitePage(int pageId, CPageLinker* linker) : CWizardDvbsPage(pageId, linker, 106, 120) {}
  ~CSettingWizardDvbsSelectSatellitePage() override;

  void SetParam(int param) override;
  BOOL Activate() override;
  void Deactivate() override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnCtrl(UINT controlId) override;

  int InputNumber() const { return input_; }
  const wizard::DvbsStep& Outgoing() const { return outgoing_; }
  // The entry text of a satellite: "[19.2E] Astra".
  static CString ItemText(int position, const CString& name);

 protected:
  int FirstCtrl() const override { return 3620; }
  int LastCtrl() const override { return 3620; }
  bool OwnArrow(UINT key, int focus) override;

 private:
  void FillPortList();
  void MarkMotorPositions();
  void OnSatelliteSelChange();
  void OnPortSelChange();
  // False when a positioner input has no free position (the page says so and stays).
  bool SaveChoice();
  void FreeList();
  void MoveDown(int id);

  wizard::DvbsStep received_;
  int input_ = 0;
  int connectType_ = 0;
  CObList* list_ = nullptr;
  std::vector<CSatelliteInfo*> satellites_;
  CSatelliteInfo* current_ = nullptr;
  int showPorts_ = 1;
  wizard::DvbsStep outgoing_;
  int baseY3619_ = -1, baseY3620_ = -1;
};
