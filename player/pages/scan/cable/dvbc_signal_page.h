// Page 172: the cable region and provider whose plan the program scan uses (the distinct pairs of
// the country's cable plan) and the digital overscan of the device.
#pragma once

#include <utility>
#include <vector>

#include "player/pages/scan/signal_page.h"

class CSettingDvbcSignalPage : public CScanSignalPage {
 public:
  CSettingDvbcSignalPage(int pageId, CPageLinker* linker);

  BOOL Activate() override;
  // Nothing is asked on leaving: only Save and Next store.
  void Save() override {}

  const std::vector<std::pair<CString, CString>>& Pairs() const { return pairs_; }
  const CString& Region() const { return region_; }
  const CString& Provider() const { return provider_; }

 protected:
  void FillSignalTypes() override;
  void ReadValues(CVylConfigure& store, CVylRegKey* key) override;
  void WriteValues(CVylConfigure& store, CVylRegKey* key, bool paired) override;
  bool ValuesDiffer(CVylConfigure&, CVylRegKey*) override { return false; }
  bool ReadStoredOverscan(CVylConfigure& store, CVylRegKey* key, DWORD* overscan, DWORD* global) override;
  bool PreviewsOn(int source) const override { return source >= 5 && source <= 10; }
  // The cable settings are the device's own; a paired device keeps its own.
  void StoreSettings() override;

 private:
  CString region_, provider_;
  DWORD sourceType_ = 7;
  std::vector<std::pair<CString, CString>> pairs_;
  bool planRead_ = false;
};
