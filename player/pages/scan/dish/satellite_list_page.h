// Page 71: the satellites of the user's satellite folder, one row each with its longitude; from
// here a satellite is opened (page 72), made (page 72 empty), deleted, or transponder lists are
// imported (page 77).
#pragma once

#include <memory>

#include "player/pages/scan/dish/dish_page.h"

class CBitmap;
class CFadeList;
class CFont;
class CObList;

class CSettingDvbsSatelliteListPage : public CDishPage {
 public:
  CSettingDvbsSatelliteListPage(int pageId, CPageLinker* linker);
  ~CSettingDvbsSatelliteListPage() override;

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

  void SetSelectedIndex(int index) { selected_ = index; }
  void ScrollToSelected();
  void UpdateCounter();
  CFadeList* List() const { return list_; }

 private:
  void FreeSatellites();
  void Reload();

  int selected_ = -1;
  CObList* satellites_ = nullptr;
  CFadeList* list_ = nullptr;
  std::unique_ptr<CBitmap> frame_;
  std::unique_ptr<CFont> font_;
  RECT listRect_{444, 329, 1239, 791};
  RECT frameRect_{433, 318, 1250, 832};
};
