// Page 99: a new satellite's name and orbital position (a file in the satellite folder, stored
// for the input), or those of an existing one when page 100 steps back to it.
#pragma once

#include <vector>

#include "player/pages/scan/wizard/wizard_dvbs_page.h"
#include "player/pages/scan/wizard/wizard_rules.h"

class CObList;
class CSatelliteInfo;

class CSettingWizardDvbsSatelliteInfoPage : public CWizardDvbsPage {
 public:
  CSettingWizardDvbsSatelliteInfoPage(int pageId, CPageLinker* linker) : CWizardDvbsPage(pageId, linker, 106, 120) {}
  ~CSettingWizardDvbsSatelliteInfoPage() override;

  void SetParam(int param) override;
  BOOL Activate() override;
  void Deactivate() override;
  void OnCtrl(UINT controlId) override;
  void SetConnectType(int type) { connectType_ = type; }

  // Tenths of a degree east (0 to 3599) of a position typed in degrees, single precision.
  static int StoredPosition(float degrees, bool west);
  // False when the page refused the values (it said why).
  bool SaveSatellite();
  const CString& WrittenPath() const { return written_; }

 protected:
  int FirstCtrl() const override { return 3634; }
  int LastCtrl() const override { return 3637; }

 private:
  void FreeList();
  void Refuse(int stringId);

  wizard::DvbsStep received_;
  int mode_ = 0;
  int connectType_ = 0;
  CObList* list_ = nullptr;
  std::vector<CSatelliteInfo*> satellites_;
  CSatelliteInfo* shown_ = nullptr;
  int west_ = 0;
  CString written_;
};
