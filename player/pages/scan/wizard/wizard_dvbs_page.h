// What the DVB-S wizard pages share: their chrome, the page they make follow them, and the
// arrow keys between their first and last control, the wizard buttons and the video window.
#pragma once

#include "player/pages/scan/dish/dish_page.h"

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

// The wizard buttons' ids.
namespace wizard_ids {
inline constexpr int kBack = 3811, kNext = 3812, kSkip = 3813, kFinish = 3814, kFinish2 = 3839;
}
