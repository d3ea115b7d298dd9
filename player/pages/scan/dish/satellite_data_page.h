// Page 72: one satellite's name, orbital position (degrees east or west) and transponders; from
// here a transponder is added or changed on page 73. Opened empty for a new satellite, or with a
// satellite's name from the satellite list.
#pragma once

#include "player/pages/scan/dish/satellite_folder_page.h"

class CSettingDvbsSatelliteDataPage : public CSatelliteFolderPage {
 public:
  CSettingDvbsSatelliteDataPage(int pageId, CPageLinker* linker);

  void CalcLayout() override;
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  BOOL Activate() override;
  void Deactivate() override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnCtrl(UINT controlId) override;
  void OpenSelected() override;

  void SetSatellite(int index, const CString& name) {
    index_ = index;
    name_ = name;
  }
  void FillFromSatellite();
  void SaveSatellite();

  // Tenths of a degree east (0-3599) from typed degrees and the west choice.
  static int StoredPosition(double degrees, bool west);
  CString PolarisationText(int code) const;
  CString FecText(int code) const;
  const CString& FilePath() const { return filePath_; }
  int EditMode() const { return editMode_; }

 private:
  void Box(int stringId);

  int index_ = -1;
  int editMode_ = 0;
  CString name_;
  CString filePath_;
};
