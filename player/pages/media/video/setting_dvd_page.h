// CSettingDvdPage (page 82): the disc drive for disc playback, stored as "DvdPath". Without a
// stored drive the first one is chosen; without drives the page can only go back.
#pragma once

#include "player/ui/pages/vyl_page.h"

class CBitmapComboBox;

inline constexpr int kDvdDefaultId = 3688;
inline constexpr int kDvdSaveId = 3689;
inline constexpr int kDvdBackId = 3690;
inline constexpr int kDvdDriveComboId = 3692;

class CSettingDvdPage : public CVylPage {
 public:
  CSettingDvdPage(int pageId, CPageLinker* linker) : CVylPage(pageId, linker) {}

  void OnEnter() override;
  BOOL Activate() override;
  void Deactivate() override;
  void OnCtrl(UINT id) override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;

  const CString& GetChosenPath() const { return chosen_; }
  CBitmapComboBox* GetCombo() const { return combo_; }

 private:
  CBitmapComboBox* combo_ = nullptr;
  CString chosen_;
  bool stored_ = false;
};
