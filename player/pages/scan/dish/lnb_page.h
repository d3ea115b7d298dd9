// Page 74: the LNB record of one input of the current DVB-S device (a direct LNB, a switch port
// or a positioner position): band, band edges, oscillators, band switch and polarisation. OK
// stores it under the input's key and goes back.
#pragma once

#include "player/pages/scan/dish/dish_page.h"
#include "player/pages/scan/dish/lnb_info.h"

class CSettingDvbsLNBPage : public CDishPage {
 public:
  CSettingDvbsLNBPage(int pageId, CPageLinker* linker);

  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  BOOL Activate() override;
  void Deactivate() override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnCtrl(UINT controlId) override;

  void SetPosition(int position) { position_ = position; }
  void SetConnectType(const int* type) {
    if (type != nullptr) connectType_ = *type;
  }
  void LoadLnbInfo();
  void FillBandChoices();
  int ReadControls();

  const LnbInfo& WorkingRecord() const { return working_; }
  int Position() const { return position_; }

  // The polarisation combo's items and the filter codes they stand for.
  static int PolarFilterOfItem(int item);
  static int ItemOfPolarFilter(int code);

 private:
  void ShowRecord(const LnbInfo& lnb);
  void FillPolarisation(int code);
  // The record as the controls show it now.
  LnbInfo Shown() const;

  int position_ = 0;
  int connectType_ = 0;
  LnbInfo working_;
  LnbInfo kept_;
  bool shownOnce_ = false;
};
