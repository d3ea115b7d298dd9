// What the DVB-S wizard pages share: their chrome, the page they make follow them, and the
// arrow keys between their first and last control, the wizard buttons and the video window.
#pragma once

#include "player/pages/scan/dish/dish_page.h"
#include "skin/controls.h"

class CWizardDvbsPage : public CDishPage {
 public:
  CWizardDvbsPage(int pageId, CPageLinker* linker, int title, int subtitle)
      : CDishPage(pageId, linker), title_(title), subtitle_(subtitle) {}

  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  BOOL Activate() override;
  void Deactivate() override;

  // Makes `pageId` the next wizard entry unless it is already.
  void MakeNext(int pageId);

 protected:
  // The page's first and last control of the arrow-key map.
  virtual int FirstCtrl() const = 0;
  virtual int LastCtrl() const = 0;
  // A page's own arrow move: true when it handled the key.
  virtual bool OwnArrow(UINT, int) { return false; }
  void ChromeOnWith(int title, int subtitle);
  void ChromeOffWith();

  int title_;
  int subtitle_;
};

// The wizard buttons' ids, the same on every wizard page (named from the skin's source page):
// Finish has two ids at one place, and a page shows the one its step needs.
namespace wizard_ids {
namespace buttons = skin::ctl::setting_wizard_source_page;
inline constexpr int kBack = buttons::kBackButton, kNext = buttons::kNextButton, kSkip = buttons::kSkipButton,
                     kFinish = buttons::kFinishButton_3814, kFinish2 = buttons::kFinishButton_3839;
}
