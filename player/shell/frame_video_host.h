// What the video pages ask of the main window (IVideoHost): playing a file list in the current
// video window. CMainFrame derives from it.
#pragma once

#include "player/pages/media/video/video_host.h"

class CMainFrame;

class CFrameVideoHost : public IVideoHost {
 public:
  int StartVideoPlayback(const RECT& deviceRect, const std::vector<std::u16string>& files) override;

 private:
  CMainFrame& Frame();
};
