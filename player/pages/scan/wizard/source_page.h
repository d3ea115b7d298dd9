// The wizard's source pages (the first page of each standard's group) and its completion page
// (source type 0): the standards the device offers, with an animated icon beside the one set up
// now and a tick beside those whose group was walked through. Finish on the completion page
// marks the device set up and moves on to the next device.
#pragma once

#include <memory>
#include <vector>

#include "player/pages/scan/dish/dish_page.h"
#include "player/pages/scan/wizard/wizard_rules.h"

class CBitmap;
class CIconCtrl;

// One status icon beside a standard's label.
struct WizardStatusIcon {
  CIconCtrl* icon = nullptr;
  RECT design{};
  int label = 0;
  bool current = false;
  ~WizardStatusIcon();
};

class CSettingWizardSourcePage : public CDishPage {
 public:
  static constexpr int kLabels[8] = {3815, 3816, 3817, 3818, 3819, 5012, 5013, 5014};

  CSettingWizardSourcePage(int pageId, CPageLinker* linker, int sourceType, bool grey);
  ~CSettingWizardSourcePage() override;

  BOOL Activate() override;
  void Deactivate() override;
  void OnDraw(CDC* dc, const RECT* rect) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnCtrl(UINT controlId) override;

  bool AddStatusIcon(int labelId, CBitmap* bitmap, bool animate);
  int SourceType() const { return sourceType_; }
  const std::vector<std::unique_ptr<WizardStatusIcon>>& Icons() const { return icons_; }

 private:
  void Finish();

  int sourceType_;
  bool grey_;
  std::unique_ptr<CBitmap> done_;
  std::unique_ptr<CBitmap> currentImage_;
  std::vector<std::unique_ptr<WizardStatusIcon>> icons_;
};
