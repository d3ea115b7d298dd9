// CMenuBase: the settings menu pages, a column of menu buttons that may sit beside a running
// video; the arrows move the focus among the buttons and between the menu and the video.
#pragma once

#include "player/ui/pages/vyl_page.h"

class CMenuBase : public CVylPage {
 public:
  CMenuBase(int pageId, CPageLinker* linker) : CVylPage(pageId, linker) {}
  ~CMenuBase() override = default;

  void OnKeyDown(UINT virtualKey, UINT repeatCount, UINT flags) override;
};
