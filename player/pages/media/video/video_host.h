// What the video and disc pages ask of the main window beyond IPageFrame and IPagePlayer:
// playing a list of files or a DVD in the current video window. The main window implements it beside IPageFrame; without
// it (the plain test frame, pagewalk) a file cannot be played and the page stays.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/types.h"

class CVylPage;

class IVideoHost {
 public:
  virtual ~IVideoHost() = default;

  // Plays `files` from the first in the current video window at `deviceRect` (the main window's
  // client area); 1 when it started.
  virtual int StartVideoPlayback(const RECT& deviceRect, const std::vector<std::u16string>& files) = 0;
  // Plays the DVD at `path` (a VIDEO_TS folder, an .ifo file, an image or a drive); 1 when it
  // started.
  virtual int StartDvdPlayback(const RECT& deviceRect, const std::u16string& path) = 0;
  // The picture-in-picture window of window `owner` (playback) or the current one closed; 1 when
  // it was.
  virtual int ClosePipOf(int owner) = 0;
  virtual int CloseCurrentPipWindow() = 0;
};

// The host of the page's frame; null when the frame offers none.
IVideoHost* VideoHostOf(const CVylPage& page);
