// What the picture and capture settings pages ask of the main window beyond its other page hosts
// (IAvPageHost of player/pages/settings_av/picture): the capture-only flag, and the current
// window's source selected again and previewed after a country or standard change.
#pragma once

#include "player/pages/settings_av/picture/av_page_host.h"

class CMainFrame;

class CFrameAvHost : public IAvPageHost {
 public:
  bool IsCaptureOnlyMachine() override;
  bool ReselectSourceAndPreview(const ShownSource& source, const RECT& rect) override;

 private:
  CMainFrame& Frame();
};
