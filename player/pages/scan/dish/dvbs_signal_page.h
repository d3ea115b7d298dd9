// Page 69: how the current DVB-S device's dish is connected (directly, through a positioner or
// one of eight switch kinds) and the digital overscan, on the signal pages' common part.
#pragma once

#include "player/pages/scan/signal_page.h"

class CSettingDvbsSignalPage : public CScanSignalPage {
 public:
  CSettingDvbsSignalPage(int pageId, CPageLinker* linker);

  BOOL Activate() override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnCtrl(UINT controlId) override;
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;

  int ChosenConnectType() const { return chosen_; }

 protected:
  void ReadValues(CVylConfigure& store, CVylRegKey* key) override;
  void WriteValues(CVylConfigure& store, CVylRegKey* key, bool paired) override;
  bool ValuesDiffer(CVylConfigure&, CVylRegKey*) override { return false; }
  bool ReadStoredOverscan(CVylConfigure& store, CVylRegKey* key, DWORD* overscan, DWORD* global) override;
  bool PreviewsOn(int source) const override { return source >= 5 && source <= 10; }
  int ArrowTarget(UINT key, int focus, bool video, bool onVideo) override;
  // Stores only the connection type; the pairs' keys are not the dish's.
  void StoreSettings() override;

 private:
  void FillSwitchList();
  void UpdateControls();
  void TakeListSelection();
  void SetDlgChecked(int id, bool on);
  bool IsDlgEnabled(int id) const;

  int chosen_ = 0;
};
