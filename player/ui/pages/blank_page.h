// CBlankPage: the base of the pages that show the video over the whole main window; the bars
// vanish at once instead of fading while such a page is active.
#pragma once

#include "player/ui/pages/vyl_page.h"

class CBlankPage : public CVylPage {
 public:
  CBlankPage(int pageId, CPageLinker* linker) : CVylPage(pageId, linker) {}
  ~CBlankPage() override = default;

  BOOL Activate() override;
  void Deactivate() override;

 protected:
  BOOL savedBarFade_ = 0;
};
