// What the video and disc pages ask of the main window (IVideoHost): playing a file list or a DVD
// in the current video window. CMainFrame derives from it.
#pragma once

#include "player/pages/media/video/video_host.h"

class CMainFrame;

class CFrameVideoHost : public IVideoHost {
 public:
  int StartVideoPlayback(const RECT& deviceRect, const std::vector<std::u16string>& files) override;
  int StartDvdPlayback(const RECT& deviceRect, const std::u16string& path) override;
  int ClosePipOf(int owner) override;
  int CloseCurrentPipWindow() override;

 private:
  CMainFrame& Frame();
};
