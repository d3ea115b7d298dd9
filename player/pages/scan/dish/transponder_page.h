// Page 73: adds a transponder to a satellite file or changes one (frequency, symbol rate, FEC,
// polarisation), refusing a second transponder of the same frequency and polarisation.
#pragma once

#include <memory>

#include "player/pages/scan/dish/dish_page.h"

class CSatelliteInfo;

class CSettingDvbsSatelliteFrequencyPage : public CDishPage {
 public:
  CSettingDvbsSatelliteFrequencyPage(int pageId, CPageLinker* linker);
  ~CSettingDvbsSatelliteFrequencyPage() override;

  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  BOOL Activate() override;
  void Deactivate() override;
  void OnCtrl(UINT controlId) override;

  void SetFilePath(const CString& path) { filePath_ = path; }
  void LoadTransponder(int index);
  void ApplyTransponder();

  int EditMode() const { return editMode_; }
  int TransponderIndex() const { return index_; }

 private:
  void ShowButtonTexts();
  void ResetFields();

  CString filePath_;
  int index_ = 0;
  std::unique_ptr<CSatelliteInfo> satellite_;
  int editMode_ = 0;
};
