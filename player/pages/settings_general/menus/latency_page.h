// The latency timer page (114): the current device's latency timer, 0 to 255, sent to the device
// at each accepted change; the entry value can be put back.
#pragma once

#include "player/ui/pages/vyl_page.h"

class CSettingAtvLatencyTimePage : public CVylPage {
 public:
  CSettingAtvLatencyTimePage(int pageId, CPageLinker* linker) : CVylPage(pageId, linker) {}

  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  BOOL Activate() override;
  void Deactivate() override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnCtrl(UINT id) override;

  // Sends an in-range value to the device; out of range, tells the user and shows the current
  // value again.
  void SetValue(int value);
  int GetEntryValue() const { return entryValue_; }
  int GetCurrentValue() const { return currentValue_; }

 private:
  void ShowValue();
  void Back();

  int entryValue_ = 0;
  int currentValue_ = 0;
};
