// Page 71: the satellites of the user's satellite folder, one row each with its longitude; from
// here a satellite is opened (page 72), made (page 72 empty), deleted, or transponder lists are
// imported (page 77).
#pragma once

#include "player/pages/scan/dish/satellite_folder_page.h"

class CSettingDvbsSatelliteListPage : public CSatelliteFolderPage {
 public:
  CSettingDvbsSatelliteListPage(int pageId, CPageLinker* linker);

  void CalcLayout() override;
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  BOOL Activate() override;
  void Deactivate() override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnCtrl(UINT controlId) override;
  void OpenSelected() override;

  void SetSelectedIndex(int index) { selected_ = index; }
  void ScrollToSelected();

 private:
  // One row per satellite of the list, in its order.
  void FillRows();
  // Deletes the files of the satellites marked for it and reads the folder again; false when a
  // file could not be deleted (it is read back with the rest).
  bool Reload();
  // Deletes the satellite at `row`, asking first when an input uses it; a file that stays is said.
  void DeleteSatellite(int row);
  // Whether an input or positioner position of the device names the file as its satellite.
  bool NamedByAnInput(const CString& path) const;
  // False when an input uses the satellite and the user answers No.
  bool MayDelete(const CSatelliteInfo& satellite);

  int selected_ = -1;
};
