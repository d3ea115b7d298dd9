// Page 72: one satellite's name, orbital position (degrees east or west) and transponders; from
// here a transponder is added or changed on page 73. Opened empty for a new satellite, or with a
// satellite's name from the satellite list.
#pragma once

#include <memory>

#include "player/pages/scan/dish/dish_page.h"

class CBitmap;
class CFadeList;
class CFont;
class CObList;
class CSatelliteInfo;


class CSettingDvbsSatelliteDataPage : public CDishPage {
 public:
  CSettingDvbsSatelliteDataPage(int pageId, CPageLinker* linker);
  ~CSettingDvbsSatelliteDataPage() override;

  void CalcLayout() override;
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  BOOL Activate() override;
  void Deactivate() override;
  void OnDraw(CDC* dc, const RECT* rect) override;
  void OnSize(UINT type, int cx, int cy) override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnCtrl(UINT controlId) override;
  void OnTimer(UINT_PTR timerId) override;
  virtual void OpenSelected();

  void SetSatellite(int index, const CString& name) {
    index_ = index;
    name_ = name;
  }
  void FillFromSatellite();
  void SaveSatellite();
  void UpdateCounter();

  // Tenths of a degree east (0-3599) from typed degrees and the west choice.
  static int StoredPosition(double degrees, bool west);
  CString PolarisationText(int code) const;
  CString FecText(int code) const;
  const CString& FilePath() const { return filePath_; }
  int EditMode() const { return editMode_; }
  CFadeList* List() const { return list_; }

 private:
  CSatelliteInfo* SatelliteAt(int index) const;
  void Box(int stringId);

  int index_ = -1;
  int editMode_ = 0;
  CString name_;
  CObList* satellites_ = nullptr;
  CFadeList* list_ = nullptr;
  std::unique_ptr<CBitmap> frame_;
  CString filePath_;
  std::unique_ptr<CFont> font_;
  RECT listRect_{444, 450, 1239, 912};
  RECT frameRect_{433, 439, 1250, 953};
};
